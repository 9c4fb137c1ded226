#include "audio/deck/CEffectDynamics.h"

#include "app/bus/user_question.h"
#include <QString>

#include <cmath>

namespace dj::audio {

namespace {
constexpr float kSilentDb = -318.8f;
} // namespace

CEffectDynamics::CEffectDynamics(void* host, float sampleRate) : m_host(host), m_sampleRate(sampleRate) {}

void CEffectDynamics::edit()
{
    UserQuestion notice;
    notice.title = QStringLiteral("About");
    notice.text = QStringLiteral("AGC/Compressor/Limiter effect");
    askUser(notice);
}

void CEffectDynamics::start()
{
    clear();
    m_running = 1;
}

void CEffectDynamics::stop() { m_running = 0; }

void CEffectDynamics::clear()
{
    m_target = m_prevTarget = m_current = m_step = 1.0;
    m_envelope = 0.0f;
    m_lastLeft = 0.0f;
    m_hold = 0;
}

void CEffectDynamics::recomputeMakeup()
{
    const float x = (0.0f - m_threshold) / m_ratio + m_threshold;
    const float lin = linear(x);
    // A full-scale input that comes out silent has no makeup that could restore it.
    m_makeup = lin > 0.0f ? 1.0f / lin : 1.0f;
}

void CEffectDynamics::setparam(int id, int value)
{
    const float v = float(value);
    switch (id) {
    case Preset:
        if (value == 0) {
            m_agc = 1;
            m_limiter = 0;
            m_gainDb = 6.0f;
            m_gain = 1.9952623f;
            m_threshold = -42.0f;
            m_attack = 5000.0f;
            m_release = 35000.0f;
            m_targetLevel = -12.0f;
            m_value7 = 15.0f;
        } else if (value == 1) {
            m_agc = 0;
            m_limiter = 0;
            m_gainDb = 0.0f;
            m_gain = 1.0f;
            m_threshold = -9.0f;
            m_ratio = 9.0f;
            m_attack = 1.0f;
            m_release = 300.0f;
            recomputeMakeup();
        } else if (value == 2) {
            m_agc = 0;
            m_limiter = 1;
            m_gainDb = 0.0f;
            m_gain = 1.0f;
            m_threshold = -1.5f;
            m_ratio = 500.0f;
            m_attack = 0.3f;
            m_release = 100.0f;
            m_makeup = 1.0f;
        }
        break;
    case Attack:
        m_attack = v;
        break;
    case Release:
        m_release = v;
        break;
    case InputGain:
        m_gainDb = v;
        m_gain = v <= kSilentDb ? 0.0f : std::pow(10.0f, v / 20.0f);
        break;
    case Threshold:
        m_threshold = v;
        if (!m_agc)
            recomputeMakeup();
        break;
    case Ratio:
        m_ratio = v;
        if (!m_agc)
            recomputeMakeup();
        break;
    case TargetLevel:
        m_targetLevel = v;
        break;
    case Value7:
        m_value7 = v;
        break;
    default:
        break;
    }
}

} // namespace dj::audio
