#include "midi/display_json.h"

#include <cmath>

namespace dj::midi {

namespace {

void appendString(QByteArray& out, const QString& s)
{
    out += '"';
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u >= 0x7F)
                out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
            else
                out += char(u);
        }
    }
    out += '"';
}

void appendValue(QByteArray& out, const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
        appendString(out, v.toString());
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        out += QByteArray::number(qlonglong(std::llround(v.toDouble())));
        break;
    case QMetaType::Bool:
        out += v.toBool() ? "true" : "false";
        break;
    default:
        out += QByteArray::number(v.toLongLong());
        break;
    }
}

} // namespace

QByteArray displayJson(const QVariantMap& object)
{
    QByteArray out = "{ ";
    bool first = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!first)
            out += ", ";
        first = false;
        appendString(out, it.key());
        out += " : ";
        appendValue(out, it.value());
    }
    out += " }";
    return out;
}

} // namespace dj::midi
