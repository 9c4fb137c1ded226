#pragma once
// Beat tracking of a whole track: feed it block by block, then ask for the tempo, the
// beat marks, the time signature and the first downbeat.
//
// Two tempo modes: Dynamic follows the tracked beats as they are; Straight fits one
// constant beat period through them (a steady grid). Beat positions are sample frames
// from the first frame fed.

#include <cstdint>
#include <memory>

namespace snd::dsp {

class BeatTracker {
public:
    enum Mode : int { Dynamic = 0, Straight = 1 };

    struct BeatMark {
        int64_t frame = 0;   // position in sample frames
        float bpm = 0.f;     // local tempo at the mark
        float strength = 0.f; // how strongly the mark stands out in the onset curve, 0..1
    };

    // 0 and an instance, or 2 (rate <= 0, channels < 1). `version` and `maxMinutes`
    // are accepted for callers that pass them; they change nothing.
    static int create(std::unique_ptr<BeatTracker>& out, float sampleRate, int channels,
                      int version = 1, float maxMinutes = 30.f);
    ~BeatTracker();

    // The music option (on: material with a beat). Kept for callers; it is always on.
    void setBeatMusicOpt(bool on);
    // A tempo hint in BPM (the track's tags): the tracker then prefers tempi near it.
    // Outside 40 to 300 BPM (0, negative, not a number): none. Without a hint the tracker
    // chooses between a tempo and its double or half by the onsets and the range of tempi
    // DJs play (up to 185 BPM).
    void setInitialBpmEstimate(float bpm);

    // Planar float blocks of any size; 0, or 2 for a missing buffer, negative frames
    // or a call after finishPreAnalysis.
    int preAnalysis(const float* const* channels, int frames);
    void finishPreAnalysis(bool = true);
    // Runs the tracking; 0, or 2 when nothing was fed or it was not finished.
    int process();

    float overallTempo(int mode) const;          // BPM, 0 without beats
    int numBeatMarks(int mode) const;
    int beatMark(BeatMark& out, int index, int mode) const; // 0, or 2 out of range
    int timeSignature(int mode) const;           // beats per bar: 3 or 4
    // Index of the first beat mark that starts a bar, -1 when there is none.
    int firstDownBeatEstimate(int from, int mode) const;

    struct Impl;

private:
    explicit BeatTracker(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace snd::dsp
