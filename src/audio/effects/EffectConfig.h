#pragma once
// The custom effect list: the effects described in the embedded "fx.xml", each built
// with its filters' settings panes, in file order. It owns its effects and announces
// additions, edits and removals; a deck takes mirror copies of every effect for its
// effect banks (BassStream::updateCustomEffects).
//
// Threads: built and used on the GUI thread. A removal is announced before the effect is
// deleted, and the decks connect to that announcement so that it reaches them (in their
// own thread) before the deletion goes on.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace dj::audio {

class CAudioEffectZPEffect;

class EffectConfig : public QObject {
    Q_OBJECT
public:
    // Builds the list from ":/config/fx.xml".
    EffectConfig();
    // Builds the list from another description file (a missing file gives an empty list).
    explicit EffectConfig(const QString& path);
    ~EffectConfig() override;

    // Appends an effect (the list takes it over) and announces it.
    void addEffect(CAudioEffectZPEffect* effect);
    // The effect at `index`; null outside the list.
    CAudioEffectZPEffect* getEffect(int index) const;
    // The first index whose effect has exactly this name, else -1.
    int getEffectIndex(const QString& name) const;
    QStringList getEffectNames() const;
    int count() const { return int(m_effects.size()); }
    // Announces an edit of the effect at `index` (inside the list).
    void elementEdit(int index);
    // Announces the removal of the effect at `index`, deletes it and drops its entry.
    void removeEffect(int index);

    QString filePath() const { return m_filePath; }
    // The message for the user when the file could not be opened or was refused ("The
    // effects xml contains errors. ..."); empty otherwise. The program shows it.
    QString errorText() const { return m_errorText; }

signals:
    void customEffectListElementAdded(dj::audio::CAudioEffectZPEffect* effect);
    void customEffectListElementAboutToBeRemoved(dj::audio::CAudioEffectZPEffect* effect);
    void customEffectEdit(dj::audio::CAudioEffectZPEffect* effect);

private:
    void load();

    QString m_filePath;
    QString m_errorText;
    QList<CAudioEffectZPEffect*> m_effects;
};

} // namespace dj::audio
