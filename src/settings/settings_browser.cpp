/*
 * Builds the browser settings page and moves its values between the settings store, the widgets
 * and the runtime settings. m_values is the working copy and m_defaults the source for a reset.
 * The constructor builds the form, loads the stored values, publishes them and runs one silent
 * storing close. From then on, apply_settings only arms m_applyPending, and close_settings stores,
 * publishes and announces only while that flag is set. open_settings also mends the store: an
 * entry it can't read is written back with its default. The widgets must exist before values are
 * loaded, since loading checks buttons and fills the genre table.
 */
#include "settings/settings_browser.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/helpers.h"
#include "app/library_tools.h"
#include "app/nametables.h"
#include "app/sampleTableViewItemDelegate.h"
#include "app/settings_manager.h"
#include "settings/AddGenreDialog.h"
#include "settings/GenreWidget.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
namespace dj {

namespace {

// Serves the free helpers below, which have no class tr() to call. Inside the member functions the
// class's own tr() hides this one.
QString tr(const char* text)
{
    return QCoreApplication::translate("settings_browser", text);
}

settings_manager* store()
{
    return settings_manager::instance();
}

// Gives the raw text of one entry in the browser category. Parsing is left to open_settings, which
// takes text that doesn't parse as a missing entry and falls back to the default.
QString read(const char* key)
{
    return store()->get_property(SETTINGS_BROWSER, QLatin1String(key));
}

void write(const char* key, const QString& value)
{
    store()->set_property(SETTINGS_BROWSER, QLatin1String(key), value);
}

// The stored form of a yes/no value. Loading is more lenient than this: any non-zero integer
// counts as yes, so a stored "2" loads as true and is written as "1" by the next storing close.
QString flagText(bool on)
{
    return QLatin1String(on ? "1" : "0");
}

const char* const kToolButtonStyle =
    "QPushButton {border-image:url(:/sampler/btn_cancel2_nornal_settings.png) }"
    "QPushButton:normal {border-image:url(:/sampler/btn_cancel2_nornal_settings.png);}"
    "QPushButton:hover {border-image:url(:/sampler/btn_cancel2_over_settings.png);}"
    "QPushButton::menu-indicator{background: transparent;}QPushButton { height:65; width: 65;}";

// Every %1 is replaced by the single arg() call, so one name picks the normal, hover and pressed
// pictures together. With "add" the first one is :/sampler/add_normal_settings.png.
QString imageButtonStyle(const char* name)
{
    return QStringLiteral("QPushButton {border-radius: 26px; border-image:url(:/sampler/%1_normal_settings.png);}"
                          "QPushButton:hover {border-image:url(:/sampler/%1_over_settings.png);}"
                          "QPushButton:pressed {border-image:url(:/sampler/%1_pressed_settings.png);}"
                          "QPushButton { height:26; width: 26;}")
        .arg(QLatin1String(name));
}

QLabel* label(QWidget* parent, const char* text, const char* name)
{
    auto* l = new QLabel(tr(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("background-color: rgb(51, 51, 51);"));
    return line;
}

QPushButton* button(QWidget* parent, const char* text, const char* name)
{
    // A null text makes a button without a caption, for the buttons that show only a picture or a
    // colour.
    auto* b = new QPushButton(text ? tr(text) : QString(), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Creates a Yes/No choice and hands both buttons back through the references. The group is what
// keeps the pairs apart: radio buttons with the same parent otherwise exclude each other, so a Yes
// in one row would clear the answer in another. The parent owns the buttons and the group.
void pair(QWidget* parent, QButtonGroup*& group, QRadioButton*& yes, QRadioButton*& no, const char* yesName,
          const char* noName)
{
    yes = new QRadioButton(tr("Yes"), parent);
    yes->setObjectName(QLatin1String(yesName));
    no = new QRadioButton(tr("No"), parent);
    no->setObjectName(QLatin1String(noName));
    group = new QButtonGroup(parent);
    group->addButton(yes);
    group->addButton(no);
}

// Copies every field but the global search flag, which the library browser keeps itself.
void copyBrowserValues(cfg_browser& to, const cfg_browser& from)
{
    // The target's flag is saved before the whole-struct assignment and put back after it. A field
    // added to cfg_browser is thus copied without a change here.
    const bool globalSearch = to.global_search;
    to = from;
    to.global_search = globalSearch;
}

} // namespace

settings_browser::settings_browser(QWidget* parent) : settings_panel(SETTINGS_BROWSER, parent)
{
    buildForm();
    // Created without a parent, and the view doesn't take ownership of a delegate, so the
    // destructor deletes it. It has to exist before open_settings, which sets its colour and
    // intensity.
    m_previewDelegate = new sampleTableViewItemDelegate(true);
    m_sampleTable->setItemDelegate(m_previewDelegate);

    setDefaultSettings();
    open_settings();
    // Publishes the loaded values at once, so the runtime settings match the page before it is
    // ever closed.
    global_settings.update([this](app_settings_values& v) { copyBrowserValues(v.browser, m_values); });
    // One storing close, silently: the document then holds a complete browser category.
    m_notify = false;
    // Armed by hand, because close_settings returns at once without the flag. This close also
    // turns an older genre list into the newer form.
    m_applyPending = true;
    close_settings();
    m_notify = true;
    m_applyPending = false;

    QPixmap icon(128, 128);
    icon.fill(highlight());
    m_btnColorPick->setIcon(icon);
    // Connects the slider and the colour button only now, after loading, so the first setValue in
    // open_settings reaches no slot. open_settings calls ColorIntensityChanged itself for that
    // reason.
    setupSampleTable();
    m_fileInfo->setFrameShape(QFrame::NoFrame);
    m_fileInfo->hide();
}

settings_browser::~settings_browser()
{
    // The table is a child widget and outlives this destructor body. It must let go of the
    // delegate before the delegate is deleted, or it would keep a dangling pointer.
    m_sampleTable->setItemDelegate(nullptr);
    delete m_previewDelegate;
}

// Creates the widgets, lays them out and connects the buttons. It loads no settings. The colour
// button and the intensity slider are connected later, in setupSampleTable.
void settings_browser::buildForm()
{
    setObjectName(QStringLiteral("settings_browser"));
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);

    // Browser details and the genre colours.
    auto* top = new QHBoxLayout();
    auto* details = new QGridLayout();
    details->addWidget(label(this, "Browser Details :", "label_Browser_Details"), 0, 0, 1, 3);
    // Holds the addresses of the member pointers, so that pair() can fill the members from inside
    // the loop. showRows() lists the same buttons with their keys and fields; a new row needs an
    // entry in both tables.
    struct Row { const char* labelName; const char* text; QRadioButton** yes; QRadioButton** no;
                 const char* yesName; const char* noName; };
    const Row rows[] = {
        {"labelShowSoundLibraries", "Show Sound Libraries", &m_showSoundYes, &m_showSoundNo, "radioShowSoundLbYes",
         "radioShowSoundLbNo"},
        {"labelShowPlaylist", "Show Playlist", &m_showPlaylistYes, &m_showPlaylistNo, "radioShowPlaylistYes",
         "radioShowPlaylistNo"},
        {"labelShowHistory", "Show History", &m_showHistoryYes, &m_showHistoryNo, "radioShowHistoryYes",
         "radioShowHistoryNo"},
        {"labelShowExplorer", "Show Explorer", &m_showExplorerYes, &m_showExplorerNo, "radioShowExplorerYes",
         "radioShowExplorerNo"},
        {"labelShowRecordings", "Show Recordings", &m_showRecordYes, &m_showRecordNo, "radioShowRecordYes",
         "radioShowRecordNo"},
        {"labelShowItunes", "Show iTunes", &m_showItunesYes, &m_showItunesNo, "radioShowItunesYes",
         "radioShowItunesNo"},
    };
    int r = 1;
    for (const Row& row : rows) {
        // The local pointer is dropped after each turn, but the group lives on as a child of the
        // page.
        QButtonGroup* group = nullptr;
        pair(this, group, *row.yes, *row.no, row.yesName, row.noName);
        details->addWidget(label(this, row.text, row.labelName), r, 0);
        details->addWidget(*row.yes, r, 1);
        details->addWidget(*row.no, r, 2);
        ++r;
    }
    top->addLayout(details);
    auto* genreColumn = new QVBoxLayout();
    genreColumn->addWidget(label(this, "Music Genre Color Code", "labelGenreColor"));
    m_genres = new GenreWidget(this);
    m_genres->setObjectName(QStringLiteral("tableViewGenreColor"));
    m_genres->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_genres->setMinimumWidth(100);
    m_genres->setMaximumWidth(175);
    m_genres->setMouseTracking(true);
    m_genres->setFocusPolicy(Qt::NoFocus);
    m_genres->setAutoFillBackground(false);
    m_genres->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_genres->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_genres->setTabKeyNavigation(false);
    m_genres->setSelectionMode(QAbstractItemView::SingleSelection);
    m_genres->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_genres->setShowGrid(false);
    m_genres->setWordWrap(false);
    m_genres->horizontalHeader()->setVisible(false);
    m_genres->verticalHeader()->setVisible(false);
    m_genres->horizontalHeader()->setHighlightSections(false);
    m_genres->verticalHeader()->setHighlightSections(false);
    genreColumn->addWidget(m_genres);
    auto* genreButtons = new QHBoxLayout();
    m_btnAddGenre = button(this, nullptr, "btnAddGenre");
    m_btnRemoveGenre = button(this, nullptr, "btnRemoveGenre");
    m_btnReset = button(this, "Reset", "btnReset");
    genreButtons->addWidget(m_btnAddGenre);
    genreButtons->addWidget(m_btnRemoveGenre);
    genreButtons->addWidget(m_btnReset);
    genreButtons->addStretch(1);
    genreColumn->addLayout(genreButtons);
    top->addLayout(genreColumn);
    layout->addLayout(top);

    // Browser colours with the preview.
    layout->addWidget(separator(this));
    auto* colours = new QWidget(this);
    colours->setObjectName(QStringLiteral("browserColorWidget"));
    auto* colourGrid = new QGridLayout(colours);
    colourGrid->addWidget(label(colours, "Browser Colors :", "labelBrowserColor"), 0, 0, 1, 2);
    colourGrid->addWidget(label(colours, "Highlight Color", "labelPickColor"), 1, 0);
    m_btnColorPick = button(colours, nullptr, "btnColorPick");
    m_btnColorPick->setFixedSize(25, 25);
    colourGrid->addWidget(m_btnColorPick, 1, 1);
    colourGrid->addWidget(label(colours, "Color Intensity", "labelColorIntesity"), 2, 0);
    m_intensity = new QSlider(Qt::Horizontal, colours);
    m_intensity->setObjectName(QStringLiteral("horizontalIntensitySlider"));
    // The slider counts in hundredths of the intensity: 15 stands for 0.15. A stored intensity
    // outside 0 to 1 can't be shown here, though open_settings still keeps it in m_values.
    m_intensity->setRange(0, 100);
    m_intensity->setSingleStep(5);
    m_intensity->setTickInterval(5);
    m_intensity->setValue(15);
    colourGrid->addWidget(m_intensity, 2, 1);
    m_sampleTable = new QTableView(colours);
    m_sampleTable->setObjectName(QStringLiteral("sampleTableView"));
    m_sampleTable->setMaximumSize(305, 79);
    colourGrid->addWidget(m_sampleTable, 0, 2, 3, 1);
    layout->addWidget(colours);

    // Database.
    layout->addWidget(label(this, "Database :", "labelDatabase"));
    layout->addWidget(separator(this));
    auto* prelistenRow = new QHBoxLayout();
    prelistenRow->addWidget(label(this, "Pre listening time ", "labelPreListen"));
    m_prelisten = new QComboBox(this);
    m_prelisten->setObjectName(QStringLiteral("comboPreListenTime"));
    // The entries follow the order of prelisten_time, because open_settings and close_settings use
    // the same index for the list and for the array. Both work with indexes 0 to 3.
    for (int seconds : prelisten_time)
        m_prelisten->addItem(QString::number(seconds) + QLatin1Char('s'));
    prelistenRow->addWidget(m_prelisten);
    prelistenRow->addStretch(1);
    layout->addLayout(prelistenRow);
    auto* tools = new QHBoxLayout();
    m_btnClean = button(this, "Clean", "btnDbClean");
    m_btnCheck = button(this, "Check", "btnDbCheck");
    m_btnExport = button(this, "Export", "btnDbExport");
    m_btnImport = button(this, "Import", "btnDbImport");
    m_btnDefault = button(this, "Default", "btnDefault");
    for (QPushButton* b : {m_btnClean, m_btnCheck, m_btnExport, m_btnImport, m_btnDefault})
        tools->addWidget(b);
    tools->addStretch(1);
    layout->addLayout(tools);

    // File information (hidden; its values are loaded and stored all the same).
    m_fileInfo = new QFrame(this);
    m_fileInfo->setObjectName(QStringLiteral("frame"));
    auto* info = new QGridLayout(m_fileInfo);
    info->addWidget(label(m_fileInfo, "File Info :", "labelFileInfo"), 0, 0, 1, 4);
    info->addWidget(label(m_fileInfo, "Cover:", "labelCover"), 1, 0);
    m_coverLocal = new QRadioButton(tr("Search in local"), m_fileInfo);
    m_coverLocal->setObjectName(QStringLiteral("radioCoverSrchLocal"));
    m_coverDownload = new QRadioButton(tr("Automaticaly download"), m_fileInfo);
    m_coverDownload->setObjectName(QStringLiteral("radioCoverDownload"));
    m_coverNothing = new QRadioButton(tr("Nothing"), m_fileInfo);
    m_coverNothing->setObjectName(QStringLiteral("radioCoverNothing"));
    // The cover buttons share their parent with the Yes/No buttons for the tags, so they need a
    // group of their own to be exclusive only among themselves. open_settings also reaches this
    // group through the buttons when it has to clear them.
    auto* coverGroup = new QButtonGroup(this);
    coverGroup->setObjectName(QStringLiteral("coverGroup"));
    for (QRadioButton* b : {m_coverLocal, m_coverDownload, m_coverNothing})
        coverGroup->addButton(b);
    info->addWidget(m_coverLocal, 1, 1);
    info->addWidget(m_coverDownload, 1, 2);
    info->addWidget(m_coverNothing, 1, 3);
    info->addWidget(label(m_fileInfo, "Write ID3 Tags", "labelWriteID3Tags"), 2, 0);
    QButtonGroup* tagGroup = nullptr;
    pair(m_fileInfo, tagGroup, m_writeTagsYes, m_writeTagsNo, "radioWriteTagsYes", "radioWriteTagsNo");
    info->addWidget(m_writeTagsYes, 2, 1);
    info->addWidget(m_writeTagsNo, 2, 2);
    layout->addWidget(m_fileInfo);
    layout->addStretch(1);

    // Looks.
    for (QPushButton* b : {m_btnClean, m_btnCheck, m_btnExport, m_btnImport})
        b->setStyleSheet(QLatin1String(kToolButtonStyle));
    // The added rule comes last and has the same selector, so its 125 pixels win over the 65 of
    // the shared style. The pictures stay as they are.
    m_btnDefault->setStyleSheet(QLatin1String(kToolButtonStyle) + QStringLiteral("QPushButton { height:125; width: 125;}"));
    m_btnAddGenre->setStyleSheet(imageButtonStyle("add"));
    m_btnRemoveGenre->setStyleSheet(imageButtonStyle("remove"));
    // Makes the layout use the button's full rectangle instead of the smaller or larger one a
    // platform style may report, so the fixed-size pictures line up alike.
    m_btnAddGenre->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    m_btnRemoveGenre->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    m_genres->setStyleSheet(QStringLiteral(
        "QTableView {background:#1F1F1D; color:white; font-weight: bold;}"
        "QScrollBar:vertical {border-image:url(:/sampler/scroll_bgnd.png); width:14px;}"
        "QScrollBar:horizontal {border-image:url(:/sampler/h_scroll_bgnd.png); height:14px;}"
        "QScrollBar::handle {border-image:url(:/sampler/scroll_thumb.png);}"));
    // The coordinates are fractions of the painted device. From (0,1) to (1,1) the colour changes
    // from left to right, whatever the size of the table.
    QLinearGradient highlightFill(0, 1, 1, 1);
    highlightFill.setCoordinateMode(QGradient::StretchToDeviceMode);
    highlightFill.setColorAt(0, QColor(QStringLiteral("#1f1c1e")));
    highlightFill.setColorAt(1, QColor(QStringLiteral("#b3b3b3")));
    QPalette pal = m_genres->palette();
    pal.setBrush(QPalette::All, QPalette::Text, Qt::white);
    pal.setBrush(QPalette::All, QPalette::HighlightedText, Qt::white);
    pal.setBrush(QPalette::All, QPalette::Highlight, QBrush(highlightFill));
    m_genres->setPalette(pal);
    m_genres->horizontalHeader()->setStretchLastSection(true);

    connect(m_btnDefault, &QPushButton::clicked, this, &settings_browser::default_settings);
    connect(m_btnImport, &QPushButton::clicked, this, &settings_browser::ImportDatabase);
    connect(m_btnExport, &QPushButton::clicked, this, &settings_browser::ExportDatabase);
    connect(m_btnCheck, &QPushButton::clicked, this, &settings_browser::CheckDatabase);
    connect(m_btnClean, &QPushButton::clicked, this, &settings_browser::CleanDatabase);
    connect(m_btnRemoveGenre, &QPushButton::clicked, this, &settings_browser::RemoveGenreColor);
    connect(m_btnAddGenre, &QPushButton::clicked, this, &settings_browser::AddGenreColor);
    m_btnReset->hide();
}

// Ties each stored key to its field and its two buttons, so that loading, storing and resetting
// run over the same list. The button pointers are copied when it is called, so it is of use only
// after buildForm has filled them.
QList<settings_browser::ShowRow> settings_browser::showRows() const
{
    return {
        {"show-explorer", &cfg_browser::show_explorer, m_showExplorerYes, m_showExplorerNo},
        {"show-sound-lib", &cfg_browser::show_sound_libraries, m_showSoundYes, m_showSoundNo},
        {"show-playlists", &cfg_browser::show_playlists, m_showPlaylistYes, m_showPlaylistNo},
        {"show-recordings", &cfg_browser::show_recordings, m_showRecordYes, m_showRecordNo},
        {"show-itunes", &cfg_browser::show_itunes, m_showItunesYes, m_showItunesNo},
        {"show-history", &cfg_browser::show_history, m_showHistoryYes, m_showHistoryNo},
    };
}

// Fills m_defaults only; m_values, the widgets and the store stay as they are until open_settings
// or default_settings copies from it. It can be called again at will, since it builds a fresh
// value each time.
void settings_browser::setDefaultSettings()
{
    cfg_browser d;
    // Carried over, so that the assignment at the end doesn't reset a flag this page doesn't
    // manage.
    d.global_search = m_defaults.global_search;
    d.show_explorer = d.show_sound_libraries = d.show_playlists = d.show_recordings = d.show_itunes =
        d.show_history = true;
    d.write_tags = true;
    // The cover modes are 0 for a local search, 1 for a download and 2 for nothing, as the buttons
    // in open_settings and close_settings show.
    d.track_cover = 2;
    d.database_path = get_user_directory() + QDir::separator() + QStringLiteral("KELVRA.db");
    d.genre_colors.clear();
    d.genre_colors.insert(QStringLiteral("Techno"), QStringLiteral("green"));
    d.genre_colors.insert(QStringLiteral("Rap"), QStringLiteral("yellow"));
    d.genre_colors.insert(QStringLiteral("Rock"), QStringLiteral("blue"));
    d.genre_colors.insert(QStringLiteral("Jazz"), QStringLiteral("black"));
    d.highlight_color = QStringLiteral("#222221");
    d.color_intensity = 0.15f;
    d.prelisten_time = 10;
    m_defaults = d;
}

// Turns a hyphen in front of a digit back into a percent sign and then decodes the result as
// percent-encoded UTF-8. For "R-26B" the part "26B" is found at index 2, the character at index 1
// becomes '%', and "R%26B" decodes to "R&B". A hyphen before a letter stays a hyphen.
QString settings_browser::decodeOldGenreName(const QString& escaped)
{
    if (escaped.contains(QLatin1String("--")))
        return QString();
    QString n = escaped;
    // A leading colon stands for the hyphen of an escape at the very start: ":26B" becomes "-26B",
    // then "%26B", then "&B".
    if (n.startsWith(QLatin1Char(':')))
        n[0] = QLatin1Char('-');
    const QStringList parts = n.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    qsizetype from = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || !part.at(0).isDigit())
            continue;
        const qsizetype at = n.indexOf(part, from);
        if (at < 0)
            continue;
        from = at;
        // A part at index 0 has no separator before it. A name that simply begins with a digit is
        // therefore left alone.
        if (at > 0)
            n[at - 1] = QLatin1Char('%');
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(n.toLatin1()));
}

// Has to run after each change to the genre table, as the callers do: heights are set row by row,
// so a new row would otherwise keep the default height.
void settings_browser::applyRowHeights()
{
    // A sixth of the table's preferred height, not of its current one, so rows don't change with
    // the window. A hint of 192 pixels gives rows of 32.
    const int height = m_genres->sizeHint().height() / 6;
    for (int row = 0; row < m_genres->genreModel().rowCount(); ++row)
        m_genres->setRowHeight(row, height);
    // The stretched swatch column fills what the names leave and no more: a stretched last
    // column never gets narrower than the size it had before (the default width after a
    // refresh), so both columns were wider than the table, and the view's own scroll to a
    // clicked swatch moved the names out of sight, with no scroll bar to bring them back.
    if (m_genres->horizontalHeader()->count() > 1)
        m_genres->horizontalHeader()->resizeSection(1, kGenreSwatchWidth);
}

// Falls back to the default colour for text that is no colour name, so callers can count on a
// valid QColor.
QColor settings_browser::highlight() const
{
    const QColor c = QColor::fromString(m_values.highlight_color);
    return c.isValid() ? c : QColor(QStringLiteral("#222221"));
}

// Works in three stages whose order matters: read and mend the stored values, load the library and
// take in its genres, then show the result in the widgets. Edits that were not stored are lost
// here, since m_values starts again from the defaults.
void settings_browser::open_settings()
{
    m_genres->genreModel().genreColors.clear();
    // Every field starts at its default, so the branches below for flags, cover and tags need only
    // write the store when an entry is unreadable; the field is already right.
    copyBrowserValues(m_values, m_defaults);

    // The database file: an existing file, made absolute; otherwise the default one.
    const QString stored = read("database-path");
    // A relative path is resolved against the current directory of the process, so the path kept
    // from here on no longer depends on it.
    if (!stored.isEmpty())
        m_values.database_path = toUniversalSeparators(QFileInfo(stored).absoluteFilePath());
    // isFile() is false for a directory as well as for a missing file; both lead to the default
    // path.
    if (m_values.database_path.isEmpty() || !QFileInfo(m_values.database_path).isFile()) {
        m_values.database_path = m_defaults.database_path;
        // Skips the write when the store already names the default path, as it does when that file
        // simply doesn't exist yet.
        if (stored != m_values.database_path)
            write("database-path", m_values.database_path);
    }

    for (const ShowRow& row : showRows()) {
        bool ok = false;
        const int n = read(row.key).toInt(&ok, 10);
        if (ok)
            m_values.*row.field = n != 0;
        else
            write(row.key, flagText(m_defaults.*row.field));
    }
    {
        bool ok = false;
        const int n = read("track-cover").toInt(&ok, 10);
        // Any integer is kept, even one without a button, such as 7. The selection of the cover
        // button further down deals with that case.
        if (ok)
            m_values.track_cover = n;
        else
            write("track-cover", QString::number(m_defaults.track_cover));
        const int tags = read("write-tags").toInt(&ok, 10);
        if (ok)
            m_values.write_tags = tags != 0;
        else
            write("write-tags", flagText(m_defaults.write_tags));
    }

    // Genres: the older list when there is one (it is replaced by the next storing close).
    const QMap<QString, QString> older =
        store()->get_advanced_property(SETTINGS_BROWSER, QStringLiteral("genre-color"), false, QString(), QString());
    if (!older.isEmpty()) {
        // Older genres are added to the default ones already in the map, and replace the colour of
        // a default with the same name. The newer list below replaces the whole map instead.
        for (auto it = older.cbegin(); it != older.cend(); ++it) {
            const QString genre = decodeOldGenreName(it.key());
            if (!genre.isEmpty())
                m_values.genre_colors.insert(genre, it.value());
        }
    } else {
        const QMap<QString, QString> genres = store()->get_advanced_property(
            SETTINGS_BROWSER, QStringLiteral("genres"), true, QStringLiteral("style"), QStringLiteral("color"));
        // An empty list counts as no list: the default genres stay in m_values and are written to
        // the store.
        if (!genres.isEmpty())
            m_values.genre_colors = genres;
        else
            store()->set_advanced_property(SETTINGS_BROWSER, QStringLiteral("genres"), m_values.genre_colors, true,
                                           QStringLiteral("style"), QStringLiteral("color"));
    }

    const QString colour = read("highlight-color");
    // refreshSampleTable puts this text into style sheets as it stands, so only a name that QColor
    // accepts may get into m_values.
    if (QColor::isValidColorName(colour)) {
        m_values.highlight_color = colour;
    } else {
        m_values.highlight_color = m_defaults.highlight_color;
        write("highlight-color", m_values.highlight_color);
    }
    {
        bool ok = false;
        // A number beyond what the slider's hundredths can say (not finite among them)
        // counts as unreadable.
        const float intensity = read("color-intensity").toFloat(&ok);
        // toFloat() also accepts "inf" and "nan", which have no int value. The limit keeps the
        // later multiplication in range: 1.0e6 times 100 is 1.0e8, well below the int maximum of
        // about 2.1e9.
        if (ok && std::isfinite(intensity) && std::fabs(intensity) <= 1.0e6f) {
            m_values.color_intensity = intensity;
        } else {
            m_values.color_intensity = m_defaults.color_intensity;
            write("color-intensity", QString::number(double(m_values.color_intensity), 'g', 6));
        }
        // A negative number such as "-5" fails to parse as unsigned and so takes the default too.
        const uint seconds = read("pre-listen-time").toUInt(&ok, 10);
        if (ok) {
            m_values.prelisten_time = seconds;
        } else {
            m_values.prelisten_time = m_defaults.prelisten_time;
            write("pre-listen-time", QString::number(m_values.prelisten_time));
        }
        // A time the list does not offer leaves the list's selection as it is.
        for (int i = 0; i < 4; ++i)
            if (uint(prelisten_time[i]) == m_values.prelisten_time) {
                m_prelisten->setCurrentIndex(i);
                break;
            }
    }

    // The library takes its folder from the runtime value when this call creates it.
    const QString path = m_values.database_path;
    global_settings.update([&path](app_settings_values& v) { v.browser.database_path = path; });
    // The members of library_tools are optional, so each is tested before it is called, here and
    // in the database tools.
    const library_tools& library = libraryTools();
    if (library.load_database)
        library.load_database(path);
    // Comes after load_database, so that the genres asked for belong to the database just loaded,
    // and before the genre table is filled from m_values below.
    if (library.genre_colors)
        m_values.UpdateGenreColors(library.genre_colors(), false, false);

    // Checking one button is enough; the group of the pair clears the other.
    for (const ShowRow& row : showRows())
        (m_values.*row.field ? row.yes : row.no)->setChecked(true);
    (m_values.write_tags ? m_writeTagsYes : m_writeTagsNo)->setChecked(true);
    m_previewDelegate->setColor(highlight().name());
    // The fraction is cut to whole hundredths, and ColorIntensityChanged writes the result back:
    // 0.157 gives 15 and then 0.15.
    const int percent = int(m_values.color_intensity * 100.0f);
    m_intensity->setValue(percent);
    // Needed besides setValue, which limits the number to 0 to 100 and signals nothing when the
    // slider already stands there. For a stored 1.5, percent is 150: the slider goes to 100, and
    // this call puts 1.5 back into m_values.
    ColorIntensityChanged(percent);
    m_previewDelegate->setIntensity(m_values.color_intensity);
    QRadioButton* cover = m_values.track_cover == 0   ? m_coverLocal
                          : m_values.track_cover == 1 ? m_coverDownload
                          : m_values.track_cover == 2 ? m_coverNothing
                                                      : nullptr;
    if (cover) {
        cover->setChecked(true);
    } else {
        // No button stands for the stored mode: none is checked.
        for (QRadioButton* b : {m_coverLocal, m_coverDownload, m_coverNothing}) {
            // An exclusive group refuses to uncheck its checked button, so exclusiveness is lifted
            // for the moment of the change.
            b->group()->setExclusive(false);
            b->setChecked(false);
            b->group()->setExclusive(true);
        }
    }

    m_genres->UpdateGenreColorPairs(m_values.genre_colors);
    applyRowHeights();
    refreshSampleTable();
}

// Takes the answers from the widgets, stores them, then publishes and announces them. Without a
// preceding apply_settings it does nothing, which is how Cancel discards the changes.
void settings_browser::close_settings()
{
    if (!m_applyPending)
        return;
    // A file chosen in ImportDatabase has been held only in m_values until now.
    write("database-path", m_values.database_path);
    for (const ShowRow& row : showRows())
        write(row.key, flagText(row.yes->isChecked()));
    write("write-tags", flagText(m_writeTagsYes->isChecked()));
    write("highlight-color", m_values.highlight_color);
    write("color-intensity", QString::number(double(m_values.color_intensity), 'g', 6));
    // The index is -1 when nothing is selected; the clamp turns that into the first entry, and
    // keeps the array access within 0 to 3.
    const int entry = std::clamp(m_prelisten->currentIndex(), 0, 3);
    m_values.prelisten_time = uint(prelisten_time[entry]);
    write("pre-listen-time", QString::number(m_values.prelisten_time));
    // With no cover button checked, neither the store nor m_values is touched, so a mode without a
    // button survives the close.
    if (m_coverDownload->isChecked()) {
        write("track-cover", QStringLiteral("1"));
        m_values.track_cover = 1;
    } else if (m_coverLocal->isChecked()) {
        write("track-cover", QStringLiteral("0"));
        m_values.track_cover = 0;
    } else if (m_coverNothing->isChecked()) {
        write("track-cover", QStringLiteral("2"));
        m_values.track_cover = 2;
    }
    // Genres added by AddGenreColor are so far only in the table's model; this brings them into
    // m_values before it is published.
    m_values.UpdateGenreColors(m_genres->genreModel().genreColors, true, true);
    for (const ShowRow& row : showRows())
        m_values.*row.field = row.yes->isChecked();
    m_values.write_tags = m_writeTagsYes->isChecked();

    const cfg_browser published = m_values;
    // The runtime settings are updated before the signal goes out, so whoever handles it reads the
    // new values.
    global_settings.update([&published](app_settings_values& v) { copyBrowserValues(v.browser, published); });
    if (m_notify)
        emit global_settings.settings_changed(SETTINGS_BROWSER);
    // open_settings prefers the older list whenever it has entries. If it stayed, it would hide
    // the list written next.
    store()->delete_advanced_property(SETTINGS_BROWSER, QStringLiteral("genre-color"));
    store()->set_advanced_property(SETTINGS_BROWSER, QStringLiteral("genres"), m_values.genre_colors, true,
                                   QStringLiteral("style"), QStringLiteral("color"));
    // A second close without another apply_settings then stores nothing.
    m_applyPending = false;
}

// Only arms the storing; the work is done by close_settings, which has to follow. There is nothing
// to refuse, so the answer is true.
bool settings_browser::apply_settings()
{
    m_applyPending = true;
    return true;
}

// The edited values stay in m_values and in the widgets; the next open_settings replaces them with
// the stored ones.
void settings_browser::cancel_settings()
{
    m_applyPending = false;
}


// Puts the defaults into m_values and the widgets. Apart from the genres, the reset reaches the
// store only through an armed close_settings, and this includes the database path, which goes back
// to the default file.
void settings_browser::default_settings()
{
    setDefaultSettings();
    m_genres->genreModel().genreColors.clear();
    copyBrowserValues(m_values, m_defaults);
    for (const ShowRow& row : showRows())
        (m_values.*row.field ? row.yes : row.no)->setChecked(true);
    m_previewDelegate->setColor(highlight().name());
    const int percent = int(m_values.color_intensity * 100.0f);
    m_intensity->setValue(percent);
    ColorIntensityChanged(percent);
    m_previewDelegate->setIntensity(m_values.color_intensity);
    // The reset takes effect at once, whatever the window's answer: the stored genres go,
    // and every genre of the library takes the colour its name gives.
    store()->delete_advanced_property(SETTINGS_BROWSER, QStringLiteral("genres"));
    if (libraryTools().reset_genre_colors)
        libraryTools().reset_genre_colors();
    // Read after the reset above, so that the page takes over the library's new colours and not
    // those from before.
    if (libraryTools().genre_colors)
        m_values.UpdateGenreColors(libraryTools().genre_colors(), false, false);
    // Set directly, in step with the defaults of mode 2 for the cover and true for the tags.
    m_coverNothing->setChecked(true);
    m_writeTagsYes->setChecked(true);
    m_genres->UpdateGenreColorPairs(m_values.genre_colors);
    applyRowHeights();
    refreshSampleTable();
    // The close reads the time from the list, so this index, and not m_values.prelisten_time,
    // decides what is stored.
    m_prelisten->setCurrentIndex(2);
}

// Changes the genre table alone. The new pair gets into m_values when close_settings reads the
// table's model, so a cancelled dialog or page leaves m_values without it.
void settings_browser::AddGenreColor()
{
    AddGenreDialog dialog(this);
    dialog.setStyleSheet(QStringLiteral("QDialog {background-color:#1F1F1D;color:white;}"));
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setFixedSize(270, 60);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_genres->UpdateGenreColorPairs({{dialog.name, genre_color_text(dialog.colour)}});
    applyRowHeights();
}

// Unlike AddGenreColor, this brings m_values up to date at once. The map is read after the widget
// has removed its entry, so it holds just the genres that remain.
void settings_browser::RemoveGenreColor()
{
    m_genres->RemoveGenreColor();
    const QMap<QString, QColor> table = m_genres->genreModel().genreColors;
    m_values.UpdateGenreColors(table, true, true);
    applyRowHeights();
}

} // namespace dj
