#pragma once
// MINIMAL STAND-IN of the custom effect list: an ordered list of effects described in XML
// that a deck mirrors into its banks. It only holds the effects and announces additions,
// edits and removals; nothing in the program creates one yet.

#include <QObject>
#include <QVector>

namespace dj::audio {

class CAudioEffectZPEffect;

class EffectConfig : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The effect at `index`; null past the end. The list does not own its effects.
    CAudioEffectZPEffect* getEffect(int index) const { return m_effects.value(index, nullptr); }
    int count() const { return int(m_effects.size()); }

    void addEffect(CAudioEffectZPEffect* effect)
    {
        m_effects.append(effect);
        emit customEffectListElementAdded(effect);
    }
    void editEffect(CAudioEffectZPEffect* effect) { emit customEffectEdit(effect); }
    void removeEffect(CAudioEffectZPEffect* effect)
    {
        emit customEffectListElementAboutToBeRemoved(effect);
        m_effects.removeAll(effect);
    }

signals:
    void customEffectListElementAdded(dj::audio::CAudioEffectZPEffect* effect);
    void customEffectListElementAboutToBeRemoved(dj::audio::CAudioEffectZPEffect* effect);
    void customEffectEdit(dj::audio::CAudioEffectZPEffect* effect);

private:
    QVector<CAudioEffectZPEffect*> m_effects;
};

} // namespace dj::audio
