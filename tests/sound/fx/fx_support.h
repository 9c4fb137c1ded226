#pragma once
// Signal helpers for the effect tests.

#include "sound/fx/effects.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace fxt {

inline constexpr double Pi = 3.14159265358979323846;

// Interleaved sine, the same on every channel.
std::vector<float> sine(double hz, double rate, int frames, int channels, float amp = 0.5f, double phase = 0);

// Deterministic white noise in [-amp, amp].
std::vector<float> noise(int frames, int channels, float amp, std::uint32_t seed);

// RMS of one channel over frames [from, to).
double rms(const std::vector<float>& v, int channels, int ch, int from, int to);

// Runs an effect over a whole buffer in blocks of `block` frames.
void processAll(snd::fx::Effect& fx, std::vector<float>& v, int channels, int block = 256);

// Gain in dB the effect applies to a steady sine on channel 0 (measured after settling,
// over a whole number of periods).
double measureGainDb(snd::fx::Effect& fx, double hz, double rate);

// Largest |v[n] - v[n-1]| of one channel.
double maxStep(const std::vector<float>& v, int channels, int ch, int from = 1);

bool allFinite(const std::vector<float>& v);
// True when some value is a nonzero subnormal.
bool anySubnormal(const std::vector<float>& v);

} // namespace fxt
