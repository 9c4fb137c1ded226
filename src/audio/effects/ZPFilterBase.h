#pragma once
// The filter contract: every filter of an effect's chain wraps one DSP kit instance,
// exposes its parameters by number, maps the effect's knobs onto them (knob mappings),
// turns knob positions into parameter values through its range table, and passes
// audio and the end-of-switch-off notice on to the next filter of the chain.
//
// Threads: Process and the knob path (SetEffectParam -> setParamFromUI -> SetParam)
// run on the render thread; configuration (LoadConfig, SaveConfig, SetSampleRate,
// mapping edits) runs on the owner's thread. The filter's mutex guards the kit
// instance and the knob mappings. The render thread only ever try-locks it: when the
// owner holds it (an instance swap, a reload), the block passes this filter unchanged
// instead of waiting.

#include <QDomElement>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class QWidget;

namespace dj::audio {

class FilterPane;

enum ZPFilterBaseType_enum : int {
    ZPFilterBitCrushType = 0,
    ZPFilterChorusFlangerType = 1,
    ZPFilterDelayType = 2,
    ZPFilterDynamicsType = 3,
    ZPFilterPramEQType = 4,
    ZPFilterPhaserType = 5,
    ZPFilterResonanceType = 6,
    ZPFilterReverbType = 7,
    ZPFilterAGCType = 8,
};

struct ZPFilterBaseTypeEntry {
    ZPFilterBaseType_enum kind;
    const char* xmlName;
};
// Kind and XML name of every filter, in the order the factory searches them.
extern const ZPFilterBaseTypeEntry ZPFilterBaseTypes[9];

// One row of a filter's parameter range table.
struct ZPFilterMinMaxRow {
    int index;
    float minimum;  // value at knob position 0
    float centre;   // value at knob position 500
    float maximum;  // value at knob position 1000
    bool integer;   // knob-derived values are made whole numbers
    bool useBpm;    // the parameter follows the deck tempo
};

// One entry of a tempo list: a note length in bars (a bar is four beats).
struct ZPFilterTempoEntry {
    const char* label;
    float bars;
};
extern const ZPFilterTempoEntry g_delay_bpm_list[7];
extern const ZPFilterTempoEntry g_chorus_bpm_list[11];
extern const ZPFilterTempoEntry g_resonance_bpm_list[11];
extern const ZPFilterTempoEntry g_phaser_bpm_list[11];

class ZPFilterBase : public QObject {
    Q_OBJECT
public:
    ZPFilterBase();
    ~ZPFilterBase() override;

    virtual int Process(float** in, float** out, int frames) = 0;
    virtual float GetParam(int index) = 0;
    virtual int SetParam(int index, float value) = 0;
    virtual void SaveConfig(QDomElement& filter) = 0;
    virtual void LoadConfig(const QDomElement& filter) = 0;
    virtual int SetBypass(bool on) = 0;
    virtual bool GetBypass() = 0;
    // Clears the filter's state (delay lines, filter memories, envelopes). Safe on the
    // render thread: there the filter's mutex is only tried, and a filter busy with a
    // control call keeps its state until the next reset.
    virtual int Reset() = 0;
    // The settings pane, built once through the registered pane factory (null when
    // there is none); a copy answers its source's pane.
    virtual QWidget* GetSettingsUi(QWidget* parent);
    virtual QString filterIDString() = 0;
    virtual int filterID() = 0;
    // Sets parameter `index` from a knob position; the new position, or 0 when
    // nothing changed.
    virtual int setParamFromUI(int index, int position);
    virtual bool SetSampleRate(int rate) = 0;
    // The owning effect finished switching off: filters with a tail clear it. The
    // base forwards the notice down the chain.
    virtual void effectWasTurnedOff();
    // Resets this filter and every one after it in the chain.
    void resetChain();

    // ---- chain
    ZPFilterBase* nextFilter() const { return m_next; }
    void setNextFilter(ZPFilterBase* next) { m_next = next; }
    int lastResult() const { return m_lastResult; }
    float sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channels; }
    bool isCopy() const { return m_isCopy; }

    void setCurrentDeckBPM(double* bpm) { m_deckBpm = bpm; }
    // The deck tempo the tempo-synchronised parameters follow: 90 BPM without a deck.
    float deckBpm() const { return m_deckBpm ? float(*m_deckBpm) : 90.f; }
    // The length of a tempo-list entry at a tempo, in seconds: 60 / bpm x 4 x bars.
    static float tempoPeriod(float bpm, float bars) { return 60.f / bpm * 4.f * bars; }
    int tempoIndex() const { return m_tempoIndex.load(std::memory_order_relaxed); }
    float lastTempoPeriod() const { return m_lastTempoPeriod; }
    // The row of the parameter that follows the tempo, or -1; its use-BPM flag.
    virtual int tempoRow() const { return -1; }
    // The value a tempo-list entry gives the tempo row at the deck tempo: a rate of 1 / the
    // entry's length (the oscillator filters) unless the filter says otherwise.
    virtual float tempoValueOf(int entry) const;
    bool tempoMode() const;
    // The tempo list of the filter (null without one) and its length.
    virtual const ZPFilterTempoEntry* tempoList(int* count) const;

    // ---- pane support (the pane itself lives above the engine, see FilterPane.h)
    FilterPane* pane() const { return m_pane.get(); }
    // A pane control changed parameter `index` (value and the row's new limits); the
    // filter applies it as its Part says. Runs on the filter's own thread.
    virtual void paneParamChanged(int index, float value, float minimum, float maximum);
    // The text a pane shows for a parameter's value.
    virtual QString paramText(int index);
    double* currentDeckBPM() const { return m_deckBpm; }
    void setSkipFilter(bool skip) { m_skip.store(skip, std::memory_order_relaxed); }
    bool skipFilter() const { return m_skip.load(std::memory_order_relaxed); }

public slots:
    // The pane pattern's common slots.
    void receiveEnableFilter(bool on);
    void receiveResetFilter(bool);
    // Parameter number `number` (from 1) from its slider, and its knob mapping box.
    void receiveParamChanged(int number, float value, float minimum, float maximum, int);
    void receiveParamMappingChanged(int number, int key);
    // The oscillator filters' own controls (nothing for the other kinds), and "Use BPM",
    // which sets the use-BPM flag of the tempo row.
    virtual void receiveLfoTypeChanged(int index);
    virtual void receivePhaseBetweenChanged(int index);
    virtual void receiveNosieAdditionChanged(bool on);
    virtual void receiveUseBPM(bool on);

public:
    // ---- knob mappings (key 1..7 -> parameter numbers counted from 1)
    // Moves `parameter` onto `key` alone; key 0 or below leaves it unmapped.
    void updateParamMap(int key, int parameter);
    // The keys 1..7, rising, whose list holds index + 1.
    QVector<int> getEffectMapingsForFilterParam(int index);
    // Appends `parameter` to the list of `key`, also when the list holds it already (a
    // description read twice lists it twice). Numbers that name no parameter of this
    // filter are refused, and a key holds at most kMaxMappedPerKey entries.
    void addParamMapping(int key, int parameter);
    static constexpr int kMaxMappedPerKey = 32;
    // A copy of the list of one key.
    QVector<int> mappingsOfKey(int key);

    // Hands knob `knob` (0..5) at `value` (0..1000) to every parameter mapped on
    // key knob + 1, along the rest of the chain. The number of parameters set.
    int SetEffectParam(int knob, float value);
    int GetEffectParam(int) { return 0; }

    // ---- range table
    int rowCount() const { return m_rows.size(); }
    const ZPFilterMinMaxRow& row(int i) const { return m_rows[i]; }
    ZPFilterMinMaxRow& row(int i) { return m_rows[i]; }
    void copyMinMaxRangeFrom(const ZPFilterMinMaxRow* rows, int count);
    // Linear position of the current value over the row's whole range (0 for a row
    // whose minimum equals its maximum).
    int paramToUI(int index);
    void changeParam(int index, float value, float minimum, float maximum, int);

    // ---- text forms and conversions
    static QString stringFromIntVector(const QVector<int>& list);
    static QVector<int> intVectorFromString(const QString& text);
    static float computeValueFromUI(int position, float minimum, float centre, float maximum, bool integer);
    static float computeBpmFromUI(int position, float minimum, float centre, float maximum, bool integer);
    // A float as a whole number toward zero, held within the range of int (0 for NaN), so
    // that no value of a description makes the conversion undefined.
    static int wholeTowardZero(double value);

    // ---- factory (the caller owns the filter)
    static ZPFilterBase* CreateFilterInstance(const QString& name, float sampleRate, int channels);
    static ZPFilterBase* CreateFilterInstance(ZPFilterBaseType_enum kind, float sampleRate, int channels);
    static ZPFilterBase* DuplicateFilterInstance(ZPFilterBase* filter);

    // True on the thread running an effect's DSP callback (set by the callback).
    static bool onMixingThread();
    static void setOnMixingThread(bool on);
    // Whether a filter's mutex was found held on this thread since the last call (and
    // clears the mark): the effect applies a knob value again when its step met a busy
    // filter.
    static bool takeMissedLock();

protected:
    // Takes the filter's mutex: waits on the owner's thread, only tries on the mixing
    // thread. False when the mutex was not taken (marked for takeMissedLock).
    bool lockKit();
    // The end of a switch-off met the owner holding the filter: the tail is cleared before
    // the filter's next block, so no echo of before the switch-off comes back.
    bool takeTailClear() { return m_tailClearPending.exchange(false, std::memory_order_relaxed); }
    // Clears the tail with `clear` under the filter's mutex, or, when the owner holds it just
    // now, marks it for the next block (whose Process calls takeTailClear first).
    template <class Clear> void clearTailNowOrNextBlock(Clear&& clear)
    {
        if (lockKit()) {
            takeTailClear();
            clear();
            unlockKit();
        } else {
            m_tailClearPending.store(true, std::memory_order_relaxed);
        }
    }
    void unlockKit() { m_mutex.unlock(); }
    // Passes the block to the next filter when this one succeeded.
    int processNext(float** in, float** out, int frames);
    // Common part of reading and writing the numbered parameter elements
    // ("param1".."paramN"), falling back to `defaults` for what does not parse.
    void loadNumberedParams(const QDomElement& filter, const ZPFilterMinMaxRow* defaults, int count,
                            int skipParam = -1);
    void saveNumberedParams(QDomElement& filter, int count, int skipParam = -1);
    // Reads one parameter element into row `index` (min, max, value, mappings).
    void loadParamElement(const QDomElement& e, int index, const ZPFilterMinMaxRow& fallback);
    void saveParamElement(QDomElement& filter, const QString& tag, int index);
    // The frame's "enabled" attribute: an int that parses sets the bypass (0 bypasses).
    void loadEnabled(const QDomElement& filter);
    void saveEnabled(QDomElement& filter);
    // Carries the state of `source` into this filter through a scratch element.
    void copyStateFrom(ZPFilterBase* source);
    // A copy shares its source's pane and connects its controls to itself.
    void sharePaneOf(ZPFilterBase* source);

    // ---- tempo-synchronised parameters
    // Reads a numbered parameter element, or for the tempo row its tempo index (clamped
    // to the list), as every tempo-synchronised filter does.
    void loadTempoParams(const QDomElement& filter, const ZPFilterMinMaxRow* defaults, int count);
    void saveTempoParams(QDomElement& filter, int count);
    // The tempo index a knob position picks over the whole list.
    int tempoIndexFromUI(int position) const;
    void setTempoIndex(int index);
    // Reads and writes "lfo-type", "phase" and "noise-addition" (the oscillator filters).
    struct OscillatorSettings {
        int lfoType = -1, phase = -1, noise = -1; // -1: missing or refused
    };
    static OscillatorSettings readOscillator(const QDomElement& filter);
    static void writeOscillator(QDomElement& filter, int lfoType, int phase, bool noise);

    ZPFilterBase* m_next = nullptr;
    int m_lastResult = 0;
    float m_sampleRate = 44100.f;
    int m_channels = 2;
    bool m_isCopy = false;
    QHash<int, QVector<int>> m_mappings;
    double* m_deckBpm = nullptr;
    float m_lastTempoPeriod = 90.0f;
    std::atomic<int> m_tempoIndex{0};
    std::shared_ptr<FilterPane> m_pane;
    std::atomic<bool> m_skip{false};
    std::atomic<bool> m_tailClearPending{false};
    QMutex m_mutex;
    QVector<ZPFilterMinMaxRow> m_rows;
};

} // namespace dj::audio
