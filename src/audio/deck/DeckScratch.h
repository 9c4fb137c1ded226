#pragma once
// A deck's jog scratching over its scratcher proxy: a jog or scratch control moves the
// position by relative amounts while a 15 ms timer keeps the scratcher's speed measure
// running, and a touch wheel ends the scratch by itself 200 ms after it last moved.
// The deck forwards its scratch slots here. Engine thread only.

#include <QObject>
#include <QTimer>

#include <memory>

namespace dj::audio {

class ScratcherProxy;

class DeckScratch : public QObject {
    Q_OBJECT
public:
    static constexpr int kUpdateMs = 15;
    static constexpr int kTouchTimeoutMs = 200;

    explicit DeckScratch(ScratcherProxy* proxy, QObject* parent = nullptr);
    ~DeckScratch() override;

    bool isScratching() const { return m_scratching; }
    double scratchStart() const { return m_scratchStart; }
    double scratchOffset() const { return m_scratchOffset; }
    // True while the update ticks run.
    bool updateTimerActive() const;
    bool timeoutActive() const { return m_timeout.isActive(); }

    // The "scratch-sensitivity" percentage in force; by default the runtime setting.
    void setSensitivityOverride(int percent) { m_sensitivityOverride = percent; }
    int sensitivity() const;

public slots:
    // The first call begins the scratch without moving; each further call moves the
    // target by amount / 32766 x 1.818 s x (2 x sensitivity / 100)^2.
    void scratchTo(int amount, bool touchwheel = false);
    void scratchStop();
    void updateScratch();
    void receive_scratch_timed_out();

private:
    ScratcherProxy* m_proxy;
    bool m_scratching = false;
    double m_scratchStart = 0.0;
    double m_scratchOffset = 0.0;
    double m_lastUpdate;
    std::unique_ptr<QTimer> m_updateTimer;
    QTimer m_timeout;
    int m_sensitivityOverride = -1;
};

} // namespace dj::audio
