#pragma once
// Parameter records of the built-in effects.
//
// Every record is a plain, trivially copyable struct: a control thread reads it with
// Effect::getParams, changes the fields it cares about and writes it back with
// Effect::setParams. Fields it does not touch keep what the effect reported, so every
// field has a sane default (the values below are what a new effect reports).
//
// Units (fixed here, since callers only pass numbers):
//   - frequencies in Hz, gains in dB, bandwidths in octaves;
//   - delays given as integers ("delay" fields of echo and reverb) are in frames at the
//     effect's sample rate: 1200..10000 is 27..227 ms at 44.1 kHz;
//   - chorus sweeps are in milliseconds of delay, the chorus rate in Hz;
//   - the flanger speed is the change of its delay in frames per frame (a triangle sweep).
// Values out of a field's working range are kept as given (getParams reports them) and
// clamped where the effect uses them. NaN or infinite values are refused.

#include <cstdint>
#include <variant>

namespace snd::fx {

// Which channels of the interleaved block an effect works on: bit n selects channel n.
// AllChannels selects every channel; 0 selects none (the effect passes the block through).
using ChannelMask = std::uint32_t;
inline constexpr ChannelMask AllChannels = 0xFFFFFFFFu;
inline constexpr ChannelMask channelBit(int channel) { return ChannelMask(1) << channel; }

// The most channels an effect keeps state for unless its creator asks for fewer.
// Channels of a wider block beyond the effect's maximum pass through untouched.
inline constexpr int DefaultMaxChannels = 8;

enum class Type : int {
    Biquad = 1,      // low-pass, high-pass, notch, ... (BiquadParams)
    LowPass,         // legacy resonant low-pass (LowPassParams)
    PeakEq,          // peaking equaliser with several bands (PeakEqParams)
    Echo,
    Flanger,
    Reverb,
    Chorus,
    AutoWah,
    Compressor,
    Rotate,
};

// Filter shapes of the biquad (the standard audio-EQ-cookbook set).
enum class BiquadKind : int {
    LowPass = 0,
    HighPass = 1,
    BandPass = 2,   // constant 0 dB peak gain
    Notch = 3,
    AllPass = 4,
    Peaking = 5,
    LowShelf = 6,
    HighShelf = 7,
};

struct BiquadParams {
    BiquadKind kind = BiquadKind::LowPass;
    float centreHz = 1000.0f;     // cut-off or centre; kept below the Nyquist frequency, at least 1 Hz
    float gainDb = 0.0f;          // peaking and shelves only
    float bandwidthOct = 0.0f;    // > 0: bandwidth in octaves (band-pass, notch, all-pass, peaking); 0: use q
    float q = 0.70710678f;        // used when bandwidthOct is 0 (and by shelves when shelfSlope is 0)
    float shelfSlope = 0.0f;      // shelves: > 0 gives the slope S (1 = steepest monotonic); 0: use q
    ChannelMask channels = AllChannels;
};

// Legacy resonant low-pass: a two-pole low-pass whose resonance 1 is the flat
// (Butterworth, Q 0.7071) response; resonance r gives Q = 0.7071 * r (0.1..20).
struct LowPassParams {
    float resonance = 1.0f;
    float cutoffHz = 20000.0f;
    ChannelMask channels = AllChannels;
};

// One band of the peaking equaliser. getParams reads the band named by `band`;
// setParams writes it and switches it on. A band never written does not process.
struct PeakEqParams {
    int band = 0;                 // 0 .. PeakEqMaxBands - 1
    float centreHz = 1000.0f;
    float bandwidthOct = 1.0f;    // > 0: bandwidth in octaves; 0: use q
    float q = 0.70710678f;
    float gainDb = 0.0f;          // 0 dB is exactly transparent
    ChannelMask channels = AllChannels;
};
inline constexpr int PeakEqMaxBands = 8;

// Echo: out = in + level * echo, where the echo repeats every `delay` frames and each
// repeat is `feedback` times the one before.
struct EchoParams {
    int delay = 7000;             // frames at the effect's rate, 1 .. max(rate, 20000)
    float level = 0.5f;           // 0..1
    float feedback = 0.5f;        // 0..0.95
    ChannelMask channels = AllChannels;
};

// Flanger: a short delay swept up and down (triangle) between 0.1 ms and 5 ms,
// mixed with the dry signal.
struct FlangerParams {
    float speed = 0.002f;         // delay change in frames per frame (0.0035 ~ one sweep in 2.9 s at 44.1 kHz)
    float wetDry = 0.7f;          // 0 dry only .. 1 delayed only
    float feedback = 0.3f;        // 0..0.9
    ChannelMask channels = AllChannels;
};

// Reverb: parallel damped comb filters and series all-passes; `delay` is the length of
// the longest comb in frames (room size), the others are shorter by fixed ratios.
struct ReverbParams {
    int delay = 5000;             // frames at the effect's rate, 100 .. max(rate/2, 10000)
    float level = 0.4f;           // wet level added to the dry signal, 0..1
    float decay = 0.8f;           // comb feedback, 0..0.98
    float damping = 0.3f;         // high-frequency loss in the tail, 0..1
    ChannelMask channels = AllChannels;
};

// Chorus: out = dryMix * in + wetMix * delayed, the delay swept (sine) between
// minSweep and maxSweep milliseconds at `rate` Hz, with optional feedback.
struct ChorusParams {
    float dryMix = 0.9f;          // 0..2
    float wetMix = 0.35f;         // 0..2
    float feedback = 0.0f;        // -0.9..0.9
    float minSweep = 1.0f;        // ms, 0..200
    float maxSweep = 5.0f;        // ms, 0..200
    float rate = 1.0f;            // Hz, 0..1000
    ChannelMask channels = AllChannels;
};

// Auto-wah: a resonant band-pass swept (sine) from `freq` Hz up `range` octaves at
// `rate` Hz, mixed with the dry signal.
struct AutoWahParams {
    float rate = 1.0f;            // Hz, 0..50
    float freq = 200.0f;          // lowest centre in Hz (at least 20)
    float range = 4.0f;           // sweep width in octaves, 0..10 (the top stays below Nyquist)
    float dryMix = 0.5f;
    float wetMix = 1.5f;
    float resonance = 2.5f;       // band-pass Q, 0.5..20
    ChannelMask channels = AllChannels;
};

// Compressor: feed-forward, peak detector linked over the selected channels.
struct CompressorParams {
    float thresholdDb = 0.0f;     // -80..0 (above 0 nothing is compressed below full scale)
    float ratio = 1.0f;           // 1..100 (1: no compression)
    float attackMs = 10.0f;       // 0.01..1000
    float releaseMs = 200.0f;     // 1..5000
    float gainDb = 0.0f;          // make-up gain, -60..60
    ChannelMask channels = AllChannels;
};

// Rotate: the sound circles between the two channels of each selected pair (0-1, 2-3,
// ...), constant power; a lone last channel passes through.
struct RotateParams {
    float rate = 0.5f;            // turns per second, 0..50
    ChannelMask channels = AllChannels;
};

// One record of any type, for callers that handle effects generically (the channel
// chains of the sound core).
using Params = std::variant<BiquadParams, LowPassParams, PeakEqParams, EchoParams, FlangerParams,
                            ReverbParams, ChorusParams, AutoWahParams, CompressorParams, RotateParams>;

} // namespace snd::fx
