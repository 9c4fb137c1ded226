/*
 * Turns the descriptions embedded in the program into DOM documents and finds the elements that
 * effects are built from. Both readers register the resource first; one leaves the file to
 * xml::readFile, the other loads the bytes and passes them to parseEffectDescription.
 * createBuiltinEffect joins the second reader, the lookup by name and the effect's LoadConfig.
 */
#include "audio/effects/effect_descriptions.h"

#include "audio/effects/CAudioEffectZPEffect.h"

#include "app/xml_reader.h"

#include <QDebug>
#include <QFile>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void registerEffectDescriptionResources()
{
    Q_INIT_RESOURCE(effect_descriptions);
}

namespace dj::audio {

void initEffectDescriptions()
{
    // The comma expression runs the registration while the static is initialised, so it happens
    // once, even with several threads calling.
    static const bool once = (registerEffectDescriptionResources(), true);
    (void)once;
}

bool loadEffectDescription(const QString& file, QDomDocument& doc)
{
    initEffectDescriptions();
    xml::ReadError error;
    if (!xml::readFile(QStringLiteral(":/config/") + file, xml::DocumentKind::EffectDescription, doc, &error)) {
        qDebug().noquote() << "effect description" << file << "refused:" << error.text();
        return false;
    }
    return true;
}

bool readEffectDescription(const QString& file, QDomDocument& doc, const char* parseFailure)
{
    initEffectDescriptions();
    QFile f(QStringLiteral(":/config/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    f.close();
    return parseEffectDescription(data, doc, parseFailure);
}

bool parseEffectDescription(QByteArray data, QDomDocument& doc, const char* parseFailure)
{
    // `data` is a copy by value, so cutting it leaves the caller's bytes alone. With a zero byte
    // at index 6, the first six bytes are parsed.
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    xml::ReadError error;
    if (!xml::readDocument(data, xml::DocumentKind::EffectDescription, doc, &error)) {
        qDebug() << parseFailure << error.message << error.line << error.column; // the message in double quotes
        return false;
    }
    return true;
}

// Looks at direct children of whatever tag; with duplicate names the first one wins.
QDomElement findNamedChild(const QDomElement& parent, const QString& name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.attribute(QStringLiteral("name")) == name)
            return e;
    return {};
}

QDomElement findEqElement(const QDomDocument& eqDoc, const QString& typeName)
{
    const QDomElement root = eqDoc.documentElement();
    for (QDomElement e = root.firstChildElement(QStringLiteral("eq")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("eq")))
        if (e.attribute(QStringLiteral("name")).compare(typeName, Qt::CaseSensitive) == 0)
            return e;
    // Reached when no name matches exactly, case included; the result is a null element if the
    // document has no `eq` at all.
    return root.firstChildElement(QStringLiteral("eq"));
}

QStringList eqTypeNames()
{
    return {QStringLiteral("normal"), QStringLiteral("smooth"), QStringLiteral("hard"), QStringLiteral("low")};
}

CAudioEffectZPEffect* createBuiltinEffect(const QString& file, const QString& effectName, int priority,
                                          const char* parseFailure)
{
    QDomDocument doc;
    if (!readEffectDescription(file, doc, parseFailure))
        return nullptr;
    const QDomElement e = findNamedChild(doc.documentElement(), effectName);
    // Checked before the effect is allocated, so neither failure path leaves anything to free.
    if (e.isNull())
        return nullptr;
    auto* effect = new CAudioEffectZPEffect(priority);
    effect->LoadConfig(e, false);
    return effect;
}

} // namespace dj::audio
