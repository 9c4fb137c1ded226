// The dynamics processor on the render thread: the level follower, the gain target and
// its smoothing, and process() over a block of frames (with the fast dB conversions it
// uses, which setparam() shares).
//
// process() runs on the render thread when the filter that owns the processor runs its
// chain: it allocates nothing, does no file I/O, takes no lock and never waits. The
// owner serialises setparam() and clear() with it; the settings reach it as plain fields
// the owner writes between blocks.

#include "audio/deck/CEffectDynamics.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dj::audio {

namespace {
constexpr float kSilentDb = -318.8f;
constexpr float kDbToLog = 0.05f;
constexpr float kLog2Of10 = 3.3125f;
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr int kLookAhead = 12;
// Below this attack time a falling gain waits for a zero crossing and then jumps.
constexpr float kSnapAttackMs = 5.0f;

bool oppositeSigns(float a, float b) { return (a < 0.0f && b > 0.0f) || (a > 0.0f && b < 0.0f); }
} // namespace

float CEffectDynamics::fastDb(float e)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &e, sizeof bits);
    const int k = int((bits >> 23) & 0xFFu) - 128;
    const std::uint32_t mbits = (bits & 0x807FFFFFu) | 0x3F800000u;
    float m = 0.0f;
    std::memcpy(&m, &mbits, sizeof m);
    const float log2 = float(k) + (-kThird * m + 2.0f) * m - kTwoThirds;
    return log2 / kLog2Of10 * 20.0f;
}

float CEffectDynamics::linear(float dB)
{
    if (dB <= kSilentDb)
        return 0.0f;
    return std::pow(10.0f, dB * kDbToLog);
}

void CEffectDynamics::smooth(double target, float left, bool agc)
{
    if (target != m_prevTarget) {
        m_prevTarget = target;
        const float n = m_sampleRate / 1000.0f * (target > m_current ? m_release : m_attack);
        m_step = double(std::pow(float(target / m_current), 1.0f / n));
    }
    if (target == m_current)
        return;
    if (!(m_current > 0.0) || !std::isfinite(m_step)) {
        // From a gain of 0 no geometric step leads anywhere: go to the target at once.
        m_current = target;
        return;
    }
    m_current *= m_step;
    const bool rising = agc ? m_step >= 1.0 : m_step > 1.0;
    if (rising) {
        if (m_current > target)
            m_current = target;
    } else if (m_attack < kSnapAttackMs && (left == 0.0f || oppositeSigns(left, m_lastLeft))) {
        m_current = target;
    } else if (m_current < target) {
        m_current = target;
    }
}

void CEffectDynamics::process(float (*buffer)[2], int frames, float)
{
    if (!m_running || frames <= 0 || !buffer)
        return;
    if (m_agc) {
        const float targetLinear = linear(m_targetLevel);
        for (int i = 0; i < frames; ++i) {
            const float l = buffer[i][0] * m_gain;
            const float r = buffer[i][1] * m_gain;
            buffer[i][0] = l;
            buffer[i][1] = r;
            m_envelope = 0.5f * m_envelope + 0.25f * std::fabs(l + r);
            m_levelDb = fastDb(m_envelope);
            double target;
            if (m_levelDb > m_threshold) {
                m_hold = 0;
                target = double(targetLinear / m_envelope);
            } else if (float(++m_hold) > 4.0f * m_sampleRate) {
                target = 1.0;
                m_hold = 0;
            } else {
                target = m_target;
            }
            if (m_levelDb > m_targetLevel)
                target = double(targetLinear / m_envelope);
            m_target = target;
            smooth(target, l, true);
            m_lastLeft = l;
            buffer[i][0] = l * float(m_current);
            buffer[i][1] = r * float(m_current);
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const float l = buffer[i][0] * m_gain;
        const float r = buffer[i][1] * m_gain;
        buffer[i][0] = l;
        buffer[i][1] = r;
        if (m_limiter) {
            // A later frame of the block has not had its input gain yet.
            const int j = i + kLookAhead >= frames ? frames - 1 : i + kLookAhead;
            m_envelope = std::fabs(buffer[j][0] + buffer[j][1]) * m_gain * 0.5f;
        } else {
            m_envelope = 0.5f * m_envelope + 0.25f * std::fabs(l + r);
        }
        m_levelDb = fastDb(m_envelope);
        double target = 1.0;
        if (m_levelDb > m_threshold) {
            const float x = (m_levelDb - m_threshold) / m_ratio + m_threshold;
            target = double(linear(x) / m_envelope);
        }
        m_target = target;
        smooth(target, l, false);
        m_lastLeft = l;
        const float g = m_makeup * float(m_current);
        buffer[i][0] = l * g;
        buffer[i][1] = r * g;
    }
}

} // namespace dj::audio
