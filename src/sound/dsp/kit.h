#pragma once
// Result codes shared by the DSP kit's classes. Every operation that can fail
// answers one of these as an int: 0 success, 2 for an argument the class refuses
// (a value outside its range, a missing buffer, no frames, fewer than 1 channel).
// A refused setter keeps the value it had.

namespace snd::dsp {

enum Result : int {
    Ok = 0,
    Refused = 2,
};

} // namespace snd::dsp
