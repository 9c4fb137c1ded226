#pragma once
// One deck of the mixer: it loads a track, decodes it into its ring buffer on a thread
// of its own, plays it through the scratcher (speed, direction, tempo, key) into the
// deck mixer, carries the deck's DSP chain (effects, equaliser, filters, gain), splits
// the result into every output, and reports its whole state on stream_property_changed.
//
// Threads: every public operation runs on the engine thread (the deck lives there).
// The stream procedures and the DSPs run on the render thread (BassStream_render.cpp);
// they read atomics and lock-free values only, never wait, allocate or do I/O. What they
// have to tell the deck (the play notice) they leave in atomics that the deck's notice
// timer turns into signals on the engine thread.

#include "app/bus/audio_enum.h"
#include "app/bus/AudioProperty.h"
#include "app/bus/audiotypes.h"
#include "app/bus/control_value.h"
#include "app/bus/error_enum.h"
#include "app/bus/settings_categories.h"
#include "audio/deck/DeckBankState.h"
#include "audio/deck/DeckCueState.h"
#include "audio/deck/DeckEqState.h"
#include "audio/deck/DeckLoopState.h"
#include "audio/deck/DeckPitchState.h"
#include "audio/deck/IBeatNotify.h"
#include "audio/deck/ScratcherProxy.h"
#include "audio/deck/BuiltinAudioEffect.h"
#include "audio/deck/EffectBank.h"
#include "app/bus/deck_reports.h"
#include "audio/deck/SplitterManager.h"
#include "audio/sampler/ArrangerDeck.h"
#include "audio/sampler/BassRecordStream.h"
#include "audio/sampler/BassSample3.h"
#include "audio/sampler/TempoProvider.h"
#include "sound/core/sound.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class RecordingCircularBuffer;


namespace dj::audio {

class BassCircularBuffer;
class Scratcher;
class BassDetectPeaksThread;

// The volume interface through which the engine reads and writes a deck's loudness.
class Deck {
public:
    virtual ~Deck() = default;
    virtual float getVolume() = 0;
    virtual int getRealVolume() = 0;
    virtual float getFade() = 0;
    virtual float getMasterDeckVolume() = 0;
    virtual bool setVolume(float volume) = 0;
    virtual bool applyFade(float fade) = 0;
    virtual bool setMasterDeckVolume(float volume) = 0;

    bool m_deckFlag = true;
    int m_deckValue = 0;
    int m_deckNumber = -1;
};

// The colours of the record-side waveform, dark red (quiet or spiky) to yellow-green
// (dense and loud), and the interpolation between them (x from 0 to 1).
extern const unsigned int colors[8];
extern const int ncolors;
unsigned int InterpolateColor(float x, const unsigned int* table);

// The parameters of the gain DSP: the target factor written by the engine thread, the
// current factor owned by the render thread.
struct GainDspParams {
    std::atomic<float> target{1.0f};
    float current = 1.0f;
};

// What the track stream's procedure reads: the side it plays.
struct PlaySide {
    class BassStream* deck = nullptr;
    Scratcher* scratcher = nullptr;
    BassCircularBuffer* buffer = nullptr;
    snd::Handle stream = 0;
};

class BassStream : public SplitterManager, public Deck, public IBeatNotify {
    Q_OBJECT
public:
    BassStream(int deckNumber, BassRecordStream* recorder, QObject* parent = nullptr);
    ~BassStream() override;

    // ---- deck object and mixer
    bool init(int sampleRate);
    bool createDeckMixer();
    void closeDeckMixer();
    void close();
    bool isPlaying();
    bool isTrackLoaded();
    // The beat-aligned flag (the engine's; nothing of the deck reads it).
    void setBeatAligned(bool aligned) { m_beatAligned = aligned; }
    bool isBeatAligned() const { return m_beatAligned; }
    bool isReady() const { return m_ready; }
    int deckNumber() const { return m_deckNumber; }
    snd::Handle deckMixer() const { return m_deckMixer; }
    snd::Handle trackStream() const { return m_trackStream; }
    BassCircularBuffer* playBuffer() const { return m_playBuffer; }
    Scratcher* playScratcher() const { return m_playScratcher; }
    ScratcherProxy& proxy() { return m_proxy; }
    // The engine's output mixers; set right after construction.
    void setOutputMixers(QVector<AudioMixer*>* mixers) { m_outputMixers = mixers; }
    static int TrackFileStreamProc(float* buffer, int frames, void* user);

    // ---- loading
    bool OpenStream(QString path, dj::AUDIOTrackInfo info);
    void updateLength();
    double getOriginalLength();
    void reAnalyzePeaks();
    void readInitialProperties();
    static void updateMediaInfoWithBass(QString path, dj::AudioMediaInfo* info);
    static double getSize(snd::Handle channel);
    static double getLength(snd::Handle channel);
    static double getBitrate(snd::Handle channel);
    static float getSamplerate(snd::Handle channel);
    const dj::AUDIOTrackInfo& trackInfo() const { return m_trackInfo; }
    const dj::AUDIOBPMResults& bpmResults() const { return m_trackInfo.bpmResults; }
    double currentBpm() const { return m_currentBpm; }

    // ---- state report
    void sendProperties();
    void sendLoopInfo();

    // ---- gain and pass filters
    bool SetLPF(float frequency, int on);
    bool SetHPF(float frequency, int on);
    bool SetNotch(float frequency, int on);
    static void GainDSP(snd::Handle dsp, snd::Handle channel, float* buffer, int frames,
                        int channels, void* user);
    float gainTarget() const { return m_gainParams.target.load(); }
    snd::Handle lowPassFx() const { return m_eqState.lpfFx; }
    snd::Handle highPassFx() const { return m_eqState.hpfFx; }
    snd::Handle notchFx() const { return m_eqState.notchFx; }

    // ---- pre-listen
    bool PrelistenTrack(QString path);
    snd::Handle prelistenStream() const { return m_prelistenStream; }

    // ---- transport and positions
    bool play();
    bool pause();
    bool stop();
    bool restart();
    void plugToMixer(int);
    void unplugFromMixer(int);
    void setCurrentDeviceEnabled(bool enabled) { m_deviceEnabled = enabled; }
    bool setPlayReverse(int reverse);
    bool isPlayingReverse();
    bool setBytesPosition(quint64 frame, bool skipLoopCheck);
    bool setSecPosition(double seconds, int skipLoopCheck);
    bool setPositionFromUIValue(dj::control_value value);
    double getSecPosition();
    double getOriginalSecPosition();
    // The same without waiting: false while another thread holds the position lock (a
    // load in progress).
    bool tryOriginalSecPosition(double& seconds);
    quint64 getMixerBytesPosition(bool runningLoop);
    quint64 getBytesSize();
    double getCurrentLength() const { return m_currentLength; }
    int getNumChannels();
    bool isStereo();
    void seek_timer_start(double step);
    void seek_timer_stop();
    bool is_timer_seeking() const { return m_seekTimer != nullptr; }

    // ---- volume and fade (the Deck interface)
    float getMasterDeckVolume() override;
    float getVolume() override;
    int getRealVolume() override;
    float getFade() override;
    bool setVolume(float volume) override;
    bool applyFade(float fade) override;
    bool setMasterDeckVolume(float volume) override;

    // ---- beats and automix
    void recomputeBeatsList(double shift);
    void resetBpmOffset();
    void receiveBeatFromTrack(long long beat, double time) override;
    void sendCurrentBeatId();
    void installAutomixTrigger(double leadSeconds);
    void signalAutomixTriggered();
    long long currentBeatIndex() const { return m_currentBeat.load(); }
    double playedSeconds() const { return m_playedSeconds.load(); }

    // ---- sample slots
    void readSamples();
    void saveConfigState();
    BassSample3* sampleSlot(int slot) const { return m_samples.value(slot, nullptr); }
    void stopAllSamples();
    void sendSamples(int slot = 0);
    void sendSamplesProperties();
    double getSamplePosition(int slot);
    bool sampleIsPlaying(int slot);
    void playSample(int slot);
    void stopSample(int slot);
    void restartSample(int slot);
    void toggleLoopForSample(int slot);
    void setSampleVolume(int slot, float volume);
    AudioProperty getSampleVolume(int slot);
    void loadSample(int slot, QString path);
    void saveSample(int slot, QString name);
    void recordSample(int slot);
    void stopRecordSample(int slot);
    void generateSampleFromFile(int slot, QString file, double start, double end);
    void sampleRanamed(QString oldPath, QString newPath);
    void playArranger();
    void stopArranger();
    void MultiplyArrangerStepsPerBeat(double factor) { emit MultiplyStepsPerBeat(factor); }
    TempoProvider& tempoProvider() { return m_tempoProvider; }
    ArrangerDeck& arranger() { return m_arranger; }

    // ---- deck modes and time-shift recording
    dj::UIPanelDeckMode getDeckMode() const { return m_deckMode; }
    void setDeckMode(dj::UIPanelDeckMode mode);
    void toggleDeckRecording();
    bool isDirectRecordingEnabled();
    void setEasyLoopMode(bool on);
    static void TimeShiftRecordingDSP(snd::Handle dsp, snd::Handle channel, float* buffer,
                                      int frames, int channels, void* user);
    static int RecordingFileStreamProc(float* buffer, int frames, void* user);
    static void RecordingFreqProcessing(QByteArray data, int, int, void* user);
    RecordingCircularBuffer* rollingBuffer() const { return m_rollingBuffer; }
    snd::Handle recordInputMixer() const { return m_recordInputMixer; }
    int recordRingSize();

    // ---- cue points (BassStream_cues.cpp)
    // Cue numbers are keys of an ordered map: any int, no limit on the count. Positions
    // are frames of the decoded file; seconds = frames / the file's rate (44100 with no
    // file). Reports go out on stream_property_changed with the deck's number.
    const QMap<int, dj::AudioCue>& cues() const { return m_cueState.points; }
    // Sets cue `number` at `seconds` when a track is loaded (as setCue); true when set.
    bool addCue(int number, double seconds);
    // Presses of the hot-cue action on this deck that are not yet released; only the
    // engine's hot-cue case changes it.
    int heldHotCues() const { return m_cueState.heldHotCues; }
    void setHeldHotCues(int count) { m_cueState.heldHotCues = count; }
public slots:
    bool isCueSet(int number);
    // At the current mixer position; nothing without a loaded track. A cue that exists
    // keeps its name. The cue becomes active and AUDIO_cue_set goes out.
    void setCue(int number);
    // At `seconds` of the track: before its start (or not a number) at the start, past
    // its end refused (false, nothing reported).
    bool setCue(int number, double seconds);
    // False (and no change) when the cue is not set; else AUDIO_cue_set with the record.
    bool setCueName(int number, QString name);
    // 0 stands for the active cue. AUDIO_cue_removed, then AUDIO_cues_after_removal.
    void removeCue(int number);
    // AUDIO_cue_removed for each cue in ascending order; the stored cues stay.
    void removeAllCues();
    // AUDIO_jumped_to_cue, then the jump (a loop the jump leaves is broken).
    void goToCue(int number);
    int getActiveCue() const { return m_cueState.active; }
    void setActiveCue(int number) { m_cueState.active = number; }
    void setActiveCueToFirst();
    bool posIsAtCue(int number);
    bool isCueing() const { return m_cueState.cueing; }
    bool isSmartCueing() const { return m_cueState.cueing; }
    void setCueing(bool on);
    void setSmartCueing(bool on);
    bool isHotCueing() const { return m_cueState.hotCueing; }
    void setHotCueing(bool on) { m_cueState.hotCueing = on; }
public:
    // ---- end of cue points

    // ---- loops (BassStream_loops.cpp)
    // One loop at a time: a start and an end in frames of the decoded file, kept in the
    // record the active scratcher reads while it loops. Bounds may be set without the
    // deck looping. Seconds are frames / the file's rate. Engine thread only.
    void SetLoopLength(double beats) { m_loopState.length.value = beats; }
    double GetLoopLengthBeats();
    // The loop-length property itself (1/32 to 64 beats, centre 4), for value rules
    // that keep state in it (temporary values).
    AudioProperty* loopLengthProperty() { return &m_loopState.length; }
    // -1 when the bound is not set or no track is loaded.
    double GetLoopStart();
    double GetLoopEnd();
    // End minus start when both are set and a track is loaded, else 0.
    double GetLoopLengthSeconds();
    // 60 / the track's own BPM; 1.5 when that BPM is below 40.
    double GetBeatInterval();
    // The start at the play position (always true), or at `seconds` (false without a
    // loaded track); with resize it is fitted to the beat grid in easy-loop mode.
    bool SetLoopStart(bool resize = false);
    bool SetLoopStart(double seconds, bool resize = false);
    // The end at the play position (auto-loop mark = easy-loop mode) or at `seconds`
    // (mark = autoLoop); with resize fitted to the grid. True when the deck now loops;
    // false when the end is not after the start (the end stays stored).
    bool SetLoopEnd(bool resize = false);
    bool SetLoopEnd(double seconds, bool resize = false, bool autoLoop = false);
    // Leaves the loop and clears both bounds; false without a scratcher.
    bool removeLoop();
    bool isLooping();
    // Breaks the loop when a jump to `seconds` leaves it (more than 2 frames before its
    // start, or after its end) and reports the loop.
    void breakLoopIfSeekOutOfRange(double seconds);
    // Steps the loop selection ("+" doubles, "-" halves, within 1/32 to 64 beats) and
    // reports it (0.0 while looping).
    void moveLoopSelection(dj::UIValueEnum kind);
    // The loop length the next loop uses, in beats; 0 when not chosen yet.
    double getLoopSelection() const { return m_loopState.selected; }
    void setLoopSelection(double beats) { m_loopState.selected = beats; }
    bool getEasyLoopMode() const { return m_loopState.easyMode; }
    bool getRunningLoopMode() const { return m_loopState.runningMode.load(); }
    // Ignored while looping; else stored and reported.
    void setRunningLoopMode(bool on);
    // Loops between two frames at once (the auto-loop mark takes the easy-loop mode)
    // and reports the loop; false when the end is not after the start.
    bool setLoop(quint64 startFrame, quint64 endFrame);
    // Fits the bounds that are set to the beat grid (easy-loop mode only).
    void resizeLoopToBeats();
    // A loop's volume DSP: nothing is set; both answer true.
    bool SetLoopVolDSP(quint64 startFrame, quint64 endFrame);
    bool RemoveLoopVolDSP();
    // ---- end of loops

    // ---- pitch, tempo, key and BPM (BassStream_pitch.cpp, BassStream_bpm.cpp)
    // Percentages are relative to the track's own speed (0 % plays it as it is). With key
    // lock on the pitch moves the scratchers' tempo ratio (time stretching), with key lock
    // off their rate factor (resampling, key and tempo together).
    float getPitch();
    float getTempo();
    float getPercentSamplerate();
    bool setPitch(float percent, bool clearOverride);
    bool setPercentSamplerate(float percent);
    bool setTempo(float percent);
    bool resetTempo();
    bool getKeylock() const { return m_pitchState.keyLock; }
    void setKeylock(bool on);
    void toggleKeylock();
    // The gradual return of the pitch to 0 %, 0.5 % per 100 ms tick.
    bool isPitchReseting() const { return m_pitchState.resetTimer != nullptr; }
    void pitchReset_start();
    void pitchReset_stop();
    void onTimer_pitch_reset();
    // A bend of the tempo by `amount` (0.01 is 1 %): timed (releaseMs > 0, from jog
    // ticks, ends when no call came within one interval) or instant (releaseMs <= 0, from
    // a held button, ends with an amount of 0).
    bool setPitchBend(double amount, int releaseMs);
    double timedBendAmount() const { return m_pitchState.timedBendAmount; }
    double instantBendAmount() const { return m_pitchState.instantBendAmount; }
    // Key shift in semitones; applied to the scratchers only while the key knob is on.
    float getKey();
    bool setKey(float semitones);
    void toggleKey(int on);
    bool isKeyKnobOn() const { return m_pitchState.keyKnobOn; }
    static double keyRatioFor(double semitones);
    int getSamplerate();
    bool setSamplerate(int hz);
    void resetSamplerate();
    // The pitch and key parameters, for the engine's actions and pitch range.
    AudioProperty* pitchProperty() { return &m_pitchState.pitch; }
    AudioProperty* keyProperty() { return &m_pitchState.key; }

    double getOriginalBPM();
    double getBPM();
    bool setBPM(double bpm);
    bool setEditBPM(double bpm);
    double getNextBeat(double seconds);
    double getNextBeat();
    double getPreviousBeat(double seconds);
    // Rebuilds the beat list from `first` (seconds of the track) at the track's BPM up
    // to the track's duration; false without a BPM.
    bool rebuildBeatsFrom(double first);

    // Tap tempo: while listening, each bpmTap measures the time since the previous one;
    // the average of the last ten intervals is the tapped BPM. Two seconds without a tap
    // end listening and, after at least three taps, make the tapped BPM and the first tap
    // the track's new beat grid.
    void toggleBpmTapListen();
    void bpmTap();
    void onTapTimerTimeout();
    bool isBpmTapListening() const { return m_pitchState.tap.listening; }
    double tappedBpm() const { return m_pitchState.tap.bpm; }

    // The clock of tap tempo and of the engine's pitch magnet: Sys::GetSeconds unless
    // one is set (null restores it).
    void setClock(double (*clock)()) { m_clock = clock; }
    double clockSeconds() const;

    // The deck's own analysis results: the analysis thread reports to the library instead.
public slots:
    // A new BPM of the track's own: the grid is rebuilt from its first beat.
    void updateOrigBPM(double bpm);
    // The beat positions from the earliest beat after 0 to the track's end (AUDIO_beats).
    void sendBeats();
    void bpm_results_received(AUDIOEnum property, int channel, QVariant value);
    void beats_results_received(AUDIOEnum property, int channel, QVariant value);
    void key_results_received(AUDIOEnum property, int channel, QVariant value);

public:
    // The engine's pitch magnet state of this deck (used only by the "pitch" action).
    double m_snapPitch = 0;
    double m_snapTime = 0;
    bool m_snapArmed = true;
    // ---- end of pitch, tempo, key and BPM

    // ---- equaliser, kills, filter effects and dynamics (BassStream_eq.cpp)
    void SetDSP_EQ();
    void SetDSP_BASSFX_EQ(bool on);
    void SetDSP_PostFiltering();
    void SetDSP_FilterEffect();
    void SetDSP_MagicCrossfaderEffect();
    void Update_EQ(bool reload);
    bool setBass(float value);
    bool setMid(float value);
    bool setTreble(float value);
    // Knob 0 of a band effect: the value last sent to it, band fade included.
    float getBass();
    float getMid();
    float getTreble();
    // Band crossfader input (band 0 low, 1 mid, 2 high); false without a deck mixer or
    // for another band.
    bool applyEQFade(float fade, int band);
    bool killBass(int on);
    bool killMid(int on);
    bool killTreble(int on);
    void toggleKillBass();
    void toggleKillMid();
    void toggleKillTreble();
    // Kills through the deck's own low-pass and high-pass filters (not used by the engine).
    void UpdateKillBands();
    void setPassFilterAmount(dj::control_value value);
    void togglePassFiltering(int mode);
    void setMagicCrossfaderAmount(float amount);
    void toggleMagicCrossfader();
    bool isKilled(int band) const;
    bool allKilled() const { return m_eqState.killAll != 0; }
    float bandFade(int band) const { return unsigned(band) < 3 ? m_eqState.bandFades[band] : 0.0f; }
    bool passFilterOn() const { return m_eqState.passFilterOn; }
    double passFilterAmount() const { return m_eqState.passFilterAmount.value; }
    bool magicCrossfaderOn() const { return m_eqState.magicOn; }
    float magicCrossfaderAmount() const { return m_eqState.magicAmount; }
    int eqType() const { return m_eqState.type; }
    // The band effects (0 low, 1 mid, 2 high), the filter effects and the kill filters
    // (stage × 3 + band); null or 0 when absent.
    class CAudioEffectZPEffect* bandEffect(int band) const;
    class CAudioEffectZPEffect* postFilteringEffect() const { return m_eqState.postFilter.get(); }
    class CAudioEffectZPEffect* lowPassEffect() const { return m_eqState.lowPassEffect.get(); }
    class CAudioEffectZPEffect* highPassEffect() const { return m_eqState.highPassEffect.get(); }
    class CAudioEffectZPEffect* magicFaderEffect() const { return m_eqState.magicEffect.get(); }
    snd::Handle killFilter(int index) const { return unsigned(index) < 9 ? m_eqState.peakEqFx[index] : 0; }
    bool killFiltersInstalled() const { return m_eqState.peakEqOn; }
    // ---- end of equaliser

    // ---- effect banks (BassStream_banks.cpp)
    // Two banks (0 and 1), each an ordered list of effects between a dry copy and a
    // dry/wet mix on the deck mixer. Slots are numbered from 1 and name list indexes.
    void initEffects();
    // Applies the embedded ranges file to the nine built-in entries from `first`.
    bool loadEffectsXml(BassEffect* first);
    // Writes the ranges of bank 0's built-in effects to `path` (atomically); false when
    // it cannot be written. Nothing in the program calls it.
    bool createEffectsXml(const QString& path);
    void resetEffects();
    bool ActivateEffect(int slot, int on, int bank);
    void toggleEffectBank(int bank);
    void setEffectBankWetness(int bank, float wetness);
    void clampEffectBankWetness(int bank, float a, float b);
    bool ModifyEffectParam(int effect, int parameter, float value, int bank);
    bool ModifyEffectParamLimits(int effect, int parameter, double a, double b, int bank);
    void StoreRestoreNonMacroVal(bool store, int bank);
    void resetEffectsToDefault();
    void sendEffects(int bank);
    void saveEffects() {}
    void deleteEffects();
    void updateCustomEffects(EffectConfig* list);
    // What the engine's effect actions read and write.
    int effectCount(int bank) const { return validBank(bank) ? int(m_bankState.effects[bank].size()) : 0; }
    const BassEffect* effectEntry(int index, int bank) const;
    BassEffect* effectEntry(int index, int bank)
    {
        return const_cast<BassEffect*>(std::as_const(*this).effectEntry(index, bank));
    }
    QVector<int>& effectSlots(int bank) { return m_bankState.effectSlots[bank & 1]; }
    const QVector<int>& effectSlots(int bank) const { return m_bankState.effectSlots[bank & 1]; }
    // The list index that slot s (from 1) shows; -1 when there is no such slot.
    int effectAtSlot(int slot, int bank) const;
    int currentEffect() const { return m_bankState.currentEffect; }
    void setCurrentEffect(int index) { m_bankState.currentEffect = index; }
    int selectedEffectSlot() const { return m_bankState.selectedSlot; }
    void setSelectedEffectSlot(int slot) { m_bankState.selectedSlot = slot; }
    float effectBankWetness(int bank) const;
    bool effectBankOn(int bank) const;
public slots:
    void receiveCustomEffectListElementAdded(dj::audio::CAudioEffectZPEffect* effect);
    void receiveCustomEffectListElementEdited(dj::audio::CAudioEffectZPEffect* effect);
    void receiveCustomEffectListElementAboutToBeRemoved(dj::audio::CAudioEffectZPEffect* effect);
public:
    // ---- end of effect banks

    int getOriginalSamplerate();

public slots:
    // Starts the splitters; a slot for callers by name, none of which the program has.
    bool startBassPipeline();
    bool setGain(float dB);
    float getGain() { return float(m_gain.value); }
    // The channel-volume and gain properties themselves, for value rules that keep
    // state in them (a held temporary value, a controller's soft takeover).
    AudioProperty* volumeProperty() { return &m_volume; }
    AudioProperty* gainProperty() { return &m_gain; }
    quint32 getLevel();
    void updateBeatInfo();
    bool databaseTagChanged(dj::AUDIOTrackInfo info);
    // The library's record of the loaded track, taken (databaseTagChanged) when it tells
    // something new: other media information or another first beat. True when taken.
    bool takeLibraryRecord(const dj::AUDIOTrackInfo& record);
    void receiveFileError(QString message);
    void receiveSettingsChanged(SettingsCategory_enum category);
    void receiveSyncSignal(int id);
    void receiveRecordingCanceled();
    void receiveRecordingBufferLevel(double level);
    void onTimer_seek();
    void onTimer_pitch_bend();
    void receive_scratch_timed_out();
    void scan_peaks_thread_finished();
    bool setBytesPosition(quint64 frame) { return setBytesPosition(frame, false); }

signals:
    void stream_property_changed(AUDIOEnum property, int channel, QVariant value);
    void stream_error(DJErrorEnum error, int channel, QVariant value);
    void scan_peaks_thread_seek_send(double seconds);
    void MultiplyStepsPerBeat(double factor);

public:
    // The largest sample the deck's chain takes in and gives out (+24 dBFS): far above any
    // music, far below what would overflow a filter. A sample that is not a finite number
    // becomes silence.
    static constexpr float kSampleBound = 16.0f;
    // The most beats a beat grid holds (a whole day at 720 BPM): the BPM and the length
    // that size it come from the library or a user's edit.
    static constexpr long long kMaxBeats = 1LL << 20;
    // Logs what the render thread counted in the deck's scratchers (a refused stretch or
    // pitch factor, a stretcher error) and ring buffers, once for each change; the
    // engine's tick calls it.
    void logRenderNotices();

    // The timers that carry what the render thread leaves for this thread (the deck's own,
    // its scratchers' and its sample slots') run only while a notice can come: while the
    // deck or one of its slots can sound, for kNoticeHoldMs after anything that may start
    // it or move it (a seek can cross a mark) and whenever a notice is waiting. Nothing is
    // delivered later than with timers running all along: keepNoticing() comes before
    // whatever may start the deck, and the engine's tick calls updateNoticing().
    static constexpr int kNoticeHoldMs = 2000;
    void keepNoticing();
    void updateNoticing(int elapsedMs);
    bool noticeTimersRunning() const;

private slots:
    void deliverNotices();

private:
    bool mayNotice();
    bool noticeWaiting();
    void setNoticing(bool on);
    int m_noticeHoldMs = kNoticeHoldMs; // what is left of the hold the last keepNoticing() gave
    bool m_noticing = true;

private:
    void emitProperty(AUDIOEnum property, const QVariant& value)
    {
        emit stream_property_changed(property, m_deckNumber, value);
    }
    void reportFileError(const QString& text);
    double rate();
    // The frame of the track at `seconds`, held within the track.
    quint64 frameOfSeconds(double seconds);
    long long currentFrame();
    dj::AUDIOLength trackLengthRecord(double length, bool flag);
    void makeWaveformBuffers(double length);
    bool setBiquad(snd::Handle& fx, snd::fx::BiquadKind kind, float frequency, int on,
                   float q, const char* name);
    void countPlayedTime(const PlaySide* side, int frames);
    // Takes the track stream out of the deck mixer and frees it, then the play scratcher
    // and the play buffer.
    void freeTrackSide();
    void prepareSpareScratcher(int rate);

    // Bases' data and the engine's objects.
    QVector<AudioMixer*>* m_outputMixers = nullptr;
    BassRecordStream* m_recorder = nullptr;

    QVector<double> m_beatPositions;
    int m_resume = 0;

    // Waveform of the rolling record buffer, guarded by m_recordWaveMutex.
    QMutex m_recordWaveMutex;
    QByteArray m_recordPending;
    int m_recordBlocksWritten = 0;
    int m_recordRingSize = 0;
    bool m_recordWrapped = false;
    QSharedPointer<float> m_recordPeaks;
    QSharedPointer<float> m_recordMaxima;
    QSharedPointer<unsigned int> m_recordColours;

    AudioProperty m_masterDeckVolume{0, 1, 1};
    AudioProperty m_volume{0, 100, 50};
    AudioProperty m_gain{-19.2361f, 4.7639f, -7.2361f};
    bool m_ready = false;

    ScratcherProxy m_proxy;
    Scratcher* m_playScratcher = nullptr;
    BassCircularBuffer* m_playBuffer = nullptr;
    Scratcher* m_recordScratcher = nullptr;
    BassCircularBuffer* m_recordBuffer = nullptr;
    RecordingCircularBuffer* m_rollingBuffer = nullptr;
    snd::Handle m_recordInputMixer = 0;
    snd::Handle m_timeShiftDsp = 0;
    snd::Handle m_recordStream = 0;
    dj::AUDIOCircularBufferStatus m_circularStatus;
    dj::UIPanelDeckMode m_deckMode = dj::DECK_MODE_PLAYER;
    std::atomic<int> m_deckModeNow{0}; // the mode as the render thread reads it
    std::atomic<bool> m_directModeNow{true}; // "record-direct-mode", for the render thread
    TempoProvider m_tempoProvider;
    QTimer* m_seekTimer = nullptr;
    QByteArray m_prelistenBuffer;
    QMutex m_scratcherMutex;
    bool m_deviceEnabled = true;
    QTimer m_scratchTimeout;
    double m_seekStep = 0;
    bool m_trackLoaded = false;
    // Set by the engine on the deck it moved into line with the other deck's beats,
    // cleared on the other deck; cleared on every load.
    bool m_beatAligned = false;
    QMap<int, BassSample3*> m_samples;
    // The same slots for the render thread, which must not walk a map being rebuilt.
    std::array<std::atomic<BassSample3*>, 4> m_beatSlots{};
    snd::Handle m_deckMixer = 0;
    snd::Handle m_trackStream = 0;
    ArrangerDeck m_arranger;
    bool m_scratching = false;
    BassDetectPeaksThread* m_peaksThread = nullptr;
    float m_fade = 1.0f;
    double m_currentLength = 0;
    float m_fileSampleRate[2] = {0, 0};
    int m_endSyncId = 0;
    int m_recordEndSyncId = 0;
    int m_automixSyncId = 0;
    double m_automixLead = 0;
    GainDspParams m_gainParams;
    snd::Handle m_gainDsp = 0;
    // The chain's guards, first and last (BassStream_render.cpp): what comes into the
    // chain from its sources, and what leaves it for the outputs, is finite and held
    // within kSampleBound.
    static void SampleGuardDSP(snd::Handle dsp, snd::Handle channel, float* buffer, int frames, int channels,
                               void* user);
    snd::Handle m_inputGuardDsp = 0;
    snd::Handle m_outputGuardDsp = 0;
    QSharedPointer<float> m_peaks;
    QSharedPointer<float> m_means;
    QSharedPointer<unsigned int> m_colours;
    int m_waveBlocks = 0;
    // Play notice: counted on the render thread, announced by the notice timer.
    std::atomic<bool> m_playNoticeSent{false};
    std::atomic<bool> m_playNoticePending{false};
    std::atomic<double> m_playedSeconds{0};
    int m_mixerRate = 44100;
    double m_currentBpm = 90.0;
    std::atomic<long long> m_currentBeat{-1};
    long long m_lastSentBeat = -1;
    dj::AUDIOTrackInfo m_trackInfo;
    QTimer m_noticeTimer;
    std::unique_ptr<PlaySide> m_side;            // the loaded track's side
    std::atomic<PlaySide*> m_currentSide{nullptr}; // the same, for the render thread
    std::unique_ptr<Scratcher> m_spareScratcher; // a play scratcher with its stretcher ready
    int m_spareRate = 0;

    // ---- private state of cue points
    dj::AudioCue makeCue(int number, quint64 frames, double seconds) const;
    void storeCue(const dj::AudioCue& cue);
    // ---- end of private state of cue points
    // ---- private state of loops
    // Frames of the file for a time of the track, truncated; false for a time that is
    // negative or not a number.
    bool loopFrames(double seconds, unsigned long long& frames);
    // Hands the record to the active scratcher when the end lies after the start.
    bool closeLoop();
    double loopBoundSeconds(unsigned long long frames);
    // Clears both bounds and the auto-loop mark.
    void clearLoopBounds();
    // ---- end of private state of loops
    // ---- private state of pitch, tempo, key and BPM
    bool hasFile() const;
    int fileRate() const;
    double activeRateFactor() const;
    double activeTempoRatio() const;
    double (*m_clock)() = nullptr;
    // ---- end of private state of pitch, tempo, key and BPM
    // ---- private state of the equaliser and filters
    bool setBandKnob(int band, float value);
    bool killBand(int band, int on);
    void sendBandKnob(int band);
    void updateAllKilled();
    // The one effect `name` of ":/config/<file>" on the deck mixer: built on the first
    // call, moved to the mixer's rate and channel on later ones.
    void installFixedEffect(EqEffectPtr& slot, const QString& file, const char* what,
                            const QString& name, int priority);
    // ---- end of private state of the equaliser and filters
    // ---- private state of the effect banks
    static bool validBank(int bank) { return bank == 0 || bank == 1; }
    void fillEntry(BassEffect& entry, int id);
    bool switchEntry(int bank, BassEffect& entry, bool on);
    // ---- end of private state of the effect banks

    // The deck's state by concern; each concern's operations live in its file.
    DeckCueState m_cueState;     // BassStream_cues.cpp
    DeckLoopState m_loopState;   // BassStream_loops.cpp
    DeckPitchState m_pitchState; // BassStream_pitch.cpp, BassStream_bpm.cpp
    DeckEqState m_eqState;       // BassStream_eq.cpp
    DeckBankState m_bankState;   // BassStream_banks.cpp
};

} // namespace dj::audio
