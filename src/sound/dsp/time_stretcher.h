#pragma once
// Time stretching and pitch shifting in fixed output steps.
//
// Every process() call hands out exactly stepFrames() output frames per channel.
// Before each step the caller asks framesNeeded() and passes that many planar input
// frames (0 is allowed: the step is then served from what is buffered). The
// stretch factor is a duration factor (output length / input length, 0.1..10), the
// pitch factor a frequency factor (0.25..4); both may change before any step.
//
// timePos() is the position, in input frames counted from the last reset(), of the
// frame the next output step starts with; framesBuffered() is the input fed but not
// yet heard (fed - timePos). The pitch is shifted by resampling the input (a windowed
// sinc of 64 taps, more when shifting up); the engine then only stretches, by
// stretch x pitch. Where that is 1 (a change of rate alone) nothing is stretched and the
// resampled input is heard as it is, with a short cross-fade when the product leaves or
// reaches 1. At stretch 1 and pitch 1 the input is passed through untouched (bit-exact)
// until the pitch first moves.
//
// All operations but create run without allocation of their own, so that process()
// and the factor setters may run on the render thread. (Rubber Band, underneath, still
// allocates when the stretch moves beyond about 0.5..2 and its analysis window changes
// size.) One thread at a time drives an
// instance (the caller serialises); timePos(), framesBuffered() and shortfallFrames()
// may be read from any thread at any time.

#include <cstdint>
#include <memory>

namespace snd::dsp {

class TimeStretcher {
public:
    // Faster: Rubber Band's R2 engine, cheap, independent phases (about 3 dB of level
    // lost in every band). Finer: its R3 engine with its standard window, both channels
    // analysed together, about four times the work. FinerShort: the R3 engine with its
    // short window, both channels together, about as cheap as the faster engine, tones
    // steadier than either. The finer engines' output goes through a level keeper that
    // gives each band back what the engine lost of its noise (up to 1.5 dB, slowly), so
    // each band stays within about 0.2 dB of the input at the usual tempos. Leaving the
    // unity bypass, they start with a lead-in of about 70 ms of bypass, so that their
    // start fill is spread over several steps.
    enum class Engine { Faster, Finer, FinerShort };

    // 0 and an instance, or 2 and none (step < 1, channels < 1 or > 8, rate <= 0).
    static int create(std::unique_ptr<TimeStretcher>& out, int stepFrames, int channels,
                      float sampleRate, Engine engine = Engine::Faster);
    ~TimeStretcher();

    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    int stepFrames() const;
    int channels() const;
    float sampleRate() const;

    // Kept for callers that select a stereo input mode; only mode 0 (independent
    // channels) exists. Answers 0 for mode 0, 2 otherwise.
    int setStereoInputMode(int mode);

    // The largest input one step may ask for while the factors stay within the
    // accepted ranges; sizes the caller's input buffers. The arguments name the
    // corner the caller cares about; the answer covers every accepted pair.
    int maxFramesNeeded(float stretch, float pitch) const;

    // Forgets everything buffered; the next output starts with the next input frame.
    void reset();

    // Sets both factors; 0 when accepted, 2 when either is outside its range (the
    // factors in force stay), or when stretch x pitch falls below what the engine takes
    // (0.1; for the finer engine's standard window 0.135: below that its analysis reads
    // past its own buffers). The by-reference factor is given back as it is used.
    int setStretchQPitchFactor(float& stretch, float pitch, bool pitchSync = false);
    int setStretchPitchQFactor(float stretch, float& pitch, bool pitchSync = false);

    float stretchFactor() const;
    float pitchFactor() const;

    // Input frames the next process() consumes. The input is taken at once but handed to
    // the engine only as the output needs it, so that each step does about the same work.
    int framesNeeded() const;

    // Consumes `frames` planar input frames (in[c][0..frames)) and writes exactly
    // stepFrames() frames to out[c]. 0 on success; 2 for a missing buffer, negative
    // frames or more than maxFramesNeeded() frames.
    int process(const float* const* in, int frames, float* const* out);

    // Where the caller's input is about to jump (a loop's end to its start): the frame
    // fed at input frame `at` (counted like timePos) does not follow the one fed before
    // it. `into` holds `intoFrames` frames (planar) of the material the input jumps to,
    // the first `intoLead` of them before the frame fed at `at`; `onward` holds
    // `onwardFrames` frames of the material it leaves, from the frame that would have
    // followed the one fed at `at - 1`. A finer engine stretching then runs a second
    // engine of its own, unheard, through up to kSpliceRunIn frames before the jump's
    // target and kSpliceAfter from it, one piece at a time in steps where the engine
    // heard does no work, and switches its output to it about the frame that stands for
    // `at`, where their waveforms agree best (within 2.5 ms: what is heard after the jump
    // may come up to that much earlier or later against timePos, never more), while the
    // engine heard goes on through `onward` until then: neither meets the jump (a phase
    // vocoder that does dips a held tone there), and a held tone goes on in phase across
    // it. 0 when taken. 2 when not, and the jump is stretched as it comes: the unity
    // bypass or a cross-fade to or from it, the faster engine, a pitch shift, factors
    // moved within the last 8 steps, a stretch outside 0.5..2, a jump pending, `at` fewer
    // than about 48 steps of output ahead of the input the engine heard has, or fewer
    // than kSpliceAfter frames on either side. Where the second engine is not ready when the engine heard reaches
    // the jump, or the factors move before it is, it is given up. Copies what it takes.
    static constexpr int kSpliceRunIn = 2048, kSpliceAfter = 4096;
    int spliceAhead(int64_t at, const float* const* into, int intoFrames, int intoLead,
                    const float* const* onward, int onwardFrames);
    // Whether spliceAhead(at, ...) would be taken now (given enough frames).
    bool canSplice(int64_t at) const;
    // The input frame of the jump taken and not yet heard, or -1.
    int64_t splicePending() const;
    // The jump taken will not come where announced: until the input has reached it, it
    // is forgotten.
    void cancelSplice();
    // The input fed from frame `from` on follows the material the jump taken leaves (the
    // caller left its loop once its input had jumped): where the second engine is not
    // heard yet and `onward` reaches `from`, the engine heard goes on through `onward`
    // and then the input from `from`, and the jump is forgotten; true then.
    bool spliceCarriesOn(int64_t from);

    int64_t timePos() const;
    int64_t framesBuffered() const;

    // Output frames that had to be made up as silence because the stretcher had not
    // produced enough (should stay 0; kept for diagnostics and tests).
    int64_t shortfallFrames() const;

    struct Impl;

private:
    explicit TimeStretcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
