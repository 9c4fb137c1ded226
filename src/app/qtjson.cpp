/*
 * Turns JSON text into QVariant trees and such trees back into text. Reading is recursive descent:
 * parseValue peeks at the next token and hands over to the function that consumes it, while
 * parseObject and parseArray call parseValue again for their contents. One index, passed by
 * reference, moves forward through the text, and the success flag carries a failure outward so
 * that the enclosing containers give up too. Writing recurses through serialize, by way of
 * serializeMap for maps and hashes, and sanitizeString quotes the strings.
 */
#include "app/qtjson.h"

#include <QMetaType>

#include <cmath>

namespace QtJson {

namespace {

// TokenString and TokenNumber only announce what starts at the index; parseString and parseNumber
// read the text itself. TokenNone means either the end of the text or a character that starts no
// token.
enum Token {
    TokenNone = 0,
    TokenCurlyOpen,
    TokenCurlyClose,
    TokenSquaredOpen,
    TokenSquaredClose,
    TokenColon,
    TokenComma,
    TokenString,
    TokenNumber,
    TokenTrue,
    TokenFalse,
    TokenNull,
};

// Narrower than QChar::isSpace(): a no-break space, for example, is not skipped and ends up as
// TokenNone.
bool isJsonSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
        || c == QLatin1Char('\r');
}

void eatWhitespace(const QString& json, int& index)
{
    while (index < json.size() && isJsonSpace(json.at(index)))
        ++index;
}

// Moves index past the token, but for a string or number only past its first character. Callers
// therefore use lookAhead first and let the parse functions start at the quote or the first digit.
// On TokenNone index stays at the character that did not fit, behind any whitespace.
int nextToken(const QString& json, int& index)
{
    eatWhitespace(json, index);
    if (index == json.size())
        return TokenNone;
    const char c = json.at(index).toLatin1(); // beyond U+00FF: no character at all
    const bool latin1 = json.at(index).unicode() <= 0xff;
    ++index;
    if (latin1) {
        switch (c) {
        case '{': return TokenCurlyOpen;
        case '}': return TokenCurlyClose;
        case '[': return TokenSquaredOpen;
        case ']': return TokenSquaredClose;
        case ':': return TokenColon;
        case ',': return TokenComma;
        case '"': return TokenString;
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return TokenNumber;
        default: break;
        }
    }
    // Step back onto the character just taken, so that the word comparisons start with it.
    --index;
    const int remaining = json.size() - index;
    if (remaining >= 4 && QStringView(json).mid(index, 4) == QLatin1String("true")) {
        index += 4;
        return TokenTrue;
    }
    if (remaining >= 5 && QStringView(json).mid(index, 5) == QLatin1String("false")) {
        index += 5;
        return TokenFalse;
    }
    if (remaining >= 4 && QStringView(json).mid(index, 4) == QLatin1String("null")) {
        index += 4;
        return TokenNull;
    }
    return TokenNone;
}

// Works on a copy of index, so the caller's position does not move, not even over whitespace.
int lookAhead(const QString& json, int index)
{
    int copy = index;
    return nextToken(json, copy);
}

// Accepts whitespace before the opening quote and leaves index behind the closing one. Text that
// ends before the closing quote, also in the middle of an escape, is a failure.
QVariant parseString(const QString& json, int& index, bool& success)
{
    QString s;
    eatWhitespace(json, index);
    ++index; // the opening quote, taken as such
    for (;;) {
        if (index >= json.size()) {
            success = false;
            return QVariant();
        }
        const QChar c = json.at(index++);
        if (c == QLatin1Char('"'))
            return QVariant(s);
        if (c != QLatin1Char('\\')) {
            s.append(c);
            continue;
        }
        if (index >= json.size()) {
            success = false;
            return QVariant();
        }
        const QChar e = json.at(index++);
        switch (e.unicode()) {
        case '"': s.append(QLatin1Char('"')); break;
        case '\\': s.append(QLatin1Char('\\')); break;
        case '/': s.append(QLatin1Char('/')); break;
        case 'b': s.append(QChar(0x08)); break;
        case 'f': s.append(QChar(0x0c)); break;
        case 'n': s.append(QChar(0x0a)); break;
        case 'r': s.append(QChar(0x0d)); break;
        case 't': s.append(QChar(0x09)); break;
        case 'u': {
            if (json.size() - index < 4) {
                success = false;
                return QVariant();
            }
            const int code = json.mid(index, 4).toInt(nullptr, 16);
            s.append(QChar(ushort(code)));
            index += 4;
            break;
        }
        default: break; // an unknown escape drops both characters
        }
    }
}

// Tells an integer that is too large from a malformed one after a conversion has failed. Empty
// text counts as malformed, so a lone "-" does too.
bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Takes the longest run of number characters and lets its form choose the type: "12" gives an
// unsigned 12, "-12" a signed -12 and "1e2" the double 100. It is called once a digit or minus
// sign was seen, so index moves by at least one character and the container loops advance.
QVariant parseNumber(const QString& json, int& index)
{
    eatWhitespace(json, index);
    static const QString kNumberChars = QStringLiteral("0123456789+-.eE");
    const int start = index;
    while (index < json.size() && kNumberChars.contains(json.at(index)))
        ++index;
    const QString text = json.mid(start, index - start);
    if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) {
        // A number beyond a double's range does not convert and reads as 0, like any other
        // number that does not: never an infinity the writer could not write back.
        bool ok = false;
        const double value = text.toDouble(&ok);
        return QVariant(ok && std::isfinite(value) ? value : 0.0);
    }
    // An integer beyond 64 bits reads as the nearest double, as long as a double holds it;
    // a malformed one (a sign between its digits) still reads as 0 of its type.
    bool ok = false;
    // A failed conversion leaves value at 0, which is returned for malformed text such as "1-2".
    // 18446744073709551616, one above the unsigned range, fails too but is all digits, so it goes
    // on to the double below.
    if (text.startsWith(QLatin1Char('-'))) {
        const qlonglong value = text.toLongLong(&ok, 10);
        if (ok || !allDigits(QStringView(text).mid(1)))
            return QVariant(value);
    } else {
        const qulonglong value = text.toULongLong(&ok, 10);
        if (ok || !allDigits(text))
            return QVariant(value);
    }
    const double value = text.toDouble(&ok);
    if (ok && std::isfinite(value))
        return QVariant(value);
    // Only digit runs too long even for a double get here; the zero keeps the type that the sign
    // would have chosen.
    return text.startsWith(QLatin1Char('-')) ? QVariant(qlonglong(0)) : QVariant(qulonglong(0));
}

// Declared ahead because objects, arrays and values call each other.
QVariant parseValue(const QString& json, int& index, bool& success, int depth);

// Expects index at the "{" that lookAhead saw. A failure returns an empty map, so members read
// before it are not handed out.
QVariant parseObject(const QString& json, int& index, bool& success, int depth)
{
    QVariantMap map;
    nextToken(json, index); // the "{"
    // depth counts this object too, so 256 nested containers pass and the 257th fails before
    // anything inside it is read.
    if (depth > kMaxDepth) {
        success = false;
        return QVariantMap();
    }
    for (;;) {
        const int token = lookAhead(json, index);
        if (token == TokenNone) {
            success = false;
            return QVariantMap();
        }
        // Commas are skipped wherever a member could start, so they separate nothing: "{,}" is an
        // empty object.
        if (token == TokenComma) {
            nextToken(json, index);
            continue;
        }
        if (token == TokenCurlyClose) {
            nextToken(json, index);
            return map;
        }
        const QString name = parseString(json, index, success).toString();
        if (!success)
            return QVariantMap();
        if (nextToken(json, index) != TokenColon) {
            success = false;
            return QVariantMap();
        }
        // depth goes on unchanged, since parseValue adds one when the value is itself a container.
        const QVariant value = parseValue(json, index, success, depth);
        if (!success)
            return QVariantMap();
        // A repeated name keeps its last value. The map sorts by name, so the order of the text is
        // lost.
        map[name] = value;
    }
}

QVariant parseArray(const QString& json, int& index, bool& success, int depth)
{
    QVariantList list;
    nextToken(json, index); // the "["
    if (depth > kMaxDepth) {
        success = false;
        return QVariantList();
    }
    for (;;) {
        const int token = lookAhead(json, index);
        if (token == TokenNone) {
            success = false;
            return QVariantList();
        }
        if (token == TokenComma) {
            nextToken(json, index);
            continue;
        }
        if (token == TokenSquaredClose) {
            nextToken(json, index);
            return list;
        }
        // A token that starts no value, such as a colon or "}", makes parseValue fail, which ends
        // the loop.
        const QVariant value = parseValue(json, index, success, depth);
        if (!success)
            return QVariantList();
        list.append(value);
    }
}

// depth: the number of containers already open around this value.
QVariant parseValue(const QString& json, int& index, bool& success, int depth)
{
    // lookAhead consumes nothing, so the literals need their own nextToken call to move on. A JSON
    // null and a failure both give an invalid QVariant; only success tells them apart.
    switch (lookAhead(json, index)) {
    case TokenString: return parseString(json, index, success);
    case TokenNumber: return parseNumber(json, index);
    case TokenCurlyOpen: return parseObject(json, index, success, depth + 1);
    case TokenSquaredOpen: return parseArray(json, index, success, depth + 1);
    case TokenTrue: nextToken(json, index); return QVariant(true);
    case TokenFalse: nextToken(json, index); return QVariant(false);
    case TokenNull: nextToken(json, index); return QVariant();
    default: success = false; return QVariant();
    }
}

} // namespace

QVariant parse(const QString& json, bool& success)
{
    success = true;
    // A null QString counts as "no value" and succeeds, whereas an empty but non-null one finds no
    // token and fails.
    if (json.isNull())
        return QVariant();
    int index = 0;
    return parseValue(json, index, success, 0);
}

QVariant parse(const QString& json)
{
    bool success = true;
    return parse(json, success);
}

QString sanitizeString(QString text)
{
    // Backslashes must come first: done later, this would double the ones that the other
    // replacements insert.
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    text.replace(QLatin1String("\""), QLatin1String("\\\""));
    text.replace(QChar(0x08), QLatin1String("\\b"));
    text.replace(QChar(0x0c), QLatin1String("\\f"));
    text.replace(QChar(0x0a), QLatin1String("\\n"));
    text.replace(QChar(0x0d), QLatin1String("\\r"));
    text.replace(QChar(0x09), QLatin1String("\\t"));
    // The other control characters, which no JSON reader takes raw, and a surrogate without
    // its partner, which has no UTF-8 form, are written as their "\u" escapes, which read
    // back as the same code unit. Every other character is written as it is.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate() && c.unicode() >= 0x20)
            continue;
        // A complete surrogate pair stays as it is; the extra step passes over its second half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        const QString escape = QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        text.replace(i, 1, escape);
        // Continue behind the inserted escape: it is six characters long, so i moves by 5 here and
        // by 1 in the loop.
        i += escape.size() - 1;
    }
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The test looks at the text so far, not at the position: "", "a", "b" joined with "," give "a,b",
// but "a", "", "b" give "a,,b".
QByteArray join(const QList<QByteArray>& list, const QByteArray& separator)
{
    QByteArray result;
    for (const QByteArray& element : list) {
        if (!result.isEmpty())
            result += separator;
        result += element;
    }
    return result;
}

// The order of the branches matters. The canConvert() tests near the end accept many types, among
// them doubles, booleans and strings, so the types that need their own form must be caught before
// them.
QByteArray serialize(const QVariant& data, bool& success)
{
    success = true;
    QByteArray text;
    const int type = data.typeId();
    if (!data.isValid()) {
        text = "null";
    } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        QList<QByteArray> values;
        const QVariantList list = data.toList();
        for (const QVariant& v : list) {
            bool ok = true;
            const QByteArray element = serialize(v, ok);
            // Nested calls report failure by a null array; a written value has at least one
            // character.
            if (element.isNull()) {
                success = false;
                break;
            }
            values << element;
        }
        text = "[ " + join(values, ", ") + " ]";
    } else if (type == QMetaType::QVariantHash) {
        text = serializeMap(data.toHash(), success);
    } else if (type == QMetaType::QVariantMap) {
        text = serializeMap(data.toMap(), success);
    } else if (type == QMetaType::QString) {
        text = sanitizeString(data.toString()).toUtf8();
    } else if (type == QMetaType::QByteArray) {
        // Each byte is taken as one Latin-1 character, so the byte 0xE9 is written as the two
        // UTF-8 bytes of U+00E9.
        text = sanitizeString(QString::fromLatin1(data.toByteArray())).toUtf8();
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        const double value = data.toDouble();
        if (!std::isfinite(value)) {
            success = false;
        } else {
            // A whole number gets a fraction, 2 becoming "2.0", so that parseNumber reads it back
            // as a double and not as an integer.
            text = QByteArray::number(value, 'g', 20);
            if (!text.contains('.') && !text.contains('e'))
                text += ".0";
        }
    } else if (type == QMetaType::Bool) {
        text = data.toBool() ? "true" : "false";
    } else if (type == QMetaType::ULongLong) {
        // Has its own branch because values above the signed 64-bit range would not survive
        // toLongLong().
        text = QByteArray::number(data.toULongLong());
    } else if (data.canConvert(QMetaType::fromType<qlonglong>())) {
        text = QByteArray::number(data.toLongLong());
    } else if (data.canConvert(QMetaType::fromType<long>())) {
        text = QString::number(data.value<long>()).toUtf8();
    } else if (data.canConvert(QMetaType::fromType<QString>())) {
        text = sanitizeString(data.toString()).toUtf8();
    } else {
        success = false;
    }
    // Drops text built before the failure, such as a list cut short; the null result is what the
    // enclosing call tests.
    return success ? text : QByteArray();
}

QByteArray serialize(const QVariant& data)
{
    bool success = true;
    return serialize(data, success);
}

} // namespace QtJson
