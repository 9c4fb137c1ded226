/*
 * Converts between a map entry and its one-line text. Writing appends the parts in a fixed order
 * and leaves out unset ones; reading searches for each key separately, first fills in a default
 * and then overwrites it with what was found. An unresolved name only lowers the result flag, so
 * reading goes on to the end.
 */
#include "midi/action_string.h"

namespace dj {

namespace {

// The text after `key` up to the first blank at or after it, without double quotes; null when
// the key does not occur.
QString extract(const QString& text, const QString& key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype start = at + key.size();
    qsizetype end = text.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = text.size();
    QString part = text.mid(start, end - start);
    part.remove(QLatin1Char('"'));
    // Null means that the key is missing, so a key with nothing behind it must give an empty,
    // non-null text.
    if (part.isNull())
        part = QLatin1String("");
    return part;
}

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

QString get_string_from_midi_action(const ConsoleAction& entry)
{
    QString keyword = get_action_keyword(int(entry.action));
    if (keyword.isEmpty())
        keyword = QStringLiteral("nothing");
    QString s = QStringLiteral("chann=") + get_channel_name(entry.channel);
    s += QStringLiteral("  action=") + keyword;
    s += QStringLiteral(" value=") + quoted(get_string_value_by_value(entry.value));
    // A negative entry means none, while 0 is a real value and is written. Entry 0 becomes
    // condition1.
    for (int k = 0; k < 4; ++k) {
        if (entry.conditions[size_t(k)] >= 0)
            s += QStringLiteral(" condition%1=").arg(k + 1) + quoted(QString::number(entry.conditions[size_t(k)]));
    }
    if (entry.takeover)
        s += QStringLiteral(" takeover=") + quoted(QStringLiteral("1"));
    return s;
}

bool get_midi_action_from_string(QString text, UIActionEnum& action, UIChannelIdEnum& channel, control_value& value,
                                 int* conditions, bool& takeover)
{
    bool ok = true;

    action = UI_nothing;
    const QString actionName = extract(text, QStringLiteral("action="));
    if (!actionName.isNull()) {
        action = get_action_id_by_name(actionName);
        // The lookup's fallback is also a legal action, so it counts as a failure only if the text
        // did not ask for it by name. The channel below is handled alike.
        if (action == UI_nothing && !actionName.contains(QLatin1String("nothing")))
            ok = false;
    }

    channel = CHANNEL_default;
    const QString channelName = extract(text, QStringLiteral("chann="));
    if (!channelName.isNull()) {
        channel = get_channel_id_by_name(channelName);
        if (channel == CHANNEL_default && !channelName.contains(QLatin1String("default")))
            ok = false;
    }

    const qsizetype valueAt = text.indexOf(QLatin1String("value="));
    if (valueAt >= 0) {
        const qsizetype start = valueAt + 6;
        // A value may hold one blank, before the word "temporary". For value="cut temporary"
        // condition1="1" the end is therefore sought from that word on, which gives "cut
        // temporary" instead of "cut".
        const qsizetype temporaryAt = text.indexOf(QLatin1String("temporary"));
        qsizetype end = temporaryAt > 0 ? text.indexOf(QLatin1Char(' '), temporaryAt)
                                        : text.indexOf(QLatin1Char(' '), start);
        if (end < 0 || end < start)
            end = text.size();
        QString valueText = text.mid(start, end - start);
        valueText.remove(QLatin1Char('"'));
        value = get_value_by_string_value(valueText);
    }

    int entries[4] = {-1, -1, -1, -1};
    // When the mask key occurs, the numbered keys are not read, even if the mask is no number.
    const QString mask = extract(text, QStringLiteral("conditions="));
    if (!mask.isNull()) {
        bool read = false;
        const quint32 bits = mask.toUInt(&read, 16);
        if (read) {
            // The low four bits choose the entries and the top bit the value they all get: 5 sets
            // entries 0 and 2 to 1, 80000005 sets the same two to 0.
            for (int k = 0; k < 4; ++k)
                if (bits & (1u << k))
                    entries[k] = (bits & 0x80000000u) ? 0 : 1;
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            const QString part = extract(text, QStringLiteral("condition%1=").arg(k + 1));
            if (part.isNull())
                continue;
            bool read = false;
            const int n = part.toInt(&read, 10);
            if (read)
                entries[k] = n;
        }
    }
    // The caller may pass null when it does not need the conditions.
    if (conditions)
        for (int k = 0; k < 4; ++k)
            conditions[k] = entries[k];

    takeover = false;
    const QString takeoverText = extract(text, QStringLiteral("takeover="));
    if (!takeoverText.isNull()) {
        bool read = false;
        const int n = takeoverText.toInt(&read, 10);
        takeover = read && n != 0;
    }
    return ok;
}

} // namespace dj
