/*
 * Forwards control-side calls to atomics in state that the effect class owns, through pointers it
 * must bind before the first call, since both start out null.
 */
#include "sound/dsp/kit_switches.h"

#include "sound/dsp/kit_state.h"
#include "sound/dsp/lfo.h"

namespace snd::dsp {

int KitSwitches::setBypass(bool on)
{
    // Relaxed order is enough: the flag publishes no other data.
    m_switches->bypass.store(on, std::memory_order_relaxed);
    return Ok;
}
bool KitSwitches::getBypass() const { return m_switches->bypass.load(std::memory_order_relaxed); }

int KitSwitches::reset()
{
    // Requests made before the render thread takes one merge into a single reset, as this sets a
    // flag and counts nothing.
    m_switches->requestReset();
    return Ok;
}

int KitSwitches::setAddDenormalNoise(bool on)
{
    m_switches->noise.store(on, std::memory_order_relaxed);
    return Ok;
}
bool KitSwitches::getAddDenormalNoise() const { return m_switches->noise.load(std::memory_order_relaxed); }

int OscillatorSwitches::setLfoType(int type) { return m_lfo->setShape(type); }
int OscillatorSwitches::getLfoType() const { return m_lfo->shape.load(std::memory_order_relaxed); }
int OscillatorSwitches::setLfoPhaseBetweenChannels(int code) { return m_lfo->setPhase(code); }
int OscillatorSwitches::getLfoPhaseBetweenChannels() const { return m_lfo->phase.load(std::memory_order_relaxed); }

} // namespace snd::dsp
