#pragma once
// The audio engine: one object per process, living on its own thread ("Main audio
// controller"). It owns the two decks, the output mixers and inputs, the global mixer
// controls (crossfader, band faders, master and headphone levels), receives every UI
// action in one dispatcher and sends back properties, positions, meters and errors.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

#include "app/bus/audio_enum.h"
#include "app/bus/engine_reports.h"
#include "app/bus/AudioProperty.h"
#include "app/AudioElement.h"
#include "app/bus/audiotypes.h"
#include "app/bus/control_value.h"
#include "app/bus/UIDJError.h"
#include "app/bus/error_enum.h"
#include "app/bus/settings_categories.h"
#include "app/bus/ui_actions.h"
#include "app/bus/user_question.h"
#include "audio/engine/automix_clock.h"
#include "audio/engine/AutomixLibrary.h"
#include "audio/audio_mixer_records.h"
#include "app/bus/settings_types.h"

namespace dj::audio {

class BassStream;
class OutputMixer;
class Deck;

class BassControl : public QObject {
    Q_OBJECT
public:
    // The engine, created on first use (in the GUI thread) with its thread started.
    static BassControl* getInstance();
    static bool exists();
    // Stores the volumes, ends the engine thread and deletes the engine.
    static void release();

    // Returns at once; the engine thread opens its outputs and loads the decks' samples.
    void init();

    QThread* engineThread() const { return m_thread; }

    // The mix recorder (one per process).
    static class BassRecordStream* recorder();

    // Counters for diagnostics; read from any thread.
    int uiActionsReceived() const { return m_actions.load(); }
    int lastUiAction() const { return m_lastAction.load(); }
    int mixerValuesReceived() const { return m_mixerValues.load(); }
    int deviceChecks() const { return m_deviceChecks.load(); }
    bool outputsOpen() const { return m_outputsOpen.load(); }

    // ---- decks (engine thread)
    BassStream* deck1() const { return m_deck1; }
    BassStream* deck2() const { return m_deck2; }
    Deck* getDeck(int number);
    BassStream* getBrotherDeck(BassStream* deck);
    BassStream* defaultDeck() const { return m_defaultDeck; }
    int selectedDeck() const { return m_selectedDeck; }
    // The deck a channel names, as the dispatcher resolves it (may update the default
    // deck for channel 0). `dropped` is set when the delivery is to be dropped.
    BassStream* resolveChannel(int channel, bool& dropped);
    // Read from the GUI thread by the waveform display's rhythm widget between position ticks.
    double getDeckSecondPosition(int number);
    // The same for another thread that must not wait (the window's animation): false when
    // the deck's position lock is held, or for another deck number.
    bool tryDeckSecondPosition(int number, double& seconds);
    void readSamples();
    void sendSamples();
    void saveConfigState();
    int isAutomix() const { return m_automix; }
    void setAutomix(int on);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    // True while an answer of the library is outstanding; any thread.
    bool awaitsLibrary() const { return m_libraryWaits.load() > 0; }

    // ---- outputs
    const QVector<OutputMixer*>& outputMixers() const { return m_mixers; }
    int outputSampleRate() const { return m_outputRate; }
    bool outputPresent() const { return m_outputPresent; }
    void UpdateMonitorVolumes();
    // Reopens the outputs at the stored rate; the program reopens them by applyOutputsSettings.
    bool CreateMixers();

    // ---- faders (engine thread)
    void getFadeValues1(float position, float& fadeA, float& fadeB) const;
    float getCrossfader() const { return float(m_crossfader.value); }
    bool setDeckVolumes(float factor);
    bool setMasterVolume(float volume);
    float getMasterVolume() const { return float(m_masterVolume.value); }
    float masterVolumeFactor() const { return m_masterFactor.load(std::memory_order_relaxed); }
    bool setHeadphoneVolume(float volume);
    bool setHeadphoneMix(float mix);
    float getHeadphoneVolume() const { return float(m_headphoneVolume.value); }
    float getHeadphoneMix() const { return float(m_headphoneMix.value); }
    void setStreamsVolume(float volume);
    float getStreamsVolume() const;
    void setSamplesVolume(float volume);
    float getSamplesVolume() const;
    bool setMicVolume(float volume);
    float getMicVolume();
    void setCurves(const QList<QPointF>& a, const QList<QPointF>& b);

    static double getNewLoopValue(control_value value, AudioProperty* property, double autoValue);

public slots:
    void received_ui_action(UIActionEnum action, int channel, control_value value);
    void recieved_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void recieved_error(DJErrorEnum error, int channel, QVariant value);
    void receive_messageBox_res(int result, int id);
    void receive_settings_changed(SettingsCategory_enum category);
    void receivedMixerValuesChanged(cfg_mixer mixer);
    void applyOutputsSettings();
    void CloseMixers();
    void OpenMixers(int sampleRate, bool defaultsOnly);
    void OpenMixers(int sampleRate) { OpenMixers(sampleRate, false); }
    void received_WMDeviceChange();
    void emitApplyAudioSettings() { emit applyAudioSettingsOverride(); }
    void onMonitorTimer();
    // Signed distance in seconds between the beats of a at posA and of b at posB
    // (positive when b's beat comes after a's); without positions, at the decks' own.
    double getDistanceBetweenBeats(dj::audio::BassStream* a, dj::audio::BassStream* b, double posA, double posB);
    double getDistanceBetweenBeats(dj::audio::BassStream* a, dj::audio::BassStream* b);
    void receivePerformRealInit();
    void setCrossfader(float position);
    void resetCrossfader();
    void setCrossfaderOnDeck(BassStream* deck);
    void setBassfader(int position) { setBandFader(0, position); }
    void setMediumfader(int position) { setBandFader(1, position); }
    void setHighfader(int position) { setBandFader(2, position); }
    int getBassfader() const { return int(m_band[0].value); }
    int getMediumfader() const { return int(m_band[1].value); }
    int getHighfader() const { return int(m_band[2].value); }

signals:
    void send_audio_property_changed(AUDIOEnum property, int channel, QVariant value);
    void send_audio_position_changed(AUDIOEnum property, int channel, QVariant value);
    void send_audio_visuals_changed(AUDIOEnum property, int channel, QVariant value);
    void send_error(DJErrorEnum error, int channel, QVariant value);
    // A question for the user; the window answers on receive_messageBox_res.
    void show_messageBox(dj::UserQuestion question);
    void sendPerformRealInit();
    void applyAudioSettingsOverride();

private:
    BassControl();
    ~BassControl() override;

    void setBandFader(int band, int position);
    void updateBeatsInSync(double position1, double position2);
    void databaseAction(BassStream* deck, int channel, const control_value& value);
    void analysisFinished(BassStream* deck, int channel, bool temporary, const dj::AUDIOTrackInfo& info);
    // Saves the decks' state and deletes the decks, mixers and timers (once).
    void teardown();
    void sendRecord(int code, const QString& text, int priority);
    // An error of kind `code` to the user interface, with its record for `channel`.
    void sendErrorRecord(DJErrorEnum code, const QString& text, int priority, int channel);
    // The recorder's file and whether it records, as AUDIO_recording_file.
    void sendRecorderFile();
    void sendEngineProp(AUDIOEnum property, const AudioProperty& record, int channel = 0);
    void enableInputForDeck(int deckIndex, bool on);

    // ---- the dispatcher's table (BassControl_dispatch.cpp)
    // A group's handler takes the actions its group lists and returns true when done; false
    // leaves the action to the next group that lists it.
    using ActionHandler = bool (BassControl::*)(UIActionEnum, BassStream*, int, control_value&);
    struct ActionGroup {
        ActionHandler handler;
        std::vector<UIActionEnum> actions;
    };
    using ActionGroups = std::vector<ActionGroup>;
    struct ActionEntry {
        ActionHandler first = nullptr;
        ActionHandler then = nullptr;
    };
    using ActionTable = std::array<ActionEntry, UIActionCount>;
    static const ActionTable& actionTable();
    // Runs an action through the handlers of its groups; true when one took it.
    bool runAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    // Each group file's groups and handlers.
    static ActionGroups transportActions();  // BassControl_transport.cpp
    bool transportAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool seekAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups mixerActions();      // BassControl_mixer.cpp
    bool mixerAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool channelAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool mixerSwitchAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups pitchActions();      // BassControl_pitch.cpp
    bool pitchAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool bpmAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups loopActions();       // BassControl_loops.cpp
    bool loopAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool loopMoveAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups samplerActions();    // BassControl_sampler.cpp
    bool sampleSlotAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool sequencerAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool loopSampleAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups effectActions();     // BassControl_effects.cpp
    bool effectAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool macroPanelAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups panelActions();      // BassControl_panels.cpp
    bool panelAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups automixActions();    // BassControl_automix.cpp
    bool automixAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups libraryActions();    // BassControl_library.cpp
    bool libraryAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    static ActionGroups systemActions();     // BassControl_system.cpp
    bool systemAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool recordingAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool conditionAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool relayAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    bool refreshAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    // Everything the UI shows of the engine and the decks, sent again.
    void refreshUi();
    BassStream* deckOf(int index) const { return index == 0 ? m_deck1 : m_deck2; }

    // ---- questions to the library
    // A reply that hands the answer to `then` in the engine thread, queued; `unanswered`
    // is the answer when the library gives none. Until `then` has run, UI actions and the
    // deck events automix follows are held back; they run afterwards, in their order.
    template <class T, class F>
    LibraryReply<T> whenAnswered(T unanswered, F then);
    // Holds f back while answers are outstanding (true), else leaves it to the caller.
    bool holdWhileLibraryAnswers(const std::function<void()>& f);
    void libraryAnswered();
    // The dispatcher proper, once an action is let through.
    void dispatchAction(UIActionEnum action, int channel, control_value value);
    std::atomic<int> m_libraryWaits{0};
    QList<std::function<void()>> m_heldBack;

    static BassControl* s_instance;
    QThread* m_thread = nullptr;
    bool m_startedSound = false;
    bool m_initialising = false;
    std::atomic<int> m_actions{0};
    std::atomic<int> m_lastAction{-1};
    std::atomic<int> m_mixerValues{0};
    std::atomic<int> m_deviceChecks{0};
    std::atomic<bool> m_outputsOpen{false};

    QStringList m_visiblePanels;
    int m_songEndAlertTime = 30;
    bool m_songEndAlert[2] = {false, false};
    QVector<OutputMixer*> m_mixers;       // owned, one per opened output
    QVector<AudioMixer*> m_mixerRecords;  // what the decks read of each output
    std::vector<AudioElement> m_elements;
    AudioProperty m_crossfader{0, 100, 50};
    AudioProperty m_band[3] = {{0, 100, 50}, {0, 100, 50}, {0, 100, 50}};
    // Each deck's low, mid and high EQ knob as last reported by the deck (0..1000).
    AudioProperty m_deckEq[2][3] = {{{0, 1000, 500}, {0, 1000, 500}, {0, 1000, 500}},
                                    {{0, 1000, 500}, {0, 1000, 500}, {0, 1000, 500}}};
    AudioProperty m_headphoneVolume{0, 1, 0.5};
    AudioProperty m_headphoneMix{0, 1, 0};
    AudioProperty m_masterVolume{0, 1, 1};
    std::atomic<float> m_masterFactor{1.0f}; // read by the output mixers' volume stage
    AudioProperty m_recordingVolume{0, 1, 1};
    AudioProperty m_micVolume{0, 1, 0.5};
    BassStream* m_deck1 = nullptr;
    BassStream* m_deck2 = nullptr;
    BassStream* m_defaultDeck = nullptr;
    int m_selectedDeck = 0;
    int m_selectedSlot[2] = {1, 1};
    bool m_beatsInSync[2] = {false, false};
    QTimer* m_monitorTimer = nullptr;
    cfg_mixer m_mixerSettings;
    bool m_outputPresent = true;
    bool m_scratchMode = true;
    int m_outputRate = 0;
    int m_automix = 0;
    bool m_busy = false;
    unsigned m_positionTicks = 0;
    int m_loadTicks = 0;
    // The positions sent last, and whether their moving holds the outputs in their periods.
    std::array<double, 12> m_lastPositions{};
    unsigned m_lastMoveTick = 0;
    bool m_holdingPeriods = false;

public:
    static constexpr int kMonitorTickMs = 33;

private:
    float m_processorLoad = 0;
    unsigned long long m_cpuBusy = 0, m_cpuTotal = 0;

    // ---- private state of the transport and cue actions
    // The three cue buttons ("cue_stop", "cue_play", "smart_cue") and the hot cues.
    void cueButton(UIActionEnum action, BassStream* deck, const control_value& value);
    void hotCue(BassStream* deck, const control_value& value);
    void syncDeck(BassStream* deck);
    void scratchAction(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    // The jog scratch of a deck, made on first use and owned by the deck.
    class DeckScratch* jogOf(BassStream* deck);
    class DeckScratch* m_jog[2] = {nullptr, nullptr};
    // ---- end of private state of the transport and cue actions
    // ---- private state of the pitch, key and BPM actions
public:
    // Both decks' pitch range, an index into dj::pitch_range (held within the table);
    // stored in the audio settings and reported on channel 0.
    void setPitchRange(int index);
    // The pitch-range index of the audio settings, held within the table: `unset` when
    // nothing is stored, 0 when it is not a number.
    static int storedPitchRange(int unset = 0);

private:
    // The BPM magnet of the pitch slider: catches `pitch` at the other deck's BPM.
    void pitchMagnet(BassStream* deck, double& pitch);
    // The pitch slider: stepped by a BPM step, or set with the magnet.
    void pitchSlider(BassStream* deck, control_value& value);
    // Off while "pitch_bend" hands the jog movement of a stopped deck to
    // "scratch_touchwheel", which then leaves the movement unscaled.
    bool m_jogReentry = true;
    // ---- end of private state of the pitch, key and BPM actions
    // ---- private state of the loop actions
    // A loop of the deck's loop length from its loop start (placed at the play position
    // when there is none); reported when made.
    bool startLoop(BassStream* deck);
    // Leaves the running loop (with its reports) or starts one at the selected length.
    void leaveOrStartLoop(BassStream* deck, int channel, bool leave);
    // The running loop's end moved to its start + the loop length; false when refused.
    bool moveLoopEnd(BassStream* deck);
    // Makes the loop anew between two times; false when its end is refused (the deck
    // then no longer loops, and says so).
    bool remakeLoop(BassStream* deck, double start, double end, bool autoLoop);
    // The engine's own loop reports go out on the action's channel.
    void sendLoopSelection(BassStream* deck, int channel);
    void sendLoopStep(int channel, AUDIOEnum property, const control_value& value);
    // "loop": steps the loop length, or sets it and starts or leaves the loop.
    void setLoopLengthOrToggle(BassStream* deck, int channel, const control_value& value);
    // "loop_length": the running loop a beat (easy-loop mode) or a fine step longer or shorter.
    void resizeLoop(BassStream* deck, int channel, const control_value& value);
    // "loop_shift": the running loop moved by its length (easy-loop mode) or a fine step.
    void shiftLoop(BassStream* deck, int channel, const control_value& value);
    // "seek_loop": the loop, or the play position without one, moved by the loop length.
    void seekByLoop(BassStream* deck, int channel, const control_value& value);
    // ---- end of private state of the loop actions
    // ---- private state of the sampler and sequencer actions
public:
    int selectedSamplerSlot(int deck) const { return deck == 1 || deck == 2 ? m_selectedSlot[deck - 1] : 0; }

private:
    // The slot a sampler channel (deck x 1000 + slot) names; 0 as slot is the deck's
    // selected slot. False for other channels.
    bool samplerSlotOf(int channel, BassStream*& deck, int& slot);
    // The deck of a sequencer channel (deck x 10000 + sample); null for other channels.
    BassStream* sequencerDeckOf(int channel);
    bool cutSamplesFromLoop(UIActionEnum action, BassStream* deck, int channel, control_value& value);
    AudioProperty m_sampleVelocity{0, 1, 0.5};
    AudioProperty m_sequencerVolume{0, 1, 0.5};
    int m_sequencerStep = 0;
    // ---- end of private state of the sampler and sequencer actions
    // ---- private state of the effect actions
public:
    // Macro FX mode of bank `bank` (0 or 1) on both decks: the bank's values are stored
    // when it starts and restored when it ends; knobs 1 to 3 switch on or off together.
    void toggleMacroMode(bool on, int bank);
    // What the effect actions keep per bank (engine thread), in UI units.
    const AudioProperty& knobLowerLimit(int bank, int knob) const { return m_fxKnobLower[bank & 1][(knob - 1) & 3]; }
    const AudioProperty& knobUpperLimit(int bank, int knob) const { return m_fxKnobUpper[bank & 1][(knob - 1) & 3]; }
    const AudioProperty& wetnessLowerLimit(int bank) const { return m_fxWetLower[bank & 1]; }
    const AudioProperty& wetnessUpperLimit(int bank) const { return m_fxWetUpper[bank & 1]; }
    bool macroMode(int bank) const { return m_fxMacroOn[bank & 1]; }
    // Fills both decks' slot lists and the knob limits from the stored effect selection.
    void restoreEffectSlots();
private:
    // Stores both banks' slot lists and knob limits for the next start.
    void storeEffectSlots();
    void resetEffectActionState();
    void announceEffectSlots();
    // The effect actions on bank b of both decks (BassControl_effects.cpp).
    void resetAllEffects(BassStream* deck, int channel);
    void selectEffect(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value);
    void toggleEffect(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value);
    void setEffectParam(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value);
    void setEffectParamLimits(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value);
    void browseEffect(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value);
    void setWetnessLimit(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value);
    void setMacroAmount(UIActionEnum action, BassStream* deck, int channel, int b, control_value& value);
    void clampToKnob(double& x, int bank, int knob, AudioProperty& param);
    AudioProperty m_fxKnobLower[2][4];
    AudioProperty m_fxKnobUpper[2][4];
    AudioProperty m_fxWetLower[2];
    AudioProperty m_fxWetUpper[2];
    AudioProperty m_fxMacroAmount[2];
    bool m_fxMacroOn[2] = {false, false};
    // ---- end of private state of the effect actions
    // ---- private state of the panel actions and automix
public:
    // Starts automix on a playlist of the library (errors go out with the id as channel).
    void BeginAutomix(int playlistId, bool continueAutomix);
    // Opens the track on the deck; while it fails, the library's next automix tracks are
    // tried, each track of the list at most once. `done` learns whether one opened; when
    // none does, automix is off, the deck closed and an error shown.
    void SetAutomixNextValidTrack(dj::AUDIOTrackInfo info, BassStream* deck,
                                  std::function<void(bool)> done = {});
    void startAutomixTimer();
    void cancelAutomixTimer();
    int isAutomixFading() const { return m_automixFading; }
    BassStream* GetOtherAutomixDeck(BassStream* deck) const { return deck == m_deck2 ? m_deck1 : m_deck2; }
    BassStream* setInactiveDeck();
    BassStream* automixDeck() const { return m_automixDeck; }
    bool automixTimerRunning() const { return m_automixTimer != nullptr; }
    // The library automix asks for its tracks; null restores the library singleton's port.
    void setAutomixLibrary(class AutomixLibrary* library);
    // Deck events automix follows: AUDIO_automix_point and AUDIO_end_of_track.
    void automixDeckEvent(AUDIOEnum property, int channel, QVariant value);
    const QStringList& panelList() const { return m_visiblePanels; }

public slots:
    // One step of the automix crossfade.
    void onAutomixCrossfadeTimer();
    // The user's answer to the question before automix unloads the playing decks.
    void automixQuestionAnswered(int button, int id);

private:
    void sendAutomixError(const QString& text, int channel);
    void askBeforeAutomix(const QString& text, int playlistId);
    void prepareNextAutomixTrack(const control_value& value);
    void sendAutomixProgress();
    void askForAnalysis(const dj::AUDIOTrackInfo& info, BassStream* deck);
    void firstBeatCue(BassStream* deck, const dj::AUDIOTrackInfo& info);
    void loadNextAutomixTrack(BassStream* deck, std::function<void()> then = {});
    // The next tracks of the automix cursor tried on the deck, at most `attempts`.
    void tryNextAutomixTracks(BassStream* deck, int attempts, std::function<void(bool)> done);
    void automixGaveUp(BassStream* deck);
    void continueAutomixStart(const dj::AUDIOTrackInfo& first);
    void finishCrossfade(double x);
    void loadTrack(BassStream* deck, int channel, const QString& path);
    void openLoadedTrack(BassStream* deck, const QString& path, dj::AUDIOTrackInfo info,
                         const QMap<int, AudioCue>& cues);
    void closeAndReport(BassStream* deck);
    void automixTrigger();
    void automixEndOfTrack(int deckNumber);
    void mixTrack(BassStream* deck, int channel, const control_value& value);
    void mixTrackWith(BassStream* deck, int channel, const QString& path, const dj::AUDIOTrackInfo& info);
    AutomixLibrary* automixLibrary();
    int m_mixNow = 0;
    int m_automixFading = 0;
    BassStream* m_automixDeck = nullptr;
    QTimer* m_automixTimer = nullptr;
    int m_fadeDuration = 4;
    bool m_continueAutomix = false;
    bool m_automixQuestion = false;
    class AutomixLibrary* m_automixLibrary = nullptr;
    QHash<QString, QList<QWidget*>> m_panelWidgets;
    QHash<int, QList<QString>> m_panelGroups;
    // ---- end of private state of the panel actions and automix
    // ---- private state of the inputs and devices
public:
    // The opened microphone and line inputs (engine thread).
    const QVector<class BassMicStream*>& inputs() const { return m_inputs; }
    // Sets the volume of every input's recording device; false when one refused it.
    bool applyInputVolume(float volume);
    // The first input's recording device volume; false without inputs or on failure.
    bool readInputVolume(float& volume);

private:
    void openInputs();
    void closeInputs();
    QVector<class BassMicStream*> m_inputs; // owned
    // ---- end of private state of the inputs and devices
};

template <class T, class F>
LibraryReply<T> BassControl::whenAnswered(T unanswered, F then)
{
    m_libraryWaits.fetch_add(1);
    QPointer<BassControl> self(this);
    return LibraryReply<T>(
        [self, then](T answer) {
            if (BassControl* engine = self.data())
                QMetaObject::invokeMethod(
                    engine,
                    [engine, then, answer] {
                        then(answer);
                        engine->libraryAnswered();
                    },
                    Qt::QueuedConnection);
        },
        std::move(unanswered));
}

} // namespace dj::audio
