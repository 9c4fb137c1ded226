#pragma once
// Lists the skins the program can use, off the GUI thread: every "*.xml" of the skin
// search folders that the skin document's quick reader accepts (it reads within a skin's
// bounds and names an existing texture within a texture's size), each folder's files from
// Z to A. The folders are "skin", "../skin", "../../skin" and "KELVRA 18.app/Contents/skin",
// each taken from the folder the one before entered (the working directory at first);
// when none can be entered, the skin folder beside the program's folder. The working
// directory itself is never changed.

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
    // The folders searched, in order.
    static QStringList searchFolders();

signals:
    void skin_finder_finished(QStringList names, QStringList paths);

protected:
    void run() override { update_skin_list(); }
};

} // namespace dj
