/*
 * Turns a keyboard shortcut into one line of text and reads such a line back, and picks the path
 * of the keyboard map file. Writer and reader depend on each other: the writer runs the reader
 * over its own plain form and falls back to single quotes when a string value does not come back
 * equal. A change to the keys, blanks or quoting on one side therefore needs the same change on
 * the other. The remaining functions look up a shortcut by position in the global settings and
 * compare two shortcuts.
 */
#include "settings/keyboard_actions.h"

#include "app/FileUtils.h"
#include "app/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace dj {

namespace {

// Does not compare the recognised flag, which tells how a reading went rather than what the value
// is.
bool sameValue(const control_value& a, const control_value& b)
{
    return a.kind == b.kind && a.temporary == b.temporary && a.text == b.text && a.number == b.number
        && a.range_low == b.range_low && a.range_high == b.range_high;
}

// A free text in single quotes, its backslashes and single quotes escaped by a backslash.
QString quotedText(const QString& text)
{
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        // Escaping the backslash as well as the quote keeps the two apart on reading: it's becomes
        // 'it\'s', and a\b becomes 'a\\b'.
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('\'');
}

} // namespace

QString keyboard_action_text(const KeyboardShorcut& shortcut)
{
    const QString head = QStringLiteral("chann=") + get_channel_name(shortcut.channel) + QStringLiteral("  action=")
        + get_action_keyword(shortcut.action) + QStringLiteral(" value=");
    const QString plain = head + QLatin1Char('"') + get_string_value_by_value(shortcut.value) + QLatin1Char('"');
    if (shortcut.value.kind != VALUE_string)
        return plain;
    // A free text that the plain form would read back otherwise (a quote in it, a trailing
    // "temporary", a text that reads as a number, a step or a range) is written quoted.
    UIActionEnum action = UI_nothing;
    UIChannelIdEnum channel = CHANNEL_default;
    control_value back;
    // A refused reading counts as a mismatch too, so a channel or action name the reader does not
    // know also leads to the quoted form.
    if (get_keyboard_action_from_string(plain, action, channel, back) && sameValue(back, shortcut.value))
        return plain;
    return head + quotedText(shortcut.value.text) + (shortcut.value.temporary ? QStringLiteral(" temporary") : QString());
}

QString get_keyboard_action_string(int index)
{
    return keyboard_action_text(global_settings.keyboard_shortcuts.at(index));
}

QString get_string_from_action(int index)
{
    return get_keyboard_action_string(index);
}

namespace {

// The text behind key up to the next blank (or the end), without double quotes; null
// when the key is missing.
QString partAfter(const QString& text, const QString& key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype start = at + key.size();
    const qsizetype blank = text.indexOf(QLatin1Char(' '), start);
    QString part = text.mid(start, blank < 0 ? -1 : blank - start);
    part.remove(QLatin1Char('"'));
    // An empty part must not be null, because the callers take null to mean that the key is
    // missing.
    return part.isNull() ? QStringLiteral("") : part;
}

} // namespace

bool get_keyboard_action_from_string(const QString& text, UIActionEnum& action, UIChannelIdEnum& channel,
                                     control_value& value)
{
    action = UI_nothing;
    bool actionGood = false;
    const QString actionName = partAfter(text, QStringLiteral("action="));
    if (!actionName.isNull()) {
        action = get_action_id_by_name(actionName);
        // UI_nothing alone cannot tell an unknown name from the real action of that value, so the
        // name itself decides.
        actionGood = action != UI_nothing || actionName.contains(QLatin1String("nothing"));
    }

    channel = CHANNEL_default;
    bool channelGood = false;
    const QString channelName = partAfter(text, QStringLiteral("chann="));
    if (!channelName.isNull()) {
        channel = get_channel_id_by_name(channelName);
        channelGood = channel != CHANNEL_default || channelName.contains(QLatin1String("default"));
    }

    const QLatin1String valueKey("value=");
    const qsizetype at = text.indexOf(valueKey);
    if (at < 0)
        return false;
    const qsizetype start = at + valueKey.size();
    if (start < text.size() && text.at(start) == QLatin1Char('\'')) {
        // A free text in single quotes (backslash escapes), then perhaps " temporary".
        QString free;
        qsizetype i = start + 1;
        bool closed = false;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // A backslash hands over the next character as it is, so \' does not close the text;
            // one at the very end of the text stands for itself.
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                free += text.at(++i);
            } else if (c == QLatin1Char('\'')) {
                closed = true;
                break;
            } else {
                free += c;
            }
        }
        // Without a closing quote the text falls through to the unquoted reading below.
        if (closed) {
            value = control_value();
            value.kind = VALUE_string;
            value.text = free;
            value.recognised = true;
            value.temporary = QStringView(text).mid(i + 1).startsWith(QLatin1String(" temporary"));
            return actionGood && channelGood;
        }
    }
    qsizetype end = -1;
    if (start < text.size() && text.at(start) == QLatin1Char('"')) {
        // A quoted value runs to its closing quote, blanks and all.
        const qsizetype close = text.indexOf(QLatin1Char('"'), start + 1);
        end = close < 0 ? text.size() : close;
    } else {
        const qsizetype temporary = text.indexOf(QLatin1String("temporary"));
        // The search for the closing blank starts at the word temporary when there is one, so
        // value=auto temporary yields both words rather than auto. Taking the larger position
        // keeps the end from falling before the value when that word occurs earlier in the text.
        end = text.indexOf(QLatin1Char(' '), temporary > 0 ? std::max(temporary, start) : start);
        if (end < 0)
            end = text.size();
    }
    QString valueText = text.mid(start, end - start);
    valueText.remove(QLatin1Char('"'));
    value = get_value_by_string_value(valueText);
    return actionGood && channelGood && value.recognised;
}

QString get_keyboard_map_path(bool forWrite)
{
    const QString folder = get_user_directory() + QStringLiteral("/keyboard");
    QDir().mkpath(folder);
    const QString user = folder + QStringLiteral("/keyboard.xml");
    if (forWrite || QFileInfo::exists(user))
        return user;
    const QString factory = QCoreApplication::applicationDirPath() + QStringLiteral("/keyboard/keyboard.xml");
    return QFileInfo::exists(factory) ? factory : user;
}

bool equalsKey(const KeyboardShorcut& a, const KeyboardShorcut& b)
{
    // The value takes no part, so two shortcuts that differ only in value count as the same.
    return a.action == b.action && a.key == b.key && a.channel == b.channel;
}

} // namespace dj
