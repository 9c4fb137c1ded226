/*
 * Draws each cell of the command table directly from the working set, using the row as the
 * position in its action list and ignoring the model's own data. The free functions turn a command
 * into display text: the message text decodes the packed MIDI word, and the action text looks in
 * the catalogue before falling back to the help text. Painting picks an icon or one of these texts
 * by column, then draws the grid on top.
 */
#include "settings/MIDIMappingItemDelegate.h"

#include "settings/mapping_actions.h"

#include <QPainter>
#include <QStaticText>
#include <QTextOption>

namespace dj {

namespace {

// The MIDI channel a template speaks on, counted from 1.
int channelOf(const MidiMessageParser& m)
{
    // Channels are stored from 0 and a negative number means not set. The base wins over the fixed
    // channel, and the status byte's low four bits serve last: with neither set, pattern 0x93
    // gives 3 + 1 = 4.
    if (m.channel_base >= 0)
        return m.channel_base + 1;
    if (m.fixed_channel >= 0)
        return m.fixed_channel + 1;
    return int(m.pattern & 0xF) + 1;
}

} // namespace

QString mappingMessageText(const ConsoleControl& control)
{
    const ConsoleMessage* message = nullptr;
    if (!control.inputs.isEmpty())
        message = &control.inputs.first();
    else if (!control.outputs.isEmpty())
        message = &control.outputs.first();
    if (!message)
        return QString();
    // The lowest byte is the MIDI status and the next one the first data byte. With no channel set
    // apart, 0x2BB0 gives type 11, data 0x2B and the text "Chan 1 Control 2b".
    const quint32 word = message->message.pattern;
    const int nibble = int((word >> 4) & 0xF);
    const int data1 = int((word >> 8) & 0xFF);
    QString type;
    switch (nibble) {
    case 8:
    case 9: type = QStringLiteral(" Note"); break;
    case 10: type = QStringLiteral(" Aftertouch"); break;
    case 11: type = QStringLiteral(" Control"); break;
    case 12: type = QStringLiteral(" Program"); break;
    case 13: type = QStringLiteral(" Channel Pressure"); break;
    case 14: type = QStringLiteral(" PitchBend"); break;
    // Other status values show as a bare hex digit, so 15 appears as "f". The data byte at the end
    // is hexadecimal as well, without a prefix.
    default: type = QLatin1Char(' ') + QString::number(nibble, 16); break;
    }
    return QStringLiteral("Chan %1").arg(channelOf(message->message)) + type + QLatin1Char(' ')
        + QString::number(data1, 16);
}

QString mappingActionText(const ConsoleAction& command)
{
    const int kind = getMappingControlType(command.control);
    // The lookup needs the action, the value's kind and the control's kind together. A negative
    // position means no match, and an entry with an empty long text is treated the same way.
    const int at = findMappingAction(command.action, command.value.kind, kind);
    if (at >= 0 && !globalMappingActionList.at(at).longText.isEmpty())
        return globalMappingActionList.at(at).longText;
    return get_action_help(int(command.action));
}

MIDIMappingItemDelegate::MIDIMappingItemDelegate(MappingData* data, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_data(data)
{
    // The order is the control kind used as an index in paint(): 0 button, 1 slider, 2 wheel, 3
    // LED. The list must stay as long as m_icons, because the loop runs over the latter. An image
    // that fails to load stays null and is skipped when painting.
    const char* files[] = {":/midi/mapping/btn.png", ":/midi/mapping/slider.png", ":/midi/mapping/wheel.png",
                           ":/midi/mapping/led.png"};
    for (size_t i = 0; i < m_icons.size(); ++i)
        m_icons[i].load(QLatin1String(files[i]));
}

QWidget* MIDIMappingItemDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // With no editor to open, the view cannot change a cell in place.
    return nullptr;
}

bool MIDIMappingItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void MIDIMappingItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // The painter is not saved as a whole, so the pen is kept here and put back at the end.
    const QPen kept = painter->pen();
    const QPen grid(QColor(QStringLiteral("#698198")), 2);
    const QRect r = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, QColor(QStringLiteral("#777777")));

    // A row past the commands (the host keeps them in step) paints only its grid.
    if (m_data && index.row() >= 0 && index.row() < m_data->actions.size()) {
        const ConsoleAction command = m_data->actions.at(index.row());
        const int kind = getMappingControlType(command.control);
        if (index.column() == 0) {
            // at() throws outside 0 to 3, so the control kind has to stay within the icon list.
            const QImage& image = m_icons.at(size_t(kind));
            const QImage& button = m_icons.at(0);
            if (!image.isNull()) {
                // The button's size is used for every icon, which keeps the column even; an icon's
                // own size serves only if the button image is missing. In a cell from 0 to 99 the
                // middle is 49, so a 24 pixel button starts at x = 37.
                const int w = button.isNull() ? image.width() : button.width();
                const int h = button.isNull() ? image.height() : button.height();
                const int m = r.left() + (r.right() - r.left()) / 2;
                painter->drawImage(QRect(m - w / 2, r.top(), w + 1, h + 1), image);
            }
        } else if (index.column() >= 1 && index.column() <= 4) {
            QString text;
            Qt::Alignment align = Qt::AlignLeft;
            switch (index.column()) {
            case 1:
                text = mappingMessageText(command.control);
                align = Qt::AlignHCenter;
                break;
            case 2: {
                const int action = int(command.action);
                // An action number outside the table leaves the category blank instead of indexing
                // past its end.
                if (action >= 0 && action < UIActionCount)
                    text = get_category_name(UIActions[size_t(action)].category);
                align = Qt::AlignHCenter;
                break;
            }
            case 3:
                text = mappingChannelText(command.channel);
                align = Qt::AlignLeft | Qt::AlignVCenter;
                break;
            default:
                text = mappingActionText(command);
                break;
            }
            const QRect area = r.adjusted(10, 0, -10, 0);
            QStaticText laidOut(text);
            QTextOption options(align);
            options.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            laidOut.setTextOption(options);
            // A 200 pixel column gives a clip area of 180 and lines of 170. The lower limit of 1
            // keeps the width positive in columns of 30 pixels or less.
            laidOut.setTextWidth(std::max(1, r.width() - 30));
            laidOut.setTextFormat(Qt::AutoText);
            painter->setPen(Qt::white);
            painter->setClipRect(area);
            painter->drawStaticText(area.topLeft(), laidOut);
            // The clip has to go before the grid is drawn, as it ends 10 pixels short of the right
            // edge and would cut the lines off.
            painter->setClipping(false);
        }
    }
    painter->setPen(grid);
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->setPen(kept);
}

} // namespace dj
