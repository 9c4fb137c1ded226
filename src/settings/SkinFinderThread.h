#pragma once
// Lists the skins the program can use, off the GUI thread: every "*.xml" of the program's
// and the user's skin folders that the skin document's quick reader accepts (it names an
// existing texture), each folder's files from Z to A.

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
    void skin_finder_finished(QStringList names, QStringList paths);

protected:
    void run() override { update_skin_list(); }
};

} // namespace dj
