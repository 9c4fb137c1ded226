/*
 * Runs the keyboard shortcuts page on top of one shared list, global_settings.keyboard_shortcuts.
 * The add, remove, factory, import and learn steps change that list at once through
 * global_settings.update(), and the table is then brought into line with it, so table row i stands
 * for list entry i. Nothing reaches the user's map file until apply_settings(), while
 * cancel_settings() puts back the copy held in m_snapshot. Learning is split over two calls: one
 * arms it and hides the window, and the control_learned signal later ends it and stores the
 * action.
 */
#include "settings/settings_keyboard_control.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "settings/KeyboardShortcutItemDelegate.h"
#include "settings/keyboard_actions.h"
#include "settings/settings_styles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dj {

namespace {

// Looks a text up under the plain context "settings_keyboard_control". tr() inside the class would
// use the name with its namespace, "dj::settings_keyboard_control", so a text moved from one to
// the other needs its translation entry moved as well.
QString text(const char* source)
{
    return QCoreApplication::translate("settings_keyboard_control", source);
}

const char* const kXmlFilter = "XML files (*.xml)";

// The hover rule swaps only the image; margin and size keep coming from the plain QPushButton
// rules, which apply in both states.
const char* const kFramedButton =
    "QPushButton {border-image:url(:/sampler/btn_cancel2_nornal_settings.png); margin: 2px;}"
    "QPushButton:hover {border-image:url(:/sampler/btn_cancel2_over_settings.png);}"
    "QPushButton { height:30; width: 115;}";

} // namespace

// The order matters: the delegate and the table fill need the widgets buildForm() creates, and the
// table is drawn last so that it shows what loadAtStart() put into the list.
settings_keyboard_control::settings_keyboard_control(QWidget* parent) : settings_panel(SETTINGS_KEYBOARD, parent)
{
    buildForm();
    m_delegate = new KeyboardShortcutItemDelegate(m_table);
    // The delegate can ask for learning too, and it takes the same path as the Learn button.
    connect(m_delegate, &KeyboardShortcutItemDelegate::sendKeyboardLearn, this,
            &settings_keyboard_control::on__learnKeyboardMapPushButton_clicked);
    m_table->setItemDelegate(m_delegate);

    // Both load_keyboard_map() and addDefaultShortcuts() add to the list and never empty it, so it
    // has to be empty before the start-up read.
    global_settings.update([](app_settings_values& v) { v.keyboard_shortcuts.clear(); });
    loadAtStart();
    update_keyboard_table();
}

settings_keyboard_control::~settings_keyboard_control()
{
    // Learn mode lives in global_settings, not in the page, so it would stay on after a page
    // destroyed in the middle of learning.
    if (m_learning) {
        disconnect(&global_settings, &app_settings::control_learned, this,
                   &settings_keyboard_control::receive_keyboard_learn);
        global_settings.setLearnMode(false);
    }
}

// Fills the list from the map file or, when that fails, from the built-in shortcuts. A failed read
// leaves the list untouched, so the built-in ones go into the empty list the constructor prepared.
void settings_keyboard_control::loadAtStart()
{
    QString why;
    if (load_keyboard_map(QString(), &why))
        return;
    addDefaultShortcuts();
    // The user's own map that does not read is kept aside: the next Ok writes the list in
    // use to "keyboard.xml", which must not take the user's shortcuts with it.
    const QString user = get_keyboard_map_path(true);
    // Only a file that is the user's own and exists is kept aside. When the read path is another
    // file, or there is no user file yet, the built-in shortcuts are used without a notice.
    if (get_keyboard_map_path(false) != user || !QFileInfo::exists(user))
        return;
    const QString kept = keep_aside(user);
    // The text is stored for startNotice() rather than shown here. The two- and three-argument
    // forms of arg() fill all places in one pass, so a "%1" inside a file name or reason is not
    // taken for a placeholder.
    m_startNotice = kept.isEmpty()
        ? text("The keyboard shortcuts file %1 could not be read (%2) and could not be kept aside. The built-in "
               "shortcuts are in use.")
              .arg(QDir::toNativeSeparators(user), why)
        : text("The keyboard shortcuts file %1 could not be read (%2). It was kept as %3; the built-in shortcuts "
               "are in use.")
              .arg(QDir::toNativeSeparators(user), why, QDir::toNativeSeparators(kept));
    qWarning().noquote() << "keyboard:" << m_startNotice;
}

void settings_keyboard_control::buildForm()
{
    setObjectName(QStringLiteral("settings_keyboard_control"));
    setWindowTitle(QStringLiteral("Form"));
    auto* outer = new QHBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("keyboardFrame"));
    outer->addWidget(frame);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* frameLayout = new QVBoxLayout(frame);
    auto* body = new QWidget(frame);
    body->setMinimumSize(320, 370);
    frameLayout->addWidget(body);
    auto* column = new QVBoxLayout(body);
    column->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_table = new QTableWidget(body);
    m_table->setObjectName(QStringLiteral("_keyboard_table_widget"));
    column->addWidget(m_table);
    auto* row = new QHBoxLayout();
    auto* addRemove = new QVBoxLayout();
    auto* pair = new QHBoxLayout();
    m_add = new QPushButton(body);
    m_add->setObjectName(QStringLiteral("_addKeyboardMapPushButton"));
    m_remove = new QPushButton(body);
    m_remove->setObjectName(QStringLiteral("_delKeyboardMapPushButton"));
    for (QPushButton* b : {m_add, m_remove}) {
        b->setFixedSize(26, 26);
        pair->addWidget(b);
    }
    addRemove->addLayout(pair);
    addRemove->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addLayout(addRemove);
    m_factory = new QPushButton(text("Factory\nsettings"), body);
    m_factory->setObjectName(QStringLiteral("_factoryKeyboardMapPushButton"));
    m_import = new QPushButton(text("Import"), body);
    m_import->setObjectName(QStringLiteral("_ImportKeyboardMapPushButton"));
    m_export = new QPushButton(text("Export"), body);
    m_export->setObjectName(QStringLiteral("_ExportKeyboardMapPushButton"));
    m_learn = new QPushButton(text("Keyboard\nLearn"), body);
    m_learn->setObjectName(QStringLiteral("_learnKeyboardMapPushButton"));
    m_factory->setMinimumHeight(23);
    m_learn->setMinimumHeight(23);
    row->addWidget(m_factory);
    row->addWidget(m_import);
    row->addWidget(m_export);
    row->addItem(new QSpacerItem(52, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row->addWidget(m_learn);
    column->addLayout(row);

    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Action")});
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    // Removing and learning act on the first selected item, which is unambiguous because at most
    // one cell can be selected.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A cell opens for editing on a double click or on a click when it is already selected; a
    // first click only selects it, which is what choosing a row for Remove or Learn needs.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    m_table->setStyleSheet(QStringLiteral(
        "QTableWidget {background:#1F1F1D; border: 2px solid #333333; color:white; font-weight: bold;"
        "alternate-background-color: qlineargradient(x1:0, y1:1, x2:1, y2:1, stop:0 #302C2D, stop:1 #101010);}"
        "QHeaderView::section {background:qlineargradient(x1:0,y1:1,x2:1, y2:1, stop:0 #1c1a1e, stop:1 #499eb5);"
        "color:white;}"
        "QScrollBar:vertical {border-image:url(:/sampler/scroll_bgnd.png); width:14px;}"
        "QScrollBar::handle {border-image:url(:/sampler/scroll_thumb.png);}"));
    m_add->setStyleSheet(QStringLiteral(
        "QPushButton {border-image:url(:/sampler/add_normal_settings.png);}"
        "QPushButton:hover {border-image:url(:/sampler/add_over_settings.png);}"
        "QPushButton:pressed {border-image:url(:/sampler/add_pressed_settings.png);}"));
    m_remove->setStyleSheet(QStringLiteral(
        "QPushButton {border-image:url(:/sampler/remove_normal_settings.png);}"
        "QPushButton:hover {border-image:url(:/sampler/remove_over_settings.png);}"
        "QPushButton:pressed {border-image:url(:/sampler/remove_pressed_settings.png);}"));
    for (QPushButton* b : {m_factory, m_import, m_export, m_learn})
        b->setStyleSheet(QLatin1String(kFramedButton));

    connect(m_add, &QPushButton::clicked, this, &settings_keyboard_control::on__addKeyboardMapPushButton_clicked);
    connect(m_remove, &QPushButton::clicked, this, &settings_keyboard_control::on__delKeyboardMapPushButton_clicked);
    connect(m_factory, &QPushButton::clicked, this,
            &settings_keyboard_control::on__factoryKeyboardMapPushButton_clicked);
    connect(m_import, &QPushButton::clicked, this,
            &settings_keyboard_control::on__ImportKeyboardMapPushButton_clicked);
    connect(m_export, &QPushButton::clicked, this,
            &settings_keyboard_control::on__ExportKeyboardMapPushButton_clicked);
    connect(m_learn, &QPushButton::clicked, this, &settings_keyboard_control::on__learnKeyboardMapPushButton_clicked);
}

// Rebuilds the whole table from the list. This drops the selection, so callers read the selected
// row before calling it and select a cell again afterwards where one is wanted.
void settings_keyboard_control::update_keyboard_table()
{
    // clear() removes the header texts along with the items, which is why they are set again
    // below.
    m_table->clear();
    const QList<KeyboardShorcut>& list = global_settings.keyboard_shortcuts;
    m_table->setRowCount(int(list.size()));
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Action")});
    for (int i = 0; i < list.size(); ++i) {
        // The key is shown in the platform's own notation; the map file uses the portable one, so
        // this text is for display only.
        auto* key = new QTableWidgetItem(list.at(i).key.toString(QKeySequence::NativeText));
        key->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(i, 0, key);
        // The action text is looked up by list index, so the list must already hold its final
        // order here.
        m_table->setItem(i, 1, new QTableWidgetItem(get_keyboard_action_string(i)));
    }
    m_table->setColumnWidth(0, 80);
    m_table->horizontalHeader()->setMinimumWidth(150);
    m_table->horizontalHeader()->setStretchLastSection(true);
}

void settings_keyboard_control::tell(const QString& message)
{
    QMessageBox box(this);
    box.setWindowTitle(tr("KELVRA"));
    box.setText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.setIconPixmap(QPixmap(QStringLiteral(":/closeDialog/res/warning_sign.png")));
    box.setStyleSheet(settings_styles::messageBox());
    box.exec();
}

// Picks the message by cause: unwritable means the list itself cannot be expressed as a map,
// otherwise the file could not be written.
void settings_keyboard_control::tellWriteFailed(const QString& path, bool unwritable)
{
    if (unwritable)
        tell(text("The keyboard shortcuts could not be written to %1: they hold text a keyboard map cannot "
                  "carry. The file keeps what it held.")
                 .arg(path));
    else
        tell(text("The keyboard shortcuts could not be written to %1. The file keeps what it held.").arg(path));
}

// ---- the page operations ---------------------------------------------------------------

void settings_keyboard_control::open_settings()
{
    // Cancel returns to this copy. m_snapshot starts out empty, so this or apply_settings() has to
    // run before cancel_settings().
    m_snapshot = global_settings.keyboard_shortcuts;
}

bool settings_keyboard_control::apply_settings()
{
    // Moves the Cancel point forward: a Cancel after an Apply goes back to the applied list, not
    // to the one the page was opened with.
    m_snapshot = global_settings.keyboard_shortcuts;
    bool unwritable = false;
    // The shortcuts hold for this session even when the file cannot take them.
    if (!save_keyboard_map(QString(), &unwritable))
        tellWriteFailed(get_keyboard_map_path(true), unwritable);
    // Sent after a failed write as well, because the list in memory is in force either way.
    emit global_settings.settings_changed(SETTINGS_KEYBOARD);
    return true;
}

// Restores the list in memory only; the map file needs no undoing, since the page's edits do not
// write it. An exported file stays as it is.
void settings_keyboard_control::cancel_settings()
{
    const QList<KeyboardShorcut> snapshot = m_snapshot;
    global_settings.update([&snapshot](app_settings_values& v) { v.keyboard_shortcuts = snapshot; });
    update_keyboard_table();
}

// ---- buttons ---------------------------------------------------------------------------

void settings_keyboard_control::on__addKeyboardMapPushButton_clicked()
{
    // The new entry is a default record at the end of the list, waiting for its key and action.
    global_settings.update([](app_settings_values& v) { v.keyboard_shortcuts.append(KeyboardShorcut()); });
    update_keyboard_table();
    if (m_table->rowCount() > 0) {
        // Selects the key cell of the new row, so a Learn pressed next fills this entry instead of
        // appending another. With 5 entries before, rowCount() is now 6 and the cell is (5, 0).
        m_table->setCurrentCell(m_table->rowCount() - 1, 0);
        m_table->scrollToBottom();
    }
}

void settings_keyboard_control::on__delKeyboardMapPushButton_clicked()
{
    // Read before the table is rebuilt, which would lose the selection. Without a selection the
    // list stays as it is.
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (!selected.isEmpty()) {
        const int row = selected.first()->row();
        global_settings.update([row](app_settings_values& v) {
            // The row comes from the table and the removal happens in the list, so the index is
            // checked against the list itself.
            if (row >= 0 && row < v.keyboard_shortcuts.size())
                v.keyboard_shortcuts.removeAt(row);
        });
    }
    update_keyboard_table();
}

void settings_keyboard_control::on__factoryKeyboardMapPushButton_clicked()
{
    QMessageBox box(QMessageBox::Question, QString(),
                    settings_styles::centred(tr("Are you sure you want to return to factory settings?")),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Enter falls on No, so the user's list is not discarded by a stray key press.
    box.setDefaultButton(QMessageBox::No);
    box.setStyleSheet(settings_styles::messageBox());
    if (box.exec() != QMessageBox::Yes)
        return;
    // addDefaultShortcuts() only adds what is lacking, so without this the user's own entries
    // would survive the reset. It puts each entry at the front, so the order is reversed: "S",
    // added last, ends up in row 0.
    global_settings.update([](app_settings_values& v) { v.keyboard_shortcuts.clear(); });
    addDefaultShortcuts();
    update_keyboard_table();
}

void settings_keyboard_control::on__ImportKeyboardMapPushButton_clicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import Keyboard Configuration File..."),
                                                      get_user_directory(), QLatin1String(kXmlFilter));
    // An empty path means the dialog was cancelled. It must not go further, because
    // load_keyboard_map() takes an empty path as the program's own keyboard map.
    if (path.isEmpty())
        return;
    // Loading appends, so clearing first makes an import replace the list rather than extend it.
    global_settings.update([](app_settings_values& v) { v.keyboard_shortcuts.clear(); });
    load_keyboard_map(path);
    update_keyboard_table();
}

void settings_keyboard_control::on__ExportKeyboardMapPushButton_clicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Keyboard Configuration File..."),
                                                      get_user_directory(), QLatin1String(kXmlFilter));
    // Stops a cancelled dialog here, since save_keyboard_map() would take the empty path as the
    // user's own map and overwrite it.
    if (path.isEmpty())
        return;
    bool unwritable = false;
    // Writes the list as it stands now, including changes not yet confirmed with Ok.
    if (!save_keyboard_map(path, &unwritable))
        tellWriteFailed(path, unwritable);
}

// ---- learning --------------------------------------------------------------------------

void settings_keyboard_control::on__learnKeyboardMapPushButton_clicked()
{
    // Both the button and the delegate lead here; a second request while one is pending changes
    // nothing.
    if (m_learning)
        return;
    m_learning = true;
    global_settings.setLearnMode(true);
    connect(&global_settings, &app_settings::control_learned, this, &settings_keyboard_control::receive_keyboard_learn,
            Qt::UniqueConnection);
    // Gets the window out of the way so that the control to learn can be used;
    // receive_keyboard_learn() brings it back.
    settings_manager::instance()->hide_settings_window(false);
}

// Ends the learning begun by the Learn button and stores the action. With a row selected it
// overwrites that entry's action, channel and value and leaves its key alone; with none it appends
// a new entry that has no key yet.
void settings_keyboard_control::receive_keyboard_learn(UIActionEnum action, int channel, control_value value)
{
    if (!m_learning)
        return;
    // Learning takes one control per request: the connection goes first, then the flag and the
    // global mode, so later controls do not change the list.
    disconnect(&global_settings, &app_settings::control_learned, this,
               &settings_keyboard_control::receive_keyboard_learn);
    m_learning = false;
    global_settings.setLearnMode(false);
    settings_manager::instance()->show_settings_window(false);
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (!selected.isEmpty()) {
        const int row = selected.first()->row();
        // Guards the indexing below, which has no check of its own, against a row the list does
        // not have.
        if (row < 0 || row >= global_settings.keyboard_shortcuts.size())
            return;
        global_settings.update([&](app_settings_values& v) {
            KeyboardShorcut& s = v.keyboard_shortcuts[row];
            s.action = action;
            s.channel = channel;
            s.value = value;
        });
        // Only the action cell has changed, so it is updated in place; a rebuild would drop the
        // selection.
        if (QTableWidgetItem* cell = m_table->item(row, 1))
            cell->setText(get_keyboard_action_string(row));
        return;
    }
    KeyboardShorcut learned;
    learned.action = action;
    learned.channel = channel;
    learned.value = value;
    global_settings.update([&learned](app_settings_values& v) { v.keyboard_shortcuts.append(learned); });
    update_keyboard_table();
    // Selects the action cell of the appended row. Learning again without choosing another row
    // therefore corrects this entry instead of adding one more.
    m_table->setCurrentCell(m_table->rowCount() - 1, 1);
}

} // namespace dj
