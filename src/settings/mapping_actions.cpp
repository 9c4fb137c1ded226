/*
 * Reads the table of mapping actions from XML into a global list and answers questions about it:
 * which entry suits an action, a value kind and a control type, and how a deck, a sample and a
 * multiplier combine into one channel number. Value lists in the XML may hold arithmetic, which a
 * small parser works out. Loading comes first, since the search runs over the global list and
 * finds nothing while it is empty. Elements with an unknown control type are skipped singly, while
 * a document that cannot be parsed yields no entries at all.
 */
#include "settings/mapping_actions.h"

#include "app/xml_reader.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace dj {

QList<MappingAction> globalMappingActionList;

namespace {

// Recursive descent over: expression = term (("+" | "-") term)*; term = factor (("*" | "/")
// factor)*; factor = ("+" | "-") factor | number | "(" expression ")".
class Arithmetic {
public:
    explicit Arithmetic(const QString& text) : m_text(text) {}

    // The whole text has to be used up, so 2 3 fails although 2 alone is a good expression. The
    // finite test catches a sum that overflows, which expression lets through.
    bool run(double& result)
    {
        if (!expression(result, 0))
            return false;
        skipBlanks();
        return m_at == m_text.size() && std::isfinite(result);
    }

private:
    // Bounds the recursion, which goes one level deeper for each sign or opening bracket: 32
    // nested brackets around a number pass, a 33rd makes factor give up.
    static constexpr int kMaxDepth = 32;

    void skipBlanks()
    {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace())
            ++m_at;
    }

    bool peek(QChar c)
    {
        skipBlanks();
        return m_at < m_text.size() && m_text.at(m_at) == c;
    }

    // Works from left to right, so 10-4-3 gives 6 and then 3. Each term is taken whole first,
    // which makes * and / bind tighter.
    bool expression(double& out, int depth)
    {
        if (!term(out, depth))
            return false;
        for (;;) {
            if (peek(QLatin1Char('+')) || peek(QLatin1Char('-'))) {
                const bool plus = m_text.at(m_at) == QLatin1Char('+');
                ++m_at;
                double rhs = 0;
                if (!term(rhs, depth))
                    return false;
                out = plus ? out + rhs : out - rhs;
            } else {
                return true;
            }
        }
    }

    bool term(double& out, int depth)
    {
        if (!factor(out, depth))
            return false;
        for (;;) {
            if (peek(QLatin1Char('*')) || peek(QLatin1Char('/'))) {
                const bool times = m_text.at(m_at) == QLatin1Char('*');
                ++m_at;
                double rhs = 0;
                if (!factor(rhs, depth))
                    return false;
                if (!times && rhs == 0)
                    return false;
                out = times ? out * rhs : out / rhs;
                if (!std::isfinite(out))
                    return false;
            } else {
                return true;
            }
        }
    }

    bool factor(double& out, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        skipBlanks();
        if (m_at >= m_text.size())
            return false;
        const QChar c = m_text.at(m_at);
        if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            ++m_at;
            // A sign applies to a factor, not to a whole sum: -2+5 gives 3, and 2*-3 gives -6.
            if (!factor(out, depth + 1))
                return false;
            if (c == QLatin1Char('-'))
                out = -out;
            return true;
        }
        if (c == QLatin1Char('(')) {
            ++m_at;
            if (!expression(out, depth + 1) || !peek(QLatin1Char(')')))
                return false;
            ++m_at;
            return true;
        }
        return number(out);
    }

    bool number(double& out)
    {
        const qsizetype start = m_at;
        // isDigit also accepts digits of other scripts; the bound of 128 keeps to ASCII ones.
        while (m_at < m_text.size() && (m_text.at(m_at).isDigit() && m_text.at(m_at).unicode() < 128))
            ++m_at;
        if (m_at < m_text.size() && m_text.at(m_at) == QLatin1Char('.')) {
            ++m_at;
            while (m_at < m_text.size() && m_text.at(m_at).isDigit() && m_text.at(m_at).unicode() < 128)
                ++m_at;
        }
        if (m_at < m_text.size() && (m_text.at(m_at) == QLatin1Char('e') || m_text.at(m_at) == QLatin1Char('E'))) {
            qsizetype e = m_at + 1;
            if (e < m_text.size() && (m_text.at(e) == QLatin1Char('+') || m_text.at(e) == QLatin1Char('-')))
                ++e;
            // The exponent is taken only when a digit follows, so 2e3 gives 2000, while in 2e the
            // letter is left over and run fails.
            if (e < m_text.size() && m_text.at(e).isDigit()) {
                m_at = e;
                while (m_at < m_text.size() && m_text.at(m_at).isDigit() && m_text.at(m_at).unicode() < 128)
                    ++m_at;
            }
        }
        const QString digits = m_text.mid(start, m_at - start);
        if (digits.isEmpty() || digits == QLatin1String("."))
            return false;
        bool ok = false;
        out = digits.toDouble(&ok);
        return ok && std::isfinite(out);
    }

    // Held by reference, so the text must outlive the parser.
    const QString& m_text;
    qsizetype m_at = 0;
};

// The choices of one range "a...b": the integers from a to b; nothing when it is not one.
constexpr int kMaxRange = 4096;

bool isStep(UIValueEnum kind)
{
    return kind == VALUE_set || kind == VALUE_increment || kind == VALUE_decrement;
}

int controlTypeOf(const QString& name)
{
    for (const MappingControlTypeRow& row : MappingControlTypes)
        if (name == QLatin1String(row.name))
            return row.value;
    return -1;
}

UIActionEnum actionOf(const QString& keyword)
{
    for (const UIActionRow& row : UIActions)
        if (keyword == QLatin1String(row.keyword))
            return row.value;
    return UI_nothing;
}

} // namespace

bool evaluateArithmetic(const QString& text, double& result)
{
    double value = 0;
    Arithmetic parser(text);
    if (!parser.run(value))
        return false;
    // Written only on success, so a caller's result keeps its earlier content after a failure.
    result = value;
    return true;
}

// Pieces that cannot be read are dropped and the others kept: 1/2;x;3...5 gives 1/2 with 0.5, then
// 3, 4 and 5.
QList<StringValuePair> parseValueList(const QString& text)
{
    QList<StringValuePair> pairs;
    for (const QString& piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (piece.contains(QLatin1String("..."))) {
            const QStringList bounds = piece.split(QLatin1String("..."), Qt::SkipEmptyParts);
            if (bounds.size() != 2)
                continue;
            bool okA = false, okB = false;
            const int a = bounds.at(0).toInt(&okA, 10);
            const int b = bounds.at(1).toInt(&okB, 10);
            // The difference is taken in 64 bits because it can exceed an int. 0...4095 makes 4096
            // choices and passes; 0...4096 is dropped.
            if (!okA || !okB || a > b || qint64(b) - qint64(a) >= kMaxRange)
                continue;
            for (int v = a; v <= b; ++v)
                pairs.append({QString::number(v), double(v)});
            continue;
        }
        double value = 0;
        if (evaluateArithmetic(piece, value))
            pairs.append({piece, value});
    }
    return pairs;
}

QList<MappingAction> readMappingActions(const QByteArray& data)
{
    QList<MappingAction> list;
    // The bytes up to the first zero byte, one character each (Latin-1), whatever the text's
    // declaration names: the parser is handed that text as UTF-8, and the declaration says so.
    const qsizetype end = data.indexOf('\0');
    QString text = QString::fromLatin1(end < 0 ? data : data.left(end));
    static const QRegularExpression declared(QStringLiteral("^(<\\?xml[^>]*?\\bencoding\\s*=\\s*)(\"[^\"]*\"|'[^']*')"));
    text.replace(declared, QStringLiteral("\\1\"UTF-8\""));
    QDomDocument doc;
    dj::xml::ReadError error;
    if (!dj::xml::readDocument(text.toUtf8(), dj::xml::DocumentKind::Mapping, doc, &error)) {
        qDebug() << "could not load the mapping actions xml" << error.message << error.line << error.column;
        return list;
    }
    const QDomNodeList children = doc.documentElement().childNodes();
    for (int i = 0; i < children.size(); ++i) {
        const QDomElement e = children.at(i).toElement();
        if (e.isNull())
            continue;
        const int type = controlTypeOf(e.attribute(QStringLiteral("controlType")));
        if (type < 0)
            continue;
        MappingAction entry;
        entry.controlType = type;
        entry.shortText = e.attribute(QStringLiteral("shortText"));
        entry.longText = e.attribute(QStringLiteral("longText"));
        entry.action = actionOf(e.attribute(QStringLiteral("action")));
        entry.actionValue = get_value_by_string_value(e.attribute(QStringLiteral("actionValue")));
        entry.parameter1Text = e.attribute(QStringLiteral("parameter1Text"));
        bool ok = false;
        const int multiplier = e.attribute(QStringLiteral("channelMultiplier")).toInt(&ok, 10);
        // A missing or unreadable multiplier becomes 0, with which getChannelWithMultipler gives
        // channel 0.
        entry.channelMultiplier = ok ? multiplier : 0;
        entry.valueList = parseValueList(e.attribute(QStringLiteral("valueList")));
        // A list of choices overrides the kind read from actionValue, so such an entry is matched
        // as VALUE_set.
        if (!entry.valueList.isEmpty())
            entry.actionValue.kind = VALUE_set;
        list.append(entry);
    }
    return list;
}

void loadMappingActions()
{
    QFile file(QStringLiteral(":/midi/mapping/") + QStringLiteral("mappingActions.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Appends to what is there, so each further call adds the same entries again.
    globalMappingActionList.append(readMappingActions(file.readAll()));
}

// Only the first input counts. The two interval types make a knob or, when incremental, an
// encoder; any other type is a button.
int getMappingControlType(const ConsoleControl& control)
{
    if (control.inputs.isEmpty())
        return MAPPING_output;
    const InputConsoleMessage& in = control.inputs.first();
    if (in.type != MESSAGE_interval && in.type != MESSAGE_pad_interval)
        return MAPPING_button;
    return in.incremental ? MAPPING_encoder : MAPPING_knob;
}

bool mappingActionFits(const MappingAction& entry, UIActionEnum action, UIValueEnum kind, int controlType)
{
    if (entry.action != action || entry.controlType != controlType)
        return false;
    if (entry.actionValue.kind == kind)
        return true;
    // On a knob or encoder, set, increment and decrement stand in for one another; on other
    // controls the kinds must be equal.
    const bool continuous = controlType == MAPPING_knob || controlType == MAPPING_encoder;
    return continuous && isStep(kind) && isStep(entry.actionValue.kind);
}

int findMappingAction(UIActionEnum action, UIValueEnum kind, int controlType)
{
    int loose = -1;
    for (qsizetype i = 0; i < globalMappingActionList.size(); ++i) {
        const MappingAction& entry = globalMappingActionList.at(i);
        if (!mappingActionFits(entry, action, kind, controlType))
            continue;
        // An exact kind wins even when it comes later: with a loose match at 2 and an exact one at
        // 5, the result is 5. Otherwise the first loose match is returned, or -1.
        if (entry.actionValue.kind == kind)
            return int(i);
        if (loose < 0)
            loose = int(i);
    }
    return loose;
}

QString getChannelName(int channel)
{
    switch (channel) {
    case -1: return QStringLiteral("active");
    case 0: return QStringLiteral("default");
    case 1: return QStringLiteral("1");
    case 2: return QStringLiteral("2");
    default: return QString();
    }
}

// The larger bound has to be tested first: 20003 gives deck 2, where dividing by 1000 would give
// 20. Numbers below 1000, -1 included, are returned unchanged.
int mappingDeckOf(int channel)
{
    if (channel >= 10000)
        return channel / 10000;
    if (channel >= 1000)
        return channel / 1000;
    return channel;
}

QString mappingChannelText(int channel)
{
    if (channel >= 10000)
        return getChannelName(channel / 10000);
    if (channel >= 1000)
        return getChannelName(channel / 1000) + QStringLiteral(" (sample %1)").arg(channel % 1000);
    return getChannelName(channel);
}

// Keeps the deck and puts it on the new multiplier: 2005 with 1 gives 2, with 1000 gives 2005, and
// with 10000 gives 20005. The remainder is dropped where neither case below applies, as for 20003
// with 1000, which gives 2000.
int getChannelWithMultipler(int channel, int multiplier)
{
    int deck = mappingDeckOf(channel);
    int rest = 0;
    if (channel >= 10000 && multiplier >= 10000)
        rest = channel % 10000;
    else if (channel >= 1000 && channel <= 9999 && multiplier >= 1000 && multiplier <= 10000)
        rest = channel % 1000;
    // Multipliers from 1000 up need a numbered deck, so channels -1 and 0 count as deck 1: with
    // 1000 both give 1000.
    if (multiplier > 999 && deck < 1)
        deck = 1;
    return deck * multiplier + rest;
}

} // namespace dj
