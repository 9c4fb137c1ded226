/*
 * Builds a list of owned effects from an XML description at construction and serves it by index or
 * name. A file the reader refuses leaves an error text instead of effects. Later additions are
 * signalled after the append, and removals before the delete, so the pointer a direct listener
 * receives is valid in both cases.
 */
#include "audio/effects/EffectConfig.h"

#include "audio/effects/CAudioEffectZPEffect.h"

#include "app/xml_reader.h"
#include "audio/effects/effect_descriptions.h"

#include <QDomDocument>
#include <QFile>

namespace dj::audio {

EffectConfig::EffectConfig() : EffectConfig(QStringLiteral(":/config/") + QStringLiteral("fx.xml")) {}

EffectConfig::EffectConfig(const QString& path) : m_filePath(path)
{
    initEffectDescriptions();
    load();
}

EffectConfig::~EffectConfig()
{
    // Deletes without announcing removals, so whoever keeps one of these pointers must drop it
    // before the list dies.
    qDeleteAll(m_effects);
    m_effects.clear();
}

void EffectConfig::load()
{
    // A missing file leaves the error text empty as well, so it is not reported to the user.
    if (m_filePath.isEmpty() || !QFile::exists(m_filePath))
        return;
    // Read under the limits of an effect description: one too large, too deep, with
    // entity declarations or not well-formed is refused like a broken one.
    QDomDocument doc;
    xml::ReadError error;
    if (!xml::readFile(m_filePath, xml::DocumentKind::EffectDescription, doc, &error)) {
        m_errorText = QStringLiteral("The effects xml contains errors. ") + QStringLiteral("\nError: ") +
                      error.message + QStringLiteral("\nLine: ") + QString::number(error.line) +
                      QStringLiteral("\nColumn: ") + QString::number(error.column);
        return;
    }
    // Without an effects root an empty one is put in its place, so the loop below finds no
    // children and the list stays empty.
    QDomElement effects = doc.firstChildElement(QStringLiteral("effects"));
    if (effects.isNull()) {
        effects = doc.createElement(QStringLiteral("effects"));
        doc.appendChild(effects);
    }
    const QDomNodeList children = effects.childNodes();
    // Every child becomes an effect, also one that yields no filter ("No Effect").
    for (int i = 0; i < children.count(); ++i) {
        auto* effect = new CAudioEffectZPEffect(0);
        effect->LoadConfig(children.at(i).toElement(), true);
        m_effects.append(effect);
        emit customEffectListElementAdded(effect);
    }
}

void EffectConfig::addEffect(CAudioEffectZPEffect* effect)
{
    // Refusing null here keeps the list free of null entries, which the name lookups dereference
    // unchecked.
    if (!effect)
        return;
    m_effects.append(effect);
    emit customEffectListElementAdded(effect);
}

CAudioEffectZPEffect* EffectConfig::getEffect(int index) const
{
    return index >= 0 && index < m_effects.size() ? m_effects[index] : nullptr;
}

int EffectConfig::getEffectIndex(const QString& name) const
{
    for (int i = 0; i < m_effects.size(); ++i)
        if (m_effects[i]->GetName() == name)
            return i;
    return -1;
}

QStringList EffectConfig::getEffectNames() const
{
    QStringList names;
    for (CAudioEffectZPEffect* e : m_effects)
        names.append(e->GetName());
    return names;
}

void EffectConfig::elementEdit(int index)
{
    if (CAudioEffectZPEffect* e = getEffect(index))
        emit customEffectEdit(e);
}

void EffectConfig::removeEffect(int index)
{
    CAudioEffectZPEffect* e = getEffect(index);
    if (!e)
        return;
    // Directly connected receivers run while the effect is still alive and still at this index;
    // the entry goes last.
    emit customEffectListElementAboutToBeRemoved(e);
    delete e;
    m_effects.removeAt(index);
}

} // namespace dj::audio
