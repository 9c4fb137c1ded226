/*
 * Builds the skin page in code and keeps its list, the stored settings and the runtime deck
 * colours in step. The finder thread delivers names and paths as two parallel lists, so a row
 * number is all that links a list entry to its skin file. Selecting a row quick-loads that skin
 * for the labels and preview and holds its deck colours back until apply_settings writes them and
 * emits skin_changed. cancel_settings restores the colours that open_settings noted, so the page
 * has to be opened before it is cancelled. After construction, colour changes go through
 * set_color_for_deck.
 */
#include "settings/settings_skin_ui.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "model/skin.h"
#include "settings/SkinFinderThread.h"
#include "settings/SkinPreviewWidget.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj {

namespace {

// Serves boldLabel, which is a free function and has no tr of its own. Inside the class's methods
// an unqualified tr finds the member that Q_OBJECT declares, not this one.
QString tr(const char* text)
{
    return QCoreApplication::translate("settings_skin_ui", text);
}

settings_manager* store()
{
    return settings_manager::instance();
}

// Decks count from 1, so deck 2 gives "deck2-color", while the colour and button arrays are
// indexed with deck - 1.
QString deckKey(int deck)
{
    return QStringLiteral("deck%1-color").arg(deck);
}

QLabel* boldLabel(QWidget* parent, const char* text, int points)
{
    auto* l = new QLabel(tr(text), parent);
    QFont f = l->font();
    f.setPointSize(points);
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

settings_skin_ui::settings_skin_ui(QWidget* parent) : settings_panel(SETTINGS_SKIN, parent)
{
    m_finder = new SkinFinderThread(this);
    // Has to precede the rest of the constructor, which uses the list, preview, colour row and
    // deck buttons created here.
    buildForm();
    m_list->setAlternatingRowColors(true);
    m_preview->setContentsMargins(4, 0, 2, 0);

    // A deck with nothing stored gets blue (deck 1) or red (deck 2), and that choice is written
    // back at once: deck 1 is then stored as "#0000ff". Unlike set_color_for_deck with notify,
    // this loop does not emit settings_changed itself.
    for (int deck = 1; deck <= 2; ++deck) {
        const QString stored = store()->get_property(SETTINGS_SKIN, deckKey(deck));
        QColor colour;
        if (!stored.isEmpty()) {
            colour = QColor::fromString(stored);
        } else {
            colour = deck == 1 ? QColor(0, 0, 255) : QColor(255, 0, 0);
            store()->set_property(SETTINGS_SKIN, deckKey(deck), colour.name());
        }
        global_settings.update([deck, colour](app_settings_values& v) { v.deck_colors[size_t(deck - 1)] = colour; });
        QPixmap icon(128, 128);
        icon.fill(colour);
        m_deckButton[deck - 1]->setIcon(icon);
    }

    // Connected before start(), since a quick search could otherwise report its result with no one
    // listening.
    connect(m_finder, &SkinFinderThread::skin_finder_finished, this, &settings_skin_ui::receive_skin_finder_finished);
    m_paths.clear();
    m_list->clear();
    m_finder->start(QThread::InheritPriority);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &settings_skin_ui::receive_selection_changed);
    m_colorRow->hide();
    m_colorRow->setFrameShape(QFrame::NoFrame);
    m_group->setCheckable(false);
}

// The finder is a child object and is deleted with the page. Destroying a QThread that is still
// running aborts the program, so the destructor blocks until the search has ended.
settings_skin_ui::~settings_skin_ui()
{
    m_finder->wait();
}

// Runs once, from the constructor: a widget takes only one layout, and the widget pointers are
// null until this has filled them.
void settings_skin_ui::buildForm()
{
    setObjectName(QStringLiteral("settings_skin_ui"));
    setWindowTitle(QStringLiteral("Form"));
    resize(640, 474);
    auto* layout = new QVBoxLayout(this);
    m_group = new QGroupBox(QString(), this);
    m_group->setObjectName(QStringLiteral("_enableSkinableGUIGroupBox"));
    m_group->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_group);
    auto* inside = new QVBoxLayout(m_group);
    auto* columns = new QHBoxLayout();
    columns->setSpacing(0);
    auto* left = new QVBoxLayout();
    left->addWidget(boldLabel(m_group, "Select a skin in the list below:", 12));
    m_list = new QListWidget(m_group);
    m_list->setObjectName(QStringLiteral("_list_widget"));
    left->addWidget(m_list);
    columns->addLayout(left);
    auto* right = new QVBoxLayout();
    right->addWidget(boldLabel(m_group, "Skin preview", 12));
    m_title = new QLabel(tr("Title:"), m_group);
    m_title->setObjectName(QStringLiteral("_titleLabel"));
    m_author = new QLabel(tr("Author:"), m_group);
    m_author->setObjectName(QStringLiteral("_authorLabel"));
    m_version = new QLabel(tr("Version:"), m_group);
    m_version->setObjectName(QStringLiteral("_versionLabel"));
    m_size = new QLabel(tr("Size:"), m_group);
    m_size->setObjectName(QStringLiteral("_sizeLabel"));
    for (QLabel* l : {m_title, m_author, m_version, m_size})
        right->addWidget(l);
    m_preview = new SkinPreviewWidget(m_group);
    m_preview->setObjectName(QStringLiteral("_preview_skin"));
    m_preview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    right->addWidget(m_preview);
    right->addItem(new QSpacerItem(200, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    columns->addLayout(right);
    inside->addLayout(columns);

    m_colorRow = new QFrame(m_group);
    m_colorRow->setObjectName(QStringLiteral("frame"));
    m_colorRow->setFrameShape(QFrame::StyledPanel);
    m_colorRow->setFrameShadow(QFrame::Raised);
    auto* colors = new QHBoxLayout(m_colorRow);
    colors->addStretch(1);
    for (int deck = 1; deck <= 2; ++deck) {
        colors->addWidget(boldLabel(m_colorRow, deck == 1 ? "Deck 1 color" : "Deck 2 color", 10));
        m_deckButton[deck - 1] = new QPushButton(m_colorRow);
        m_deckButton[deck - 1]->setObjectName(deck == 1 ? QStringLiteral("_deck1_color_button")
                                                        : QStringLiteral("_deck2_color_button"));
        colors->addWidget(m_deckButton[deck - 1]);
    }
    inside->addWidget(m_colorRow);
    connect(m_deckButton[0], &QPushButton::clicked, this, &settings_skin_ui::on__deck1_color_button_clicked);
    connect(m_deckButton[1], &QPushButton::clicked, this, &settings_skin_ui::on__deck2_color_button_clicked);

    // A sheet set on a widget itself wins over rules inherited from an ancestor's sheet, so these
    // looks hold inside the settings window, which styles labels and other controls too.
    m_list->setStyleSheet(QStringLiteral(
        "QListWidget {border-top:2px solid #333333; border-right: 2px solid #333333; background:#1F1F1D; "
        "color:white;selection-background-color:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1f1c1e, "
        "stop:1 #b3b3b3);alternate-background-color: qlineargradient(x1:0, y1:1, x2:1, y2:1, stop:0 #302C2D, "
        "stop:1 #101010);}QListWidget::item:hover, QListWidget::item:selected{background:qlineargradient(x1:0,"
        "y1:1,x2:1, y2:1, stop:0 #1f1c1e, stop:1 #b3b3b3);}"));
    m_title->setStyleSheet(QStringLiteral("QLabel {margin:0px;padding: 2px; border-top: 2px solid #333333}"));
    for (QLabel* l : {m_author, m_version, m_size})
        l->setStyleSheet(QStringLiteral("QLabel {padding: 2px;}"));
    m_group->setStyleSheet(QStringLiteral(
        "QGroupBox{border: 2px solid #333333;font-weight: bold;color:white;margin-top: 2ex;}"
        "QGroupBox::title{subcontrol-origin:margin;padding: 0 3px;background-color:transparent;}"
        "QGroupBox::indicator {width: 15px;height: 15px;}"
        "QGroupBox::indicator:unchecked {image: url(:/sampler/checkbox_normal_settings.png);}"
        "QGroupBox::indicator:checked {image: url(:/sampler/checkbox_selected_settings.png);}"));
}

bool settings_skin_ui::searching() const
{
    return m_finder->isRunning();
}

// Gives -1 unless exactly one row is selected, so callers need a single range check for "nothing
// selected" and for a row beyond m_paths.
int settings_skin_ui::selectedRow() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() != 1)
        return -1;
    return m_list->row(selected.first());
}

void settings_skin_ui::open_settings()
{
    m_paths.clear();
    m_list->clear();
    // A search still under way is left to finish, and its result refills the list cleared above.
    if (!m_finder->isRunning())
        m_finder->start(QThread::InheritPriority);
    // These copies are what cancel_settings and a rejected colour dialog go back to.
    for (int i = 0; i < 2; ++i)
        m_colorsAtOpen[i] = global_settings.deck_colors[size_t(i)];
}

// Returns true on every path, so this page does not hold the window open. No selection, or the
// skin already in use, leaves skin and colours untouched.
bool settings_skin_ui::apply_settings()
{
    const int row = selectedRow();
    if (row < 0 || row >= m_paths.size())
        return true;
    const QString path = m_paths.at(row);
    if (store()->get_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml")) == path)
        return true;
    // A skin that brings no deck colours keeps the current ones: an invalid colour would
    // be stored as black.
    for (int deck = 1; deck <= 2; ++deck)
        if (m_selectedColors[deck - 1].isValid())
            set_color_for_deck(m_selectedColors[deck - 1], deck, false);
    // Sent after the colours are set, so a directly connected receiver already finds the new deck
    // colours in the runtime settings. That is also why they are set above without a notification
    // of their own.
    emit skin_changed(path);
    return true;
}

void settings_skin_ui::cancel_settings()
{
    set_color_for_deck(m_colorsAtOpen[0], 1, true);
    set_color_for_deck(m_colorsAtOpen[1], 2, true);
}

// Keeps three places equal: the runtime value, the stored "#rrggbb" text and the button's icon. A
// deck other than 1 or 2 is ignored, which keeps deck - 1 within the arrays. The signal comes
// last, when all three agree.
void settings_skin_ui::set_color_for_deck(QColor colour, int deck, bool notify)
{
    if (deck < 1 || deck > 2)
        return;
    global_settings.update([deck, colour](app_settings_values& v) { v.deck_colors[size_t(deck - 1)] = colour; });
    store()->set_property(SETTINGS_SKIN, deckKey(deck), colour.name());
    QPixmap icon(128, 128);
    icon.fill(colour);
    m_deckButton[deck - 1]->setIcon(icon);
    if (notify)
        emit global_settings.settings_changed(SETTINGS_SKIN);
}

// Replaces both lists whole, so a repeated search adds no duplicates. names and paths must have
// the same order, since row i is looked up as m_paths[i].
void settings_skin_ui::receive_skin_finder_finished(QStringList names, QStringList paths)
{
    m_paths = paths;
    m_list->clear();
    m_list->addItems(names);
    // The skin in use is only tinted, not selected, so pressing Ok without choosing a row changes
    // nothing.
    const QString current = store()->get_property(SETTINGS_SKIN, QStringLiteral("last-skin-xml"));
    for (int i = 0; i < m_paths.size() && i < m_list->count(); ++i)
        if (m_paths.at(i) == current)
            m_list->item(i)->setForeground(QColor(0, 140, 200));
}

// Also runs when clearing the list drops the selection; the row is then -1, and the labels and
// preview keep the skin last shown.
void settings_skin_ui::receive_selection_changed()
{
    const int row = selectedRow();
    if (row < 0 || row >= m_paths.size())
        return;
    model::skin document;
    document.quick_load_xml(m_paths.at(row));
    m_title->setText(QStringLiteral("Title:\t") + document.title);
    m_author->setText(QStringLiteral("Author:\t") + document.author);
    m_version->setText(QStringLiteral("Version:\t") + QString::number(document.version));
    m_size->setText(QStringLiteral("Size:\t") + QString::number(document.width) + QStringLiteral(" x ")
                    + QString::number(document.height));
    // The image is assigned as a plain field, so the widget has to be told to paint again.
    m_preview->image = document.getPreviewImage();
    m_preview->repaint();
    // Only remembered here: browsing through the list does not touch the decks. Either colour may
    // be invalid, which apply_settings checks.
    m_selectedColors[0] = document.deck_default_color[0];
    m_selectedColors[1] = document.deck_default_color[1];
}

// While the dialog is open, each colour tried goes through the deckN_color_changed slot and is
// stored and announced at once. The final call settles the value: the accepted colour, or on
// rejection the one noted by open_settings.
void settings_skin_ui::pickDeckColor(int deck)
{
    QColorDialog dialog(global_settings.deck_colors[size_t(deck - 1)], nullptr);
    connect(&dialog, &QColorDialog::currentColorChanged, this,
            deck == 1 ? &settings_skin_ui::deck1_color_changed : &settings_skin_ui::deck2_color_changed);
    if (dialog.exec() == QDialog::Accepted)
        set_color_for_deck(dialog.selectedColor(), deck, true);
    else
        set_color_for_deck(m_colorsAtOpen[deck - 1], deck, true);
}

void settings_skin_ui::on__deck1_color_button_clicked()
{
    pickDeckColor(1);
}

void settings_skin_ui::on__deck2_color_button_clicked()
{
    pickDeckColor(2);
}

} // namespace dj
