#pragma once
// The switches the kit's effect classes share: bypass (the block passes bit for bit),
// denormal noise, the reset request (taken up at the start of the next block), and for
// the classes with an oscillator its shape (0 sinusoidal, 1 saw, 2 triangular, 3 none)
// and the phase offset between channels (0..3 for 0, 90, 180, 270 degrees; other values
// answer 2 and change nothing). Safe from any thread while process() runs.

namespace snd::dsp {

namespace detail {
struct KitSwitchState;
struct LfoSettings;
} // namespace detail

class KitSwitches {
public:
    int setBypass(bool on);
    bool getBypass() const;
    int reset();
    int setAddDenormalNoise(bool on);
    bool getAddDenormalNoise() const;

protected:
    KitSwitches() = default;
    void bindSwitches(detail::KitSwitchState* state) { m_switches = state; }

private:
    detail::KitSwitchState* m_switches = nullptr;
};

class OscillatorSwitches {
public:
    int setLfoType(int type);
    int getLfoType() const;
    int setLfoPhaseBetweenChannels(int code);
    int getLfoPhaseBetweenChannels() const;

protected:
    OscillatorSwitches() = default;
    void bindOscillator(detail::LfoSettings* settings) { m_lfo = settings; }

private:
    detail::LfoSettings* m_lfo = nullptr;
};

} // namespace snd::dsp
