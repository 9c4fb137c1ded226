#include "midi/display_json.h"

#include "app/qtjson.h"

namespace dj::midi {

QByteArray displayJson(const QVariantMap& object)
{
    // The program's JSON writer gives the text; what it leaves outside ASCII (letters of titles,
    // which it writes in UTF-8) becomes \u escapes, so that every byte is SysEx data.
    const QString text = QString::fromUtf8(QtJson::serialize(QVariant(object)));
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u < 0x80)
            out += char(u);
        else
            out += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
    }
    return out;
}

} // namespace dj::midi
