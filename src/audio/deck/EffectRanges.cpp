/*
 * Carries effect parameter ranges between XML and the live effects of a bank. Reading finds
 * effects by their name attribute, but parameters and their three values purely by position;
 * writing emits the same layout, so the order of minimum, maximum and default must stay alike in
 * both directions. Entries without an effect are skipped both ways.
 */
#include "audio/deck/EffectRanges.h"

#include "audio/deck/EffectBank.h"
#include "audio/deck/BuiltinAudioEffect.h"

#include "app/xml_reader.h"

#include <QDomDocument>
#include <QSaveFile>

namespace dj::audio {

namespace {
// A null node yields an empty string, which fails the number conversion, so a parameter with fewer
// than three values makes the read return false.
QString nodeText(const QDomNode& node)
{
    return node.isElement() ? node.toElement().text() : node.nodeValue();
}
} // namespace

// Values are applied as they are parsed: on false, those read before the bad one are already in
// the effects.
bool applyEffectRanges(const QByteArray& xml, BassEffect* entries, int count)
{
    QDomDocument doc;
    if (!dj::xml::readDocument(xml, dj::xml::DocumentKind::EffectDescription, doc))
        return false;
    const QDomElement root = doc.documentElement();
    for (QDomNode effectNode = root.firstChild(); !effectNode.isNull(); effectNode = effectNode.nextSibling()) {
        const QString name = effectNode.toElement().attribute(QStringLiteral("name"));
        if (!effectNode.hasChildNodes())
            continue;
        // The search goes on after a match, so entries sharing a name all receive the ranges.
        for (int e = 0; e < count; ++e) {
            IAudioEffect* effect = entries[e].effect;
            if (!effect || effect->GetName() != name)
                continue;
            int j = 0;
            // The index counts child nodes and ignores the parameter's name attribute; reordering
            // the elements would give ranges to other parameters.
            for (QDomNode param = effectNode.firstChild(); !param.isNull(); param = param.nextSibling(), ++j) {
                QDomNode part = param.firstChild();
                for (int which = 0; which < 3; ++which) {
                    bool ok = false;
                    const float v = nodeText(part).trimmed().toFloat(&ok);
                    if (!ok)
                        return false;
                    effect->ModifyDataValue(which, j, v);
                    part = part.nextSibling();
                }
            }
        }
    }
    return true;
}

QByteArray effectRangesDocument(BassEffect* entries, int count)
{
    QDomDocument doc(QStringLiteral("effects.xml"));
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("content"));
    doc.appendChild(root);
    for (int e = 0; e < count; ++e) {
        IAudioEffect* effect = entries[e].effect;
        if (!effect)
            continue;
        QDomElement el = doc.createElement(QStringLiteral("effect"));
        el.setAttribute(QStringLiteral("name"), effect->GetName());
        for (int j = 0; j < effect->GetNumParams(); ++j) {
            QDomElement p = doc.createElement(QStringLiteral("parameter"));
            p.setAttribute(QStringLiteral("name"), effect->GetParamName(j));
            const std::pair<const char*, float> parts[] = {{"minValue", effect->GetParamMin(j)},
                                                           {"maxValue", effect->GetParamMax(j)},
                                                           {"defaultValue", effect->GetParamDefault(j)}};
            for (const auto& [tag, value] : parts) {
                QDomElement v = doc.createElement(QString::fromLatin1(tag));
                // Fixed notation with six decimals, so a third is stored as 0.333333; the decimal
                // point does not depend on the locale, matching the float parsing above.
                v.appendChild(doc.createTextNode(QString::number(double(value), 'f', 6)));
                p.appendChild(v);
            }
            el.appendChild(p);
        }
        root.appendChild(el);
    }
    return doc.toByteArray(2);
}

bool writeEffectRanges(const QString& path, BassEffect* entries, int count)
{
    // The text goes to a temporary file that replaces the target only on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = effectRangesDocument(entries, count);
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace dj::audio
