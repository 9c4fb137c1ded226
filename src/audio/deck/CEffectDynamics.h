#pragma once
// A small dynamics processor for interleaved stereo float frames with three modes:
// automatic gain control (AGC), compressor and limiter.
//
// The level of the mid signal is followed by a cheap envelope and converted to dB by a
// fast logarithm from the float's bits; a target gain follows from the threshold and
// the target level (AGC) or the ratio (compressor, limiter), and the applied gain moves
// towards it geometrically, with the attack time while it falls and the release time
// while it rises. With an attack below 5 ms a falling gain jumps to its target at the
// next zero crossing of the left channel, so that the step does not click. The limiter
// looks 12 frames ahead inside the block (the signal itself is not delayed).
//
// Its user is the automatic gain control filter of the effect chains (ZPFilterAGC).
//
// Threads: no lock of its own. process() runs on the render thread
// (CEffectDynamics_render.cpp); process(), setparam() and clear() of one instance must
// not run at the same time; the owner serialises them. process() never allocates.
// edit() asks its box through the user-question sink (the GUI thread shows it).

namespace dj::audio {

class CEffect {
public:
    virtual ~CEffect() = default;
    virtual void edit() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void clear() = 0;
    virtual void process(float (*buffer)[2], int frames, float unused) = 0;
    virtual void setparam(int id, int value) = 0;
};

class CEffectDynamics : public CEffect {
public:
    enum Param : int {
        Preset = 0,      // 0 AGC, 1 compressor, 2 limiter
        Attack = 1,      // ms
        Release = 2,     // ms
        InputGain = 3,   // dB
        Threshold = 4,   // dB
        Ratio = 5,
        TargetLevel = 6, // dB, AGC only
        Value7 = 7,      // stored only
    };

    CEffectDynamics(void* host, float sampleRate);
    ~CEffectDynamics() override = default;

    void edit() override;
    void start() override;
    void stop() override;
    void clear() override;
    void process(float (*buffer)[2], int frames, float unused) override;
    void setparam(int id, int value) override;

    // The fast level in dB of a non-negative value (about -766.8 for 0).
    static float fastDb(float e);
    // 10^(x / 20), or 0 at or below -318.8 dB.
    static float linear(float dB);

    // State, for the owner's display and for tests.
    bool isRunning() const { return m_running != 0; }
    bool agcMode() const { return m_agc != 0; }
    bool limiterMode() const { return m_limiter != 0; }
    float inputGain() const { return m_gain; }
    float inputGainDb() const { return m_gainDb; }
    float makeup() const { return m_makeup; }
    float threshold() const { return m_threshold; }
    float ratio() const { return m_ratio; }
    float attack() const { return m_attack; }
    float release() const { return m_release; }
    float targetLevel() const { return m_targetLevel; }
    float value7() const { return m_value7; }
    double targetGain() const { return m_target; }
    double currentGain() const { return m_current; }
    float envelope() const { return m_envelope; }
    int holdCounter() const { return m_hold; }
    void* host() const { return m_host; }

private:
    void recomputeMakeup();
    // Moves the current gain one frame towards `target`; `left` is the frame's left
    // sample after the input gain.
    void smooth(double target, float left, bool agc);

    void* m_host;
    int m_running = 0;
    float m_gainDb = 6.0f;
    float m_gain = 1.9952623f;
    float m_sampleRate;
    float m_envelope = 0.0f;
    float m_levelDb = 0.0f;
    float m_lastLeft = 0.0f;
    // Left to the presets by the processor's design; AGC mode reads neither. Until a
    // preset sets them, no reduction and no makeup.
    float m_makeup = 1.0f;
    float m_threshold = -42.0f;
    float m_ratio = 1.0f;
    float m_attack = 5000.0f;
    float m_release = 35000.0f;
    double m_target = 1.0;
    double m_prevTarget = 1.0;
    double m_current = 1.0;
    double m_step = 1.0;
    float m_value7 = 15.0f;
    float m_targetLevel = -12.0f;
    int m_hold = 0;
    int m_agc = 1;
    int m_limiter = 0;
};

} // namespace dj::audio
