// The "Action options" of the mapping-mode editor: the category, the action from the catalogue,
// the deck and the first parameter of the selected command.

#include "settings/midi_mapping_widget.h"

#include "settings/mapping_actions.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTextDocumentFragment>

#include <algorithm>

namespace dj {

namespace {

// An action value outside 0 to UIActionCount - 1 yields category 0 instead of being used as an
// index into UIActions.
int categoryOf(UIActionEnum action)
{
    const int a = int(action);
    return a >= 0 && a < UIActionCount ? UIActions[size_t(a)].category : 0;
}

constexpr int kSampleCategory = 10;

} // namespace

void midi_mapping_widget::categoryChanged(int index)
{
    // A combo box reports index -1 when it loses its selection, and m_showing drops changes that
    // arrive while it is set, so neither edits the command.
    if (m_showing || index < 0)
        return;
    listActions(_ui->_categoryComboBox->itemData(index).toInt(), true);
}

// Rebuilds the list from the catalogue entries that match the command's category and control kind.
// With userChoice the highlighted entry is also applied to the command; without it only the
// widgets change.
void midi_mapping_widget::listActions(int category, bool userChoice)
{
    ConsoleAction* c = command();
    if (!c)
        return;
    // Re-choosing the present category keeps the action. Otherwise the first UIActions row of the
    // new category supplies it.
    if (userChoice && categoryOf(c->action) != category) {
        for (const UIActionRow& row : UIActions) {
            if (row.category != category)
                continue;
            // A command moved to the sampler starts on deck 1's first slot; one moved away from
            // it on deck 1.
            if (category == kSampleCategory)
                c->channel = 1001;
            else if (categoryOf(c->action) == kSampleCategory)
                c->channel = 1;
            // Assigned after the channel, because the test above still needs the old action's
            // category.
            c->action = row.value;
            break;
        }
    }
    repaintTable();

    QListWidget* list = _ui->_actionListWidget;
    const int kind = getMappingControlType(c->control);
    const int own = categoryOf(c->action);
    int exact = -1;
    int fitting = -1;
    {
        // Clearing and refilling would otherwise emit row changes that reach actionChanged and
        // alter the command.
        const QSignalBlocker block(list);
        list->clear();
        for (qsizetype j = 0; j < globalMappingActionList.size(); ++j) {
            const MappingAction& entry = globalMappingActionList.at(j);
            if (categoryOf(entry.action) != own || entry.controlType != kind)
                continue;
            auto* item = new QListWidgetItem(QTextDocumentFragment::fromHtml(entry.longText).toPlainText(), list);
            // The list is filtered, so its row numbers differ from catalogue positions; the item
            // carries the catalogue index for later lookups.
            item->setData(Qt::UserRole, int(j));
            const int at = list->count() - 1;
            if (mappingActionFits(entry, c->action, c->value.kind, kind)) {
                fitting = at;
                if (entry.actionValue.kind == c->value.kind)
                    exact = at;
            }
        }
        // An entry with the same value kind beats one that merely fits; failing both, the first
        // row is highlighted.
        int current = exact >= 0 ? exact : fitting;
        if (current < 0 && list->count() > 0)
            current = 0;
        list->setCurrentRow(current);
    }
    const int current = list->currentRow();
    if (current < 0)
        return;
    if (userChoice) {
        // The row change was blocked above, so the choice is applied by a direct call.
        actionChanged(current);
    } else {
        const QSignalBlocker block(_ui->_parameter1ComboBox);
        fillParameters(list->item(current)->data(Qt::UserRole).toInt());
    }
}

void midi_mapping_widget::actionChanged(int row)
{
    if (m_showing || row < 0)
        return;
    ConsoleAction* c = command();
    QListWidgetItem* item = _ui->_actionListWidget->item(row);
    if (!c || !item)
        return;
    const int at = item->data(Qt::UserRole).toInt();
    if (at < 0 || at >= globalMappingActionList.size())
        return;
    const MappingAction& e = globalMappingActionList.at(at);
    // When action and value kind already match, the stored number is kept, so fillParameters can
    // find it again in the value list.
    if (e.action != c->action || e.actionValue.kind != c->value.kind) {
        c->action = e.action;
        c->value = e.actionValue;
    }
    repaintTable();
    // The channel is adapted first because fillParameters compares its remainder by the multiplier
    // with the listed values.
    if (e.channelMultiplier >= 2)
        c->channel = getChannelWithMultipler(c->channel, e.channelMultiplier);
    {
        const QSignalBlocker block(_ui->_parameter1ComboBox);
        fillParameters(at);
    }
    // Stores the parameter now selected, which is the first one if nothing matched the command.
    if (!e.valueList.isEmpty())
        valueParameter1Changed(_ui->_parameter1ComboBox->currentIndex());
}

// Callers block the parameter box's signals, since refilling it changes its index several times.
void midi_mapping_widget::fillParameters(int at)
{
    const MappingAction& e = globalMappingActionList.at(at);
    _ui->_parameter2Label->hide();
    _ui->_parameter2ComboBox->hide();
    if (e.valueList.isEmpty()) {
        _ui->_extraParamGroupBox->hide();
        return;
    }
    _ui->_parameter1Label->setText(e.parameter1Text);
    _ui->_extraParamGroupBox->show();
    QComboBox* box = _ui->_parameter1ComboBox;
    box->clear();
    const ConsoleAction* c = command();
    int fits = -1;
    for (qsizetype i = 0; i < e.valueList.size(); ++i) {
        const StringValuePair& pair = e.valueList.at(i);
        box->addItem(pair.text, pair.value);
        if (!c)
            continue;
        // With a multiplier the parameter lives in the channel: for 1000, channel 2003 selects the
        // value 3. Otherwise it is the command's number.
        const bool fit = e.channelMultiplier >= 2 ? pair.value == double(c->channel % e.channelMultiplier)
                                                  : pair.value == c->value.number;
        if (fit)
            fits = int(i);
    }
    box->setCurrentIndex(fits >= 0 ? fits : 0);
}

// The pointer refers into globalMappingActionList, so it holds only while that list is unchanged.
const MappingAction* midi_mapping_widget::currentEntry() const
{
    const QListWidgetItem* item = _ui->_actionListWidget->currentItem();
    if (!item)
        return nullptr;
    const int at = item->data(Qt::UserRole).toInt();
    return at >= 0 && at < globalMappingActionList.size() ? &globalMappingActionList.at(at) : nullptr;
}

void midi_mapping_widget::valueParameter1Changed(int index)
{
    if (m_showing || index < 0)
        return;
    ConsoleAction* c = command();
    const MappingAction* e = currentEntry();
    if (!c || !e)
        return;
    const int m = e->channelMultiplier;
    const double chosen = _ui->_parameter1ComboBox->itemData(index).toDouble();
    if (m < 2) {
        c->value.number = chosen;
    } else {
        c->value.number = 0;
        // Replaces the remainder and keeps the deck part: with m 1000, channel 2001 and choice 3
        // give 3 + 2001 - 1 = 2003.
        c->channel = int(chosen) + c->channel - (c->channel % m);
    }
    repaintTable();
}

void midi_mapping_widget::deckChanged(int index)
{
    if (m_showing || index < 0)
        return;
    ConsoleAction* c = command();
    const MappingAction* e = currentEntry();
    if (!c || !e)
        return;
    const int deck = _ui->_deckComboBox->itemData(index).toInt();
    const int m = e->channelMultiplier;
    if (m < 2) {
        c->channel = deck;
    } else {
        const int old = c->channel;
        // Keeps the part below the deck, and a plain channel under 1000 has none. With m 1000,
        // moving channel 1004 to deck 2 gives 2004.
        const int rest = old >= 10000 ? old % 10000 : old >= 1000 ? old % 1000 : 0;
        // A deck value below 1 counts as deck 1 here, so the channel keeps a deck part.
        c->channel = m * std::max(deck, 1) + rest;
    }
    repaintTable();
}

} // namespace dj
