#pragma once
// The small name dialog of the browser. With a track it renames the track's file through
// the library and stays open until that worked or the user gave up; without one it only
// collects a non-empty name (a playlist's, a favourite folder's) that the caller applies.
// The entry takes only the characters of a plain file name. GUI thread.

#include "app/Track.h"
#include "app/helpers.h"

#include <QDialog>
#include <QString>

class QLineEdit;

namespace dj {
namespace view {

class RenameDlg : public QDialog {
    Q_OBJECT
public:
    // A null track asks for a name under `title`, starting from `name`; a track starts from
    // its file's base name (title and name unused).
    RenameDlg(dj::dbase::TrackPtr track, QWidget* parent, const QString& title, const QString& name);

    bool GetRenameSucceded() const { return m_renamed; }
    QString GetNewName() const { return m_newName; }

public slots:
    void accept() override;

private:
    QString m_newName;
    dj::dbase::TrackPtr m_track;
    QLineEdit* m_lineEdit = nullptr;
    bool m_renamed = false;
    QFNameValidator m_validator;
};

} // namespace view
} // namespace dj
