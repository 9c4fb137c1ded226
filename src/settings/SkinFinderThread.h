#pragma once
// Lists the skins the program can use, off the GUI thread: every "*.xml" of the program's
// and the user's skin folders that the skin document's quick reader accepts (it reads
// within a skin's bounds and names an existing texture within a texture's size), each
// folder's files from Z to A; and the files it refused, each with the reason.

#include <QStringList>
#include <QThread>

namespace dj {

class SkinFinderThread : public QThread {
    Q_OBJECT
public:
    explicit SkinFinderThread(QObject* parent = nullptr) : QThread(parent) {}

    // The display names (the title, else the file name without its last extension) and
    // the absolute paths, entry by entry.
    void update_skin_list();
    // The folders searched, in order (the bundle's skin folder when none of them exists).
    static QStringList searchFolders();

signals:
    // Emitted just before skin_finder_finished: "path: reason" for each file refused.
    void skin_finder_refused(QStringList refused);
    void skin_finder_finished(QStringList names, QStringList paths);

protected:
    void run() override { update_skin_list(); }
};

} // namespace dj
