/*
 * Splits the tag dialog in two: a plain struct-like class that knows the widgets and their layout,
 * and the dialog that holds the track and moves the texts. The dialog creates the form object, has
 * setupUi() fill its pointers and keeps it until its own end. Before setupUi() has run, the widget
 * pointers are null.
 */
#pragma once
// The dialog in which the user sees and edits the tags of one library track beside its
// cover picture and file path. "OK" copies the edited texts into the track record; the
// caller writes the file's tags and saves the record.

#include "app/Track.h"

#include <QDialog>
#include <QImage>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// Holds pointers without owning the widgets, which belong to the dialog given to setupUi(). The
// names double as object names for most widgets, so style sheets and findChild() can refer to
// them.
class Ui_FileInfosDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* topLayout = nullptr;
    QGridLayout* fieldsLayout = nullptr;
    QHBoxLayout* middleLayout = nullptr;
    QGridLayout* albumLayout = nullptr;
    QGridLayout* yearLayout = nullptr;
    QGridLayout* bpmLayout = nullptr;
    QHBoxLayout* commentLayout = nullptr;
    QVBoxLayout* commentCaptionLayout = nullptr;
    QVBoxLayout* commentButtonLayout = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* m_filename = nullptr;
    QLabel* textLabel1 = nullptr;
    QLineEdit* m_Title = nullptr;
    QPushButton* reloadTitle = nullptr;
    QLabel* textLabel1_2 = nullptr;
    QLineEdit* m_Artist = nullptr;
    QPushButton* reloadArtist = nullptr;
    QLabel* textLabel1_3_2 = nullptr;
    QLineEdit* m_Composer = nullptr;
    QPushButton* reloadComposer = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* m_Album = nullptr;
    QPushButton* reloadAlbum = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* m_Genre = nullptr;
    QPushButton* reloadGenre = nullptr;
    QLabel* textLabel1_5 = nullptr;
    QLineEdit* m_year = nullptr;
    QPushButton* reloadYear = nullptr;
    QLabel* textLabel_BPM = nullptr;
    QLineEdit* m_Bpm = nullptr;
    QPushButton* reloadBPM = nullptr;
    QLabel* textLabel_comment = nullptr;
    QPlainTextEdit* m_Comments = nullptr;
    QPushButton* reloadComment = nullptr;
    QGroupBox* groupBox = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;

    // Call it once per dialog; it ends by calling retranslateUi() and connecting the buttons to
    // slots of the dialog by name.
    void setupUi(QDialog* FileInfosDialog);
    void retranslateUi(QDialog* FileInfosDialog);
};

namespace dj {
namespace dbase {

class FileInfosDialog : public QDialog {
    Q_OBJECT
public:
    FileInfosDialog(TrackPtr track, bool editable, QWidget* parent = nullptr);
    ~FileInfosDialog() override;

    void SetCoverArt(const QImage& image);
    // The size a cover should be fitted to before SetCoverArt(), which stretches whatever it gets.
    QSize GetCoverArtSize() const;
    // Gives direct access to the widgets; the pointer is valid as long as the dialog lives.
    Ui_FileInfosDialog* form() const { return ui; }

public slots:
    void accept() override;
    // The Reload slots are found by name from setupUi(), so they must stay slots and keep these
    // names.
    void ReloadTitle();
    void ReloadArtist();
    void ReloadComposer();
    void ReloadAlbum();
    void ReloadGenre();
    void ReloadYear();
    void ReloadBPM();
    void ReloadComment();

private:
    // May be null; the dialog then shows empty fields and accept() stores nothing.
    TrackPtr m_track;
    Ui_FileInfosDialog* ui = nullptr;
    // Read when the constructor enables or disables the fields; changing it later has no effect on
    // them.
    bool m_editable = true;
};

} // namespace dbase
} // namespace dj
