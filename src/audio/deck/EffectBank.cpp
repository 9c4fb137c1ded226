#include "audio/deck/EffectBank.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {
// Ramp of the wetness and of the duck: 10 ms from one end to the other.
constexpr double kRampSeconds = 0.010;
} // namespace

EffectBankFrame::EffectBankFrame(int outputRate)
{
    m_size = outputRate <= 44100 ? 8820 : 2 * outputRate / 10;
    m_dry.reset(new float[size_t(m_size)]());
    const int rate = outputRate > 0 ? outputRate : 44100;
    m_ramp = std::max(1, int(std::lround(rate * kRampSeconds)));
    m_step = 1.f / float(m_ramp);
}

} // namespace dj::audio
