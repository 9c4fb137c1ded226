/*
 * Runs the mapping-mode editor: a table of commands, an advanced panel for the selected one, and
 * learning from the device and the skin. It edits the MappingData given to startMapping() in
 * place; the table gets only headers and a row count, and its delegate is given the same data.
 * Selecting another row first saves the panel for the row being left, then reloads it. A device
 * message selects a matching command or appends one, and a skin control then sets the current
 * command's action. Code that changes the row count blocks the table's signals, so the selection
 * handler never runs halfway through a change.
 */
#include "settings/midi_mapping_widget.h"

#include "app/app_settings.h"
#include "settings/MIDIMappingItemDelegate.h"
#include "settings/mapping_actions.h"
#include "settings/mapping_editor_common.h"
#include "settings/midi_maping_output_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dj {

namespace {

// Looks the text up in the "MidiMappingUI" context; without a translation the text itself comes
// back.
QString translated(const char* text)
{
    return QCoreApplication::translate("MidiMappingUI", text);
}

// Gives each widget an object name, by which style rules and findChild() can address it. A null
// parent is for a page that a tab widget or scroll area takes over afterwards.
template <typename W>
W* make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// The first rule matches by object name, so the dark background depends on setupUi() naming the
// panel MidiMappingUI. These rules reach the child widgets too, except where a child has a sheet
// of its own that says otherwise, as the row delete button does.
QString panelStyle()
{
    return QStringLiteral(
               "QWidget#MidiMappingUI{background:#1F1F1D;}"
               "QGroupBox{border: 2px solid #333333;color:white;margin-top: 2ex;}"
               "QGroupBox::title{subcontrol-origin:margin;subcontrol-position:top center;padding: 0 3px;}"
               "QLabel{font-weight:bold;color:#E6E6E6;}"
               "QCheckBox{color:#E6E6E6;}"
               "QCheckBox::indicator:unchecked{image:url(:/sampler/checkbox_normal_settings.png);}"
               "QCheckBox::indicator:checked{image:url(:/sampler/checkbox_selected_settings.png);}"
               "QSlider::handle:horizontal{background:#82E8FF;width:8px;}"
               "QHeaderView::section{background:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1c1a1e, stop:1 "
               "#499eb5);color:white;font-weight:bold;}"
               "QTabBar::tab:selected{background:#499eb5;}"
               "QListWidget{background:#1F1F1D;color:white;selection-background-color:#777777;}"
               "QTableWidget{background:#1F1F1D;}"
               "QScrollBar:vertical{width:14px;border-image:url(:/sampler/scroll_bgnd.png);}"
               "QScrollBar:horizontal{height:14px;border-image:url(:/sampler/h_scroll_bgnd.png);}"
               "QScrollBar::handle{border-image:url(:/sampler/scroll_thumb.png);}")
        + mapping::buttonStyleSized(120, 23);
}

} // namespace

// Creates widgets and layouts but connects nothing, so the values set here run no slot of the
// panel.
void Ui_MidiMappingUI::setupUi(QWidget* panel)
{
    panel->setObjectName(QStringLiteral("MidiMappingUI"));
    panel->resize(568, 475);
    auto* top = new QVBoxLayout(panel);
    label = make<QLabel>(panel, "label");
    label->setAlignment(Qt::AlignCenter);
    top->addWidget(label);
    _midiCommandListTableWidget = make<QTableWidget>(panel, "_midiCommandListTableWidget");
    top->addWidget(_midiCommandListTableWidget, 1);

    _advancedGroupBox = make<QGroupBox>(panel, "_advancedGroupBox");
    auto* advancedLayout = new QVBoxLayout(_advancedGroupBox);
    tabWidget = make<QTabWidget>(_advancedGroupBox, "tabWidget");
    advancedLayout->addWidget(tabWidget);

    // "MIDI options"
    tab = make<QWidget>(nullptr, "tab");
    // The page has no parent until addTab() below hands it to the tab widget, which then owns it.
    auto* tabLayout = new QVBoxLayout(tab);
    _inputWidget = make<QWidget>(tab, "_inputWidget");
    auto* inputGrid = new QGridLayout(_inputWidget);
    inputGrid->setContentsMargins(0, 0, 0, 0);
    auto* typeLabel = make<QLabel>(_inputWidget, "_advencedTypeLabel");
    typeLabel->setText(translated("Type"));
    inputGrid->addWidget(typeLabel, 0, 0);
    auto* typeRow = new QHBoxLayout();
    _controlTypeComboBox = make<QComboBox>(_inputWidget, "_controlTypeComboBox");
    typeRow->addWidget(_controlTypeComboBox);
    _commandTypeComboBox = make<QComboBox>(_inputWidget, "_commandTypeComboBox");
    typeRow->addWidget(_commandTypeComboBox);
    _takeoverCheckBox = make<QCheckBox>(_inputWidget, "_takeoverCheckBox");
    typeRow->addWidget(_takeoverCheckBox);
    typeRow->addStretch();
    inputGrid->addLayout(typeRow, 0, 1);
    _advancedSizeLabel = make<QLabel>(_inputWidget, "_advancedSizeLabel");
    inputGrid->addWidget(_advancedSizeLabel, 1, 0);
    _advancedSizeLineEdit = make<QWidget>(_inputWidget, "_advancedSizeLineEdit");
    auto* speedRow = new QHBoxLayout(_advancedSizeLineEdit);
    speedRow->setContentsMargins(0, 0, 0, 0);
    _speedSlider = make<QSlider>(_advancedSizeLineEdit, "_speedSlider");
    _speedSlider->setOrientation(Qt::Horizontal);
    // The lower end of 3 keeps the slider from ever giving a speed of 0; its initial value is
    // raised to 3 by this call.
    _speedSlider->setRange(3, 2000);
    _speedSlider->setSingleStep(1);
    speedRow->addWidget(_speedSlider);
    _speedLabel = make<QLabel>(_advancedSizeLineEdit, "_speedLabel");
    _speedLabel->setMinimumWidth(20);
    _speedLabel->setText(QStringLiteral("2000"));
    speedRow->addWidget(_speedLabel);
    _learnPushButton = make<QPushButton>(_advancedSizeLineEdit, "_learnPushButton");
    speedRow->addWidget(_learnPushButton);
    inputGrid->addWidget(_advancedSizeLineEdit, 1, 1);
    auto* conditionsLabel = make<QLabel>(_inputWidget, "_advancedConditionsLabel");
    conditionsLabel->setText(translated("Conditions"));
    inputGrid->addWidget(conditionsLabel, 2, 0);
    auto* conditionsRow = new QHBoxLayout();
    // Holds the addresses of the four members, so that the loop can assign them: k = 0 creates
    // _condition1ComboBox and names it to match.
    QComboBox** boxes[] = {&_condition1ComboBox, &_condition2ComboBox, &_condition3ComboBox, &_condition4ComboBox};
    for (int k = 0; k < 4; ++k) {
        *boxes[k] = new QComboBox(_inputWidget);
        (*boxes[k])->setObjectName(QStringLiteral("_condition%1ComboBox").arg(k + 1));
        conditionsRow->addWidget(*boxes[k]);
    }
    inputGrid->addLayout(conditionsRow, 2, 1);
    tabLayout->addWidget(_inputWidget);
    auto* ledRow = new QHBoxLayout();
    _ledOutputCheckBox = make<QCheckBox>(tab, "_ledOutputCheckBox");
    _ledOutputCheckBox->setChecked(true);
    ledRow->addWidget(_ledOutputCheckBox);
    _outputCreatePushButton = make<QPushButton>(tab, "_outputCreatePushButton");
    ledRow->addWidget(_outputCreatePushButton);
    ledRow->addStretch();
    tabLayout->addLayout(ledRow);
    auto* messageRow = new QHBoxLayout();
    auto* messageLabel = make<QLabel>(tab, "_advancedMessageLabel");
    messageLabel->setText(translated("Message"));
    messageRow->addWidget(messageLabel, 0, Qt::AlignTop);
    _outputMessageScrollArea = make<QScrollArea>(tab, "_outputMessageScrollArea");
    _outputMessageScrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget() below takes ownership. Its layout has to be set
    // before that call, or the contents may not show.
    _outputListScrollAreaWidgetContents = make<QWidget>(nullptr, "_outputListScrollAreaWidgetContents");
    _outputListScrollAreaVerticalLayout = new QVBoxLayout(_outputListScrollAreaWidgetContents);
    _outputListScrollAreaVerticalLayout->setObjectName(QStringLiteral("_outputListScrollAreaVerticalLayout"));
    // The stretch takes up the free height and so keeps the message rows together at the top; a
    // row must be inserted before it to stay there.
    _outputListScrollAreaVerticalLayout->addStretch();
    _outputMessageScrollArea->setWidget(_outputListScrollAreaWidgetContents);
    messageRow->addWidget(_outputMessageScrollArea, 1);
    tabLayout->addLayout(messageRow, 1);
    tabWidget->addTab(tab, QString());

    // "Action options"
    tab_2 = make<QWidget>(nullptr, "tab_2");
    auto* tab2Layout = new QVBoxLayout(tab_2);
    auto* deckRow = new QHBoxLayout();
    auto* label_2 = make<QLabel>(tab_2, "label_2");
    label_2->setText(translated("Deck"));
    deckRow->addWidget(label_2);
    _deckComboBox = make<QComboBox>(tab_2, "_deckComboBox");
    // These entries last only until the widget's constructor replaces them with ones that carry a
    // channel number as data.
    _deckComboBox->addItems({translated("Active"), translated("Default"), QStringLiteral("1"), QStringLiteral("2")});
    deckRow->addWidget(_deckComboBox, 1);
    tab2Layout->addLayout(deckRow);
    auto* categoryRow = new QHBoxLayout();
    auto* label_3 = make<QLabel>(tab_2, "label_3");
    label_3->setText(translated("Category"));
    categoryRow->addWidget(label_3);
    _categoryComboBox = make<QComboBox>(tab_2, "_categoryComboBox");
    categoryRow->addWidget(_categoryComboBox, 1);
    tab2Layout->addLayout(categoryRow);
    auto* listRow = new QHBoxLayout();
    _actionListWidget = make<QListWidget>(tab_2, "_actionListWidget");
    _actionListWidget->addItem(QStringLiteral("tesst"));
    listRow->addWidget(_actionListWidget, 1);
    _extraParamGroupBox = make<QGroupBox>(tab_2, "_extraParamGroupBox");
    auto* paramLayout = new QGridLayout(_extraParamGroupBox);
    _parameter1Label = make<QLabel>(_extraParamGroupBox, "_parameter1Label");
    paramLayout->addWidget(_parameter1Label, 0, 0);
    _parameter1ComboBox = make<QComboBox>(_extraParamGroupBox, "_parameter1ComboBox");
    paramLayout->addWidget(_parameter1ComboBox, 0, 1);
    _parameter2Label = make<QLabel>(_extraParamGroupBox, "_parameter2Label");
    paramLayout->addWidget(_parameter2Label, 1, 0);
    _parameter2ComboBox = make<QComboBox>(_extraParamGroupBox, "_parameter2ComboBox");
    paramLayout->addWidget(_parameter2ComboBox, 1, 1);
    listRow->addWidget(_extraParamGroupBox);
    tab2Layout->addLayout(listRow, 1);
    tabWidget->addTab(tab_2, QString());
    // Selects "Action options", which is possible only once both pages are added.
    tabWidget->setCurrentIndex(1);
    top->addWidget(_advancedGroupBox, 1);

    auto* buttons = new QHBoxLayout();
    _toggleSimpleAdvancedPushButton = make<QPushButton>(panel, "_toggleSimpleAdvancedPushButton");
    buttons->addWidget(_toggleSimpleAdvancedPushButton);
    _createOutputPushButton = make<QPushButton>(panel, "_createOutputPushButton");
    buttons->addWidget(_createOutputPushButton);
    buttons->addStretch();
    _okPushButton = make<QPushButton>(panel, "_okPushButton");
    buttons->addWidget(_okPushButton);
    _cancelPushButton = make<QPushButton>(panel, "_cancelPushButton");
    buttons->addWidget(_cancelPushButton);
    top->addLayout(buttons);
    // Has to come last: it writes to the widgets created above, and naming a tab by index has no
    // effect before that tab exists.
    retranslateUi(panel);
}

// Sets the texts that depend on the language. The boxes it refills fall back to their first entry
// and emit their change signals, which reach no slot during setupUi() because nothing is connected
// yet.
void Ui_MidiMappingUI::retranslateUi(QWidget* panel)
{
    panel->setWindowTitle(translated("Form"));
    label->setText(translated("MIDI Mapping"));
    _advancedGroupBox->setTitle(translated("Advanced"));
    tabWidget->setTabText(0, translated("MIDI options"));
    tabWidget->setTabText(1, translated("Action options"));
    _controlTypeComboBox->clear();
    _controlTypeComboBox->addItems({translated("Button"), translated("Fader"), translated("Encoder")});
    _takeoverCheckBox->setText(translated("Software takeover"));
    _advancedSizeLabel->setText(translated("Speed"));
    _learnPushButton->setText(translated("Learn"));
    // All four boxes get the same order: index 0 is "-", index 1 is "Negative", and number n is at
    // index n + 1, so "3" is at index 4.
    for (QComboBox* box : {_condition1ComboBox, _condition2ComboBox, _condition3ComboBox, _condition4ComboBox}) {
        box->clear();
        box->addItem(QStringLiteral("-"));
        box->addItem(translated("Negative"));
        for (int n = 1; n <= 8; ++n)
            box->addItem(QString::number(n));
    }
    _ledOutputCheckBox->setText(translated("LED display"));
    _outputCreatePushButton->setText(translated("Create"));
    _extraParamGroupBox->setTitle(translated("Extra parameters"));
    _parameter1Label->setText(translated("Parameter 1"));
    _parameter2Label->setText(translated("Parameter 2"));
    _toggleSimpleAdvancedPushButton->setText(translated("Simple"));
    _createOutputPushButton->setText(translated("Create output only"));
    _okPushButton->setText(translated("Ok"));
    _cancelPushButton->setText(translated("Cancel"));
}

// ---- detection and counting

bool detectMIDICoontrolType(int value, InputConsoleMessage& message)
{
    // Guesses the kind of control from one value. A toggle stays a toggle as long as it sends only
    // 0 and 127; the first value in between makes it an interval, and from then on this branch is
    // skipped. The result tells the caller whether the message was altered.
    if (value != 0 && value != 127 && message.type == MESSAGE_toggle) {
        message.type = MESSAGE_interval;
        // These values are read as encoder steps: 1 and 63 are the ends of the increment range set
        // here, and 64 is one end of the decrement range. Any other value, such as 40, is read as
        // a fader position from 0 to 127.
        if (value == 1 || value == 63 || value == 64) {
            message.incremental = true;
            message.decrement_from = 0x7F;
            message.decrement_to = 0x40;
            message.increment_from = 0x01;
            message.increment_to = 0x3F;
            message.steps_per_turn = 128;
        } else {
            message.min = 0;
            message.max = 127;
        }
        return true;
    }
    // Corrects a wrong guess. A fader first seen at 64 was taken for an encoder, but 0 lies in
    // neither step range (1 to 63 up, 127 down to 64), so a 0 turns it into a fader from 0 to 127.
    if (message.incremental && value == 0) {
        message.type = MESSAGE_interval;
        message.min = 0;
        message.max = 127;
        message.incremental = false;
        return true;
    }
    return false;
}

// Adds the steps of one encoder message to the running count and returns false, with the count
// unchanged, for a value outside both ranges. The increment range is tested first and wins if the
// two overlap.
bool countEncoderStep(int value, const InputConsoleMessage& input, int& steps)
{
    // A range may run downwards, as the decrement range 0x7F to 0x40 does, so its ends are put in
    // order before the test.
    const auto inside = [value](int from, int to) { return value >= std::min(from, to) && value <= std::max(from, to); };
    if (inside(input.increment_from, input.increment_to)) {
        // The distance from the start of the range is the speed, and the start itself counts as
        // one step: with a range from 1, value 3 gives |3 - 1| + 1 = 3 steps.
        steps += std::abs(value - int(input.increment_from)) + 1;
        return true;
    }
    if (inside(input.decrement_from, input.decrement_to)) {
        // With a range from 127, value 127 takes off one step and 126 takes off two.
        steps -= std::abs(value - int(input.decrement_from)) + 1;
        return true;
    }
    return false;
}

// ---- the panel

midi_mapping_widget::midi_mapping_widget(QWidget* parent)
    : QWidget(parent)
    , _ui(new Ui_MidiMappingUI)
{
    // Names this widget MidiMappingUI as well, which the background rule in the style sheet needs.
    _ui->setupUi(this);
    setStyleSheet(panelStyle());
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the rule for the panel would show nothing.
    setAttribute(Qt::WA_StyledBackground);

    // Refilled before deckChanged is connected, so no slot runs. Each entry carries its channel
    // number as data, because the index is one higher: channel -1 is at index 0 and channel 2 at
    // index 3.
    _ui->_deckComboBox->clear();
    for (int channel : {-1, 0, 1, 2})
        _ui->_deckComboBox->addItem(getChannelName(channel), channel);

    connect(_ui->_toggleSimpleAdvancedPushButton, &QPushButton::clicked, this,
            &midi_mapping_widget::receivedToggleSimpleAdvancedMode);
    connect(_ui->_createOutputPushButton, &QPushButton::clicked, this,
            &midi_mapping_widget::receivedCreateOutputOnlyCommand);
    connect(_ui->_outputCreatePushButton, &QPushButton::clicked, this, &midi_mapping_widget::receivedCreateOutput);
    connect(_ui->_controlTypeComboBox, &QComboBox::currentIndexChanged, this,
            &midi_mapping_widget::receivedInputTypeChanged);
    connect(_ui->_commandTypeComboBox, &QComboBox::currentIndexChanged, this,
            &midi_mapping_widget::receivedCommandTypeChanged);
    connect(_ui->_takeoverCheckBox, &QCheckBox::stateChanged, this, &midi_mapping_widget::receivedToggleTakeover);
    connect(_ui->_ledOutputCheckBox, &QCheckBox::stateChanged, this, &midi_mapping_widget::receivedToggleLEDOutput);
    connect(_ui->_okPushButton, &QPushButton::clicked, this, &midi_mapping_widget::receivedOkCliked);
    connect(_ui->_cancelPushButton, &QPushButton::clicked, this, &midi_mapping_widget::receivedCancelCliked);
    connect(_ui->_learnPushButton, &QPushButton::clicked, this, &midi_mapping_widget::receivedLearnCliked);
    connect(_ui->_condition1ComboBox, &QComboBox::currentIndexChanged, this,
            &midi_mapping_widget::receivedCondition1Changed);
    connect(_ui->_condition2ComboBox, &QComboBox::currentIndexChanged, this,
            &midi_mapping_widget::receivedCondition2Changed);
    connect(_ui->_condition3ComboBox, &QComboBox::currentIndexChanged, this,
            &midi_mapping_widget::receivedCondition3Changed);
    connect(_ui->_condition4ComboBox, &QComboBox::currentIndexChanged, this,
            &midi_mapping_widget::receivedCondition4Changed);
    connect(_ui->_speedSlider, &QSlider::valueChanged, this, &midi_mapping_widget::receivedSpeedSlierValueChanged);
    connect(_ui->_categoryComboBox, &QComboBox::currentIndexChanged, this, &midi_mapping_widget::categoryChanged);
    connect(_ui->_deckComboBox, &QComboBox::currentIndexChanged, this, &midi_mapping_widget::deckChanged);
    connect(_ui->_actionListWidget, &QListWidget::currentRowChanged, this, &midi_mapping_widget::actionChanged);
    connect(_ui->_parameter1ComboBox, &QComboBox::currentIndexChanged, this,
            &midi_mapping_widget::valueParameter1Changed);
    connect(_ui->_midiCommandListTableWidget, &QTableWidget::currentCellChanged, this,
            &midi_mapping_widget::commandTableCellActivated);
    connect(_ui->_midiCommandListTableWidget, &QTableWidget::cellEntered, this,
            &midi_mapping_widget::commandTableCellEntered);

    {
        // categoryChanged is already connected, and the first entry added would select itself and
        // call it before startMapping() has given any data.
        const QSignalBlocker block(_ui->_categoryComboBox);
        for (const UIActionCategoryRow& row : UIActionCategories)
            _ui->_categoryComboBox->addItem(QLatin1String(row.name), row.value);
    }
    // Without mouse tracking the table emits cellEntered only while a mouse button is held, and
    // the delete button would not follow the pointer.
    _ui->_midiCommandListTableWidget->setMouseTracking(true);
    // The panel opens in simple mode. Group box, output button and button text must agree here,
    // since receivedToggleSimpleAdvancedMode() tells the mode from the group box alone.
    _ui->_inputWidget->hide();
    _ui->_advancedGroupBox->hide();
    _ui->_createOutputPushButton->hide();
    _ui->_toggleSimpleAdvancedPushButton->setText(translated("Advanced"));

    QTableWidget* table = _ui->_midiCommandListTableWidget;
    table->horizontalHeader()->setHighlightSections(false);
    table->setColumnCount(5);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->setShowGrid(false);

    // A queued signal stores copies of its arguments until the event loop delivers them, and this
    // goes through the meta-type system, so console_id is registered before the connection is
    // made.
    qRegisterMetaType<console_id>("console_id");
    connect(&global_settings, &app_settings::midi_control_learned, this, &midi_mapping_widget::receive_midi_control_learn,
            Qt::QueuedConnection);
    connect(&global_settings, &app_settings::control_learned, this, &midi_mapping_widget::receive_control_learn);

    // A child of the table itself and in no layout: commandTableCellEntered() places it by hand
    // over the row under the pointer.
    _deleteRowButton = new QPushButton(table);
    _deleteRowButton->setObjectName(QStringLiteral("_deleteRowButton"));
    _deleteRowButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _deleteRowButton->setMinimumSize(28, 28);
    _deleteRowButton->setMaximumSize(28, 28);
    _deleteRowButton->setStyleSheet(QStringLiteral("QPushButton { width: 23; height:23;}"));
    _deleteRowButton->setText(QStringLiteral("X"));
    connect(_deleteRowButton, &QPushButton::clicked, this, &midi_mapping_widget::receiveDeleteRowClicked);
    _deleteRowButton->hide();

    _ui->_extraParamGroupBox->hide();
    _ui->_parameter2Label->hide();
    _ui->_parameter2ComboBox->hide();
}

midi_mapping_widget::~midi_mapping_widget()
{
    // Runs while _ui still exists. Deleting _ui frees only the struct of pointers; the widgets
    // belong to the panel and are destroyed after this body by the QWidget base.
    clearAdvancedOutputList();
    delete _ui;
}

void midi_mapping_widget::startMapping(MappingData* data)
{
    // Only the pointer is kept and edits go straight into the caller's data, so that data has to
    // live as long as the panel works on it.
    _mappingData = data;
    // The view does not own its delegate, so each start would leave the previous one behind until
    // the table dies. The old one is removed only if it is the table's child, and with
    // deleteLater(), so that calls still running in it can finish.
    auto* old = _ui->_midiCommandListTableWidget->itemDelegate();
    _ui->_midiCommandListTableWidget->setItemDelegate(
        new MIDIMappingItemDelegate(data, _ui->_midiCommandListTableWidget));
    if (old && old->parent() == _ui->_midiCommandListTableWidget)
        old->deleteLater();
    updateMIDITable();
    // updateMIDITable() clears the current cell, so selecting the first one here counts as a
    // change and loads the advanced panel through commandTableCellActivated().
    if (_ui->_midiCommandListTableWidget->rowCount() > 0)
        _ui->_midiCommandListTableWidget->setCurrentCell(0, 0);
}

// Resizes the table to the list of actions, or to no rows without data. The cells get no items.
// clear() also drops the header labels, which is why they are set again.
void midi_mapping_widget::updateMIDITable()
{
    QTableWidget* table = _ui->_midiCommandListTableWidget;
    const QSignalBlocker block(table);
    table->clear();
    table->setRowCount(_mappingData ? int(_mappingData->actions.size()) : 0);
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({translated("Type"), translated("Control"), translated("Category"), translated("Deck"), translated("Action")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 62);
    table->setColumnWidth(1, 250);
    table->setColumnWidth(4, 500);
    // CurrentChanged makes a cell open its editor as soon as it becomes the current one; the
    // constructor's triggers leave that out.
    table->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                           | QAbstractItemView::SelectedClicked);
}

void midi_mapping_widget::repaintTable()
{
    // Redraws the visible cells after a change to the data, since no item exists that could tell
    // the view about it. The row count is not touched.
    _ui->_midiCommandListTableWidget->viewport()->update();
}

// Gives the selected row only if an action exists for it, else -1. The check against the list
// matters because the list and the table's row count change in separate steps.
int midi_mapping_widget::currentCommand() const
{
    if (!_mappingData)
        return -1;
    const int row = _ui->_midiCommandListTableWidget->currentRow();
    return row >= 0 && row < _mappingData->actions.size() ? row : -1;
}

// The pointer leads into the actions list, so it must not be kept across an append or a removal,
// which may move the elements.
ConsoleAction* midi_mapping_widget::command()
{
    const int row = currentCommand();
    return row < 0 ? nullptr : &_mappingData->actions[row];
}

void midi_mapping_widget::commandTableCellActivated(int currentRow, int currentColumn, int previousRow, int)
{
    if (!_mappingData)
        return;
    // The table's current row has already moved on when this signal arrives, so the row to save is
    // passed on explicitly. Saving has to come before updateAdvancedEditor(), which turns the
    // panel to the new command.
    if (previousRow >= 0)
        saveAdvancedOutputList(previousRow);
    if (currentRow >= 0)
        updateAdvancedEditor();
    _deleteRowButton->hide();
    // Puts the delete button on the newly selected row, also when the keyboard made the selection
    // and no mouse movement would place it.
    commandTableCellEntered(currentRow, currentColumn);
}

void midi_mapping_widget::commandTableCellEntered(int row, int)
{
    QTableWidget* table = _ui->_midiCommandListTableWidget;
    // The position is negative when the row's top edge is scrolled out of view; the button is then
    // hidden instead of covering the header.
    const int top = row < 0 ? -1 : table->rowViewportPosition(row);
    if (top < 0 || !_mappingData || row >= _mappingData->actions.size()) {
        _deleteRowButton->hide();
        return;
    }
    m_deleteRow = row;
    // The row position counts from the viewport but the button is placed in the table, hence the
    // header height. At 28 pixels wide it ends 17 pixels before the table's right edge, clear of
    // the 14 pixel scroll bar.
    _deleteRowButton->move(table->width() - 45, top + table->horizontalHeader()->height() + 2);
    _deleteRowButton->show();
}

void midi_mapping_widget::receiveDeleteRowClicked()
{
    // m_deleteRow can lie past the end: after the last of three commands is removed it still is 2,
    // while only 0 and 1 remain.
    if (!_mappingData || m_deleteRow < 0 || m_deleteRow >= _mappingData->actions.size())
        return;
    // Saved before the removal, while the row numbers still fit. Afterwards every command below
    // the removed one moves up, and the panel's contents could land in the wrong command.
    const int current = currentCommand();
    if (current >= 0)
        saveAdvancedOutputList(current);
    _mappingData->actions.removeAt(m_deleteRow);
    QTableWidget* table = _ui->_midiCommandListTableWidget;
    {
        // Shrinking the table can move the current row. Blocked signals keep
        // commandTableCellActivated() from saving the panel into a list that has already shifted;
        // the panel is reloaded explicitly below.
        const QSignalBlocker block(table);
        table->setRowCount(int(_mappingData->actions.size()));
    }
    repaintTable();
    updateAdvancedEditor();
    // The button stays at its row: the next click removes the command now there.
    if (_mappingData->actions.isEmpty())
        _deleteRowButton->hide();
}

void midi_mapping_widget::receivedToggleSimpleAdvancedMode()
{
    // isHidden() reports whether the box itself was hidden, so the test also holds while the whole
    // panel is not on screen, where isVisible() would be false in both modes.
    if (!_ui->_advancedGroupBox->isHidden()) {
        _ui->_advancedGroupBox->hide();
        _ui->_createOutputPushButton->hide();
        _ui->_toggleSimpleAdvancedPushButton->setText(translated("Advanced"));
    } else {
        _ui->_advancedGroupBox->show();
        _ui->_createOutputPushButton->show();
        _ui->_toggleSimpleAdvancedPushButton->setText(translated("Simple"));
    }
}

void midi_mapping_widget::receivedOkCliked()
{
    // The panel is otherwise saved only when the selection changes or a row is deleted, so the
    // command still open has to be saved before the receiver of the signal uses the data.
    const int current = currentCommand();
    if (current >= 0)
        saveAdvancedOutputList(current);
    emit mappingFinished(true);
}

void midi_mapping_widget::receivedCancelCliked()
{
    // Nothing is undone here: learned and deleted commands have already changed the data, so the
    // receiver must not take false to mean that the data is as it was.
    emit mappingFinished(false);
}

// ---- learning

void midi_mapping_widget::appendCommand(const ConsoleControl& control)
{
    // Needs _mappingData to be set. The new command starts with the action, channel and value of
    // the last one in the list, which need not be the selected one.
    ConsoleAction made;
    made.control = control;
    if (!_mappingData->actions.isEmpty()) {
        // This reference is valid only until the append below, which may move the list; the values
        // are copied out first.
        const ConsoleAction& before = _mappingData->actions.last();
        made.action = before.action;
        made.channel = before.channel;
        made.value = before.value;
    }
    _mappingData->actions.append(made);
    QTableWidget* table = _ui->_midiCommandListTableWidget;
    {
        const QSignalBlocker block(table);
        table->setRowCount(int(_mappingData->actions.size()));
    }
    // Signals are on again here, so this selection saves the command being left and loads the new
    // one. With three commands before, the table now has four rows and row 3 becomes current.
    table->setCurrentCell(table->rowCount() - 1, 0);
}

void midi_mapping_widget::receive_midi_control_learn(console_id id, qint32 message)
{
    // The signal comes from the shared settings object, so messages of other devices arrive here
    // too and are dropped.
    if (!_mappingData || !(id == _mappingData->device))
        return;
    // Status is in bits 0 to 7, the first data byte in bits 8 to 15 and the value in bits 16 to
    // 23: 0x7F3C90 gives value 0x7F, which is 127.
    const int value = int((quint32(message) >> 16) & 0xFF);
    // While an encoder is being measured, messages only count steps. Those whose low 16 bits
    // (status and first data byte) differ from the learned control are ignored, so touching
    // another control neither disturbs the count nor selects a row.
    if (_encoderLearning) {
        const int row = currentCommand();
        if (row < 0 || (quint32(message) & 0xFFFF) != _learnedControl)
            return;
        const ConsoleControl& c = _mappingData->actions.at(row).control;
        if (!c.inputs.isEmpty())
            countEncoderStep(value, c.inputs.first(), _encoderSteps);
        return;
    }
    // A control that is already mapped is selected instead of being added twice. Only a command's
    // first input is compared, and the first match in list order wins.
    for (qsizetype i = 0; i < _mappingData->actions.size(); ++i) {
        ConsoleControl& c = _mappingData->actions[i].control;
        if (c.inputs.isEmpty() || c.inputs.first().message.match(quint32(message), -1) == -1)
            continue;
        _ui->_midiCommandListTableWidget->setCurrentCell(int(i), 0);
        // Every further message can refine the guess: a control learned as a toggle from 127
        // becomes a fader when it sends 40.
        const bool changed = detectMIDICoontrolType(value, c.inputs.first());
        syncInput(int(i));
        // The selection above loaded the panel before the type changed, or loaded nothing if the
        // row was already current, so it is refreshed here.
        if (changed) {
            repaintTable();
            updateAdvancedEditor();
        }
        return;
    }
    // No command matched, so a new control is made and named after its message text. It is stored
    // twice, in the controls under that name and as a copy inside the new command; syncInput()
    // later brings the first up to date with the second.
    InputConsoleMessage in;
    in.message = MidiMessageParser(midi_endian_reverse(quint32(message)) & 0xFFFFFFu);
    detectMIDICoontrolType(value, in);
    ConsoleControl control;
    control.name = in.message.text;
    control.inputs.append(in);
    _mappingData->controls.insert(control.name, control);
    appendCommand(control);
}

void midi_mapping_widget::receive_control_learn(UIActionEnum action, int channel, control_value value)
{
    // Without a selected command there is nothing to give the action to, and the skin control is
    // ignored.
    ConsoleAction* c = command();
    if (!c)
        return;
    // The kind of physical control decides which actions fit. An action that does not fit it is
    // reported to the user and the command keeps what it had.
    const int kind = getMappingControlType(c->control);
    if (findMappingAction(action, value.kind, kind) < 0) {
        const QString text = translated("Action \"%1\" can not be mapped on \"%2\" controls.")
                                 .arg(get_action_help(int(action)), QLatin1String(MappingControlTypes[size_t(kind)].name));
        mapping::showBox(this, QMessageBox::Critical, translated("Mapping error"), text);
        return;
    }
    // Action, channel and value are replaced together, as the three belong to one learned skin
    // control.
    c->action = action;
    c->channel = channel;
    c->value = value;
    repaintTable();
    updateAdvancedEditor();
}

// Copies the first input of the command at this row to the control of the same name in the
// mapping, so that a newly detected type is in both. The row must be valid; a missing name or an
// empty input list leaves the mapping as it is.
void midi_mapping_widget::syncInput(int row)
{
    const ConsoleControl& c = _mappingData->actions.at(row).control;
    if (c.inputs.isEmpty())
        return;
    auto found = _mappingData->controls.find(c.name);
    if (found != _mappingData->controls.end() && !found->inputs.isEmpty())
        found->inputs[0] = c.inputs.first();
}

} // namespace dj
