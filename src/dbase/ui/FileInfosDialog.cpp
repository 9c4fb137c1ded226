/*
 * Lays out a tag form and moves texts between it and a track record. setupUi() builds the widgets,
 * has retranslateUi() set their texts and connects the buttons; the dialog's constructor then
 * fills the fields from the track, and accept() writes them back and tells the playlist database.
 * The Reload slots overwrite one field with the record's present value. Direct reads and writes of
 * the record are made under the track's mutex, and a dialog built without a track starts with
 * empty fields.
 */
#include "dbase/ui/FileInfosDialog.h"

#include "dbase/VPlaylistDatabase.h"
#include "dbase/track_values.h"
#include "dbase/ui/bpm_text.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Makes a caption without text; retranslateUi() supplies that. The fixed width of 97 makes the
// captions of the separate layouts (title block, album block, comment row) equally wide, so their
// fields begin in line. The other form sits at the bottom left, for the year and BPM captions that
// stand above their fields.
QLabel* caption(QWidget* parent, const char* name, bool fixedWidth)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    if (fixedWidth) {
        l->setMinimumWidth(97);
        l->setMaximumWidth(97);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
    return l;
}

// A maxLength of 0 sets no limit of its own and leaves Qt's default, as for the file name; the
// year passes 4 and so takes at most four characters.
QLineEdit* field(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPushButton* reloadButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMaximumSize(20, 20);
    return b;
}

} // namespace

// Builds the whole form as children of the dialog, which therefore owns the widgets; the pointers
// kept in this class are for access alone. The layouts are nested into verticalLayout from top to
// bottom in the order of the blocks below, so moving a block moves its row on screen.
void Ui_FileInfosDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("FileInfosDialog"));
    dialog->resize(570, 415);
    dialog->setMinimumWidth(480);
    verticalLayout = new QVBoxLayout(dialog);

    topLayout = new QHBoxLayout();
    topLayout->setSpacing(10);
    fieldsLayout = new QGridLayout();
    fieldsLayout->setVerticalSpacing(2);
    label = caption(dialog, "label", true);
    label->setLayoutDirection(Qt::RightToLeft);
    m_filename = field(dialog, "m_filename", 0);
    // The path can be selected and copied but not typed over, also when the rest of the form is
    // editable.
    m_filename->setReadOnly(true);
    m_filename->setFrame(true);
    QFont bold = m_filename->font();
    bold.setWeight(QFont::Bold);
    m_filename->setFont(bold);
    fieldsLayout->addWidget(label, 0, 0);
    fieldsLayout->addWidget(m_filename, 0, 1);
    textLabel1 = caption(dialog, "textLabel1", true);
    textLabel1->setLayoutDirection(Qt::RightToLeft);
    textLabel1->setWordWrap(false);
    m_Title = field(dialog, "m_Title", 500);
    reloadTitle = reloadButton(dialog, "reloadTitle");
    fieldsLayout->addWidget(textLabel1, 1, 0);
    fieldsLayout->addWidget(m_Title, 1, 1);
    fieldsLayout->addWidget(reloadTitle, 1, 2);
    textLabel1_2 = caption(dialog, "textLabel1_2", true);
    textLabel1_2->setLayoutDirection(Qt::RightToLeft);
    m_Artist = field(dialog, "m_Artist", 500);
    reloadArtist = reloadButton(dialog, "reloadArtist");
    fieldsLayout->addWidget(textLabel1_2, 2, 0);
    fieldsLayout->addWidget(m_Artist, 2, 1);
    fieldsLayout->addWidget(reloadArtist, 2, 2);
    textLabel1_3_2 = caption(dialog, "textLabel1_3_2", true);
    textLabel1_3_2->setLayoutDirection(Qt::RightToLeft);
    m_Composer = field(dialog, "m_Composer", 500);
    reloadComposer = reloadButton(dialog, "reloadComposer");
    fieldsLayout->addWidget(textLabel1_3_2, 3, 0);
    fieldsLayout->addWidget(m_Composer, 3, 1);
    fieldsLayout->addWidget(reloadComposer, 3, 2);
    topLayout->addLayout(fieldsLayout);
    label_2 = new QLabel(dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    // The fixed square does not grow or shrink with the dialog. GetCoverArtSize() reports this
    // size and SetCoverArt() stretches the picture to it.
    label_2->setFixedSize(111, 111);
    label_2->setAlignment(Qt::AlignCenter);
    topLayout->addWidget(label_2);
    verticalLayout->addLayout(topLayout);

    middleLayout = new QHBoxLayout();
    albumLayout = new QGridLayout();
    label_3 = caption(dialog, "label_3", true);
    m_Album = field(dialog, "m_Album", 1000);
    reloadAlbum = reloadButton(dialog, "reloadAlbum");
    albumLayout->addWidget(label_3, 0, 0);
    albumLayout->addWidget(m_Album, 0, 1);
    albumLayout->addWidget(reloadAlbum, 0, 2);
    label_4 = caption(dialog, "label_4", true);
    m_Genre = field(dialog, "m_Genre", 100);
    reloadGenre = reloadButton(dialog, "reloadGenre");
    albumLayout->addWidget(label_4, 1, 0);
    albumLayout->addWidget(m_Genre, 1, 1);
    albumLayout->addWidget(reloadGenre, 1, 2);
    middleLayout->addLayout(albumLayout, 1);
    yearLayout = new QGridLayout();
    textLabel1_5 = caption(dialog, "textLabel1_5", false);
    m_year = field(dialog, "m_year", 4);
    m_year->setMaximumSize(61, 21);
    reloadYear = reloadButton(dialog, "reloadYear");
    // The caption spans both columns, so the field and its reload button share the row beneath it.
    yearLayout->addWidget(textLabel1_5, 0, 0, 1, 2);
    yearLayout->addWidget(m_year, 1, 0);
    yearLayout->addWidget(reloadYear, 1, 1);
    middleLayout->addLayout(yearLayout);
    bpmLayout = new QGridLayout();
    textLabel_BPM = caption(dialog, "textLabel_BPM", false);
    m_Bpm = field(dialog, "m_Bpm", 8);
    m_Bpm->setMaximumSize(61, 21);
    reloadBPM = reloadButton(dialog, "reloadBPM");
    bpmLayout->addWidget(textLabel_BPM, 0, 0, 1, 2);
    bpmLayout->addWidget(m_Bpm, 1, 0);
    bpmLayout->addWidget(reloadBPM, 1, 1);
    middleLayout->addLayout(bpmLayout);
    verticalLayout->addLayout(middleLayout);

    commentLayout = new QHBoxLayout();
    commentCaptionLayout = new QVBoxLayout();
    textLabel_comment = caption(dialog, "textLabel_comment", true);
    textLabel_comment->setTextFormat(Qt::PlainText);
    commentCaptionLayout->addWidget(textLabel_comment);
    // The stretch keeps the caption at the top of the tall comment row; the one in the button
    // column below pushes the reload button to the bottom.
    commentCaptionLayout->addStretch();
    commentLayout->addLayout(commentCaptionLayout);
    m_Comments = new QPlainTextEdit(dialog);
    m_Comments->setObjectName(QStringLiteral("m_Comments"));
    commentLayout->addWidget(m_Comments);
    commentButtonLayout = new QVBoxLayout();
    commentButtonLayout->addStretch();
    reloadComment = reloadButton(dialog, "reloadComment");
    commentButtonLayout->addWidget(reloadComment);
    commentLayout->addLayout(commentButtonLayout);
    // The buddy gives the "&" in the caption "Co&mment:" its effect: Alt+M moves the focus to the
    // comment field.
    textLabel_comment->setBuddy(m_Comments);
    verticalLayout->addLayout(commentLayout);

    groupBox = new QGroupBox(dialog);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setFixedHeight(61);
    verticalLayout->addWidget(groupBox);

    buttonLayout = new QHBoxLayout();
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnOk = new QPushButton(dialog);
    m_btnOk->setObjectName(QStringLiteral("m_btnOk"));
    // As the default button it is pressed by Enter while a line edit has the focus.
    m_btnOk->setDefault(true);
    m_btnOk->setAutoDefault(false);
    buttonLayout->addWidget(m_btnOk);
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnCancel = new QPushButton(dialog);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    buttonLayout->addWidget(m_btnCancel);
    verticalLayout->addLayout(buttonLayout);

    // Comes after the last widget is made, because retranslateUi() goes through the pointers
    // without testing them.
    retranslateUi(dialog);

    // The parameter is a plain QDialog, which has no Reload slots, so the connections are made by
    // name and looked up at run time in the real class. Renaming a slot in FileInfosDialog without
    // changing the text here still compiles, but the button then does nothing and Qt prints a
    // warning.
    QObject::connect(reloadTitle, SIGNAL(clicked()), dialog, SLOT(ReloadTitle()));
    QObject::connect(reloadArtist, SIGNAL(clicked()), dialog, SLOT(ReloadArtist()));
    QObject::connect(reloadComposer, SIGNAL(clicked()), dialog, SLOT(ReloadComposer()));
    QObject::connect(reloadAlbum, SIGNAL(clicked()), dialog, SLOT(ReloadAlbum()));
    QObject::connect(reloadGenre, SIGNAL(clicked()), dialog, SLOT(ReloadGenre()));
    QObject::connect(reloadYear, SIGNAL(clicked()), dialog, SLOT(ReloadYear()));
    QObject::connect(reloadBPM, SIGNAL(clicked()), dialog, SLOT(ReloadBPM()));
    QObject::connect(reloadComment, SIGNAL(clicked()), dialog, SLOT(ReloadComment()));
    QObject::connect(m_btnOk, SIGNAL(clicked()), dialog, SLOT(accept()));
    QObject::connect(m_btnCancel, SIGNAL(clicked()), dialog, SLOT(reject()));
}

// Sets the visible texts and can be called again after a language change, since it creates
// nothing. It needs the widgets that setupUi() made.
void Ui_FileInfosDialog::retranslateUi(QDialog* dialog)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("FileInfosDialog", text); };
    dialog->setWindowTitle(tr("File Infos"));
    label->setText(tr("Filename:"));
    textLabel1->setText(tr("Title:"));
    textLabel1_2->setText(tr("Artist:"));
    textLabel1_3_2->setText(tr("Composer:"));
    label_2->setText(tr("Cover..."));
    label_3->setText(tr("Album:"));
    label_4->setText(tr("Genre:"));
    textLabel1_5->setText(tr("Year:"));
    textLabel_BPM->setText(tr("BPM:"));
    textLabel_comment->setText(tr("Co&mment:"));
    groupBox->setTitle(tr("File Properties"));
    m_btnOk->setText(tr("OK"));
    m_btnCancel->setText(tr("Cancel"));
    const struct { QPushButton* button; const char* tip; } reloads[] = {
        {reloadTitle, "Reload Title"}, {reloadArtist, "Reload Artist"}, {reloadComposer, "Reload Composer"},
        {reloadAlbum, "Reload Album"}, {reloadGenre, "Reload Genre"},   {reloadYear, "Reload Year"},
        {reloadBPM, "Reload BPM"},     {reloadComment, "Reload Comment"},
    };
    for (const auto& r : reloads) {
        r.button->setText(tr(">"));
        r.button->setToolTip(tr(r.tip));
    }
}

namespace dj {
namespace dbase {

// Builds the form, hides the parts not offered here, and copies the track's texts into the fields.
// From then on the fields are a copy: later changes of the record show up when a Reload slot runs,
// and edits reach the record in accept().
FileInfosDialog::FileInfosDialog(TrackPtr track, bool editable, QWidget* parent)
    : QDialog(parent)
    , m_track(std::move(track))
    , ui(new Ui_FileInfosDialog)
    , m_editable(editable)
{
    ui->setupUi(this);
    const QString buttonStyle = QStringLiteral(
        "QPushButton {border-image: url(:/closeDialog/res/btn_normal.png); height: 23px; width: 75px;}"
        "QPushButton:disabled {border-image: url(:/closeDialog/res/btn_disabled.png);}"
        "QPushButton:hover {border-image: url(:/closeDialog/res/btn_hover.png);}"
        "QPushButton:pressed {border-image: url(:/closeDialog/res/btn_pressed.png);}"
        "QPushButton::menu-indicator {background: transparent;}");
    ui->m_btnOk->setStyleSheet(buttonStyle);
    ui->m_btnCancel->setStyleSheet(buttonStyle);
    // The reload buttons are built and connected all the same, so code that reaches them through
    // form() can show them and they work at once.
    for (QPushButton* b : {ui->reloadTitle, ui->reloadArtist, ui->reloadComposer, ui->reloadAlbum, ui->reloadGenre,
                           ui->reloadYear, ui->reloadBPM, ui->reloadComment})
        b->hide();
    ui->groupBox->hide();

    if (m_track) {
        // Held for the whole copy, so the fields show one state of the record even if another
        // thread changes it meanwhile.
        QMutexLocker lock(&m_track->mutex);
        ui->m_filename->setText(m_track->getFilename().canonicalFilePath());
        ui->m_Title->setText(m_track->getTitle());
        ui->m_Artist->setText(m_track->getArtist());
        ui->m_Composer->setText(m_track->columns[Composer]);
        ui->m_Album->setText(m_track->getAlbum());
        ui->m_Genre->setText(m_track->getGenre());
        ui->m_year->setText(m_track->columns[Year]);
        // Two decimals are shown at all times: 127.5 reads "127.50". accept() stores this text, so
        // pressing OK without an edit can change how the BPM column is written.
        ui->m_Bpm->setText(QString::number(double(m_track->getFloatBpm()), 'f', 2));
        ui->m_Comments->setPlainText(m_track->getComment());
    }
    // Setting a text leaves the cursor at its end, which scrolls a long one out of sight at the
    // front; position 0 shows its beginning.
    for (QLineEdit* e : {ui->m_Title, ui->m_year, ui->m_Artist, ui->m_Composer, ui->m_Album, ui->m_Genre})
        e->setCursorPosition(0);
    if (!m_editable) {
        // The list type is spelled out because the fields are of two classes, QLineEdit and
        // QPlainTextEdit, from which no common type could be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{ui->m_filename, ui->m_Title, ui->m_Comments, ui->m_Bpm,
                                                          ui->m_year, ui->m_Artist, ui->m_Composer, ui->m_Album,
                                                          ui->m_Genre})
            w->setEnabled(false);
    }
    setWindowModality(Qt::WindowModal);
    // This replaces the complete set of flags, so Qt::Dialog must be among them for the dialog to
    // remain a window of its own when it has a parent.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

// Frees the struct of pointers alone. The widgets are children of the dialog and are destroyed
// afterwards by the base class, so none of them may be deleted here.
FileInfosDialog::~FileInfosDialog()
{
    delete ui;
}

// Replaces the caption text in the cover field by the picture. Scaled contents fill the square
// without regard to the proportions, so a picture of 300 by 200 is stretched; a caller who wants
// them kept has to fit the image to GetCoverArtSize() first.
void FileInfosDialog::SetCoverArt(const QImage& image)
{
    ui->label_2->setScaledContents(true);
    ui->label_2->setPixmap(QPixmap::fromImage(image));
}

QSize FileInfosDialog::GetCoverArtSize() const
{
    return ui->label_2->size();
}

// Copies the fields into the record, tells the library and closes the dialog. Without a track it
// just closes.
void FileInfosDialog::accept()
{
    // The texts are stored as they stand, also by a dialog that only shows them.
    if (m_track) {
        {
            // The inner block ends the lock before trackTextChanged() is called, so whatever that
            // does does not run under the track's mutex. Widening the scope could block it on a
            // lock this thread already holds.
            QMutexLocker lock(&m_track->mutex);
            // A reference, so the assignments change the record itself. Indexing a QVector does
            // not lengthen it: the record must already have a column for each index used here.
            QVector<QString>& c = m_track->columns;
            c[Title] = ui->m_Title->text();
            c[Comment] = ui->m_Comments->toPlainText();
            // A BPM text that fails the test leaves the old column value in place; the other
            // fields are stored all the same and the user gets no message.
            if (isStorableBpm(ui->m_Bpm->text()))
                c[Bpm] = ui->m_Bpm->text();
            c[Year] = ui->m_year->text();
            c[Artist] = ui->m_Artist->text();
            c[Composer] = ui->m_Composer->text();
            c[Album] = ui->m_Album->text();
            c[Genre] = ui->m_Genre->text();
        }
        VPlaylistDatabase::getInstance()->trackTextChanged(m_track);
    }
    QDialog::accept();
}

// Drops what was typed in the title field and shows the record's value again. The record is not
// changed and the file is not read. The other Reload slots do the same for their fields.
void FileInfosDialog::ReloadTitle()
{
    if (!m_track)
        return;
    QMutexLocker lock(&m_track->mutex);
    ui->m_Title->setText(m_track->getTitle());
}

void FileInfosDialog::ReloadArtist()
{
    if (!m_track)
        return;
    QMutexLocker lock(&m_track->mutex);
    ui->m_Artist->setText(m_track->getArtist());
}

// There is no null test and no lock here: columnOf() is handed the pointer as it is, as in
// ReloadYear().
void FileInfosDialog::ReloadComposer()
{
    ui->m_Composer->setText(columnOf(m_track, Composer));
}

void FileInfosDialog::ReloadAlbum()
{
    if (!m_track)
        return;
    QMutexLocker lock(&m_track->mutex);
    ui->m_Album->setText(m_track->getAlbum());
}

void FileInfosDialog::ReloadGenre()
{
    if (!m_track)
        return;
    QMutexLocker lock(&m_track->mutex);
    ui->m_Genre->setText(m_track->getGenre());
}

void FileInfosDialog::ReloadYear()
{
    ui->m_year->setText(columnOf(m_track, Year));
}

void FileInfosDialog::ReloadBPM()
{
    if (!m_track)
        return;
    QMutexLocker lock(&m_track->mutex);
    ui->m_Bpm->setText(QString::number(m_track->getBPM()));
}

// Setting the plain text also clears the editor's undo history, so the dropped comment cannot be
// brought back with Undo.
void FileInfosDialog::ReloadComment()
{
    if (!m_track)
        return;
    QMutexLocker lock(&m_track->mutex);
    ui->m_Comments->setPlainText(m_track->getComment());
}

} // namespace dbase
} // namespace dj
