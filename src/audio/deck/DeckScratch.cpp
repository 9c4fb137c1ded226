/*
 * Turns relative control movements into absolute time offsets for the scratcher. The first
 * movement notes the start position and starts the update timer; later ones add to an offset from
 * that start, held inside the track. The ticks only pass elapsed time to the scratcher, so they go
 * on while the control rests. Stopping, by call or by touch timeout, drops the timer and resets
 * the state before the scratcher is told.
 */
#include "audio/deck/DeckScratch.h"

#include "app/app_settings.h"
#include "app/sysutils.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/ScratcherProxy.h"
#include "audio/deck/BassCircularBuffer.h"

#include <cmath>
#include <limits>

namespace dj::audio {

namespace {
// A full-scale control movement at sensitivity 50 moves the position by this much.
constexpr double kFullScaleSeconds = 1.8181818181818181;
constexpr double kEndMargin = 0.01;
} // namespace

DeckScratch::DeckScratch(ScratcherProxy* proxy, QObject* parent)
    : QObject(parent), m_proxy(proxy), m_lastUpdate(std::numeric_limits<double>::quiet_NaN()), m_timeout(this)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &DeckScratch::receive_scratch_timed_out);
}

DeckScratch::~DeckScratch() = default;

bool DeckScratch::updateTimerActive() const
{
    return m_updateTimer && m_updateTimer->isActive();
}

int DeckScratch::sensitivity() const
{
    // An override of 0 counts as set; only a negative one falls back to the setting.
    if (m_sensitivityOverride >= 0)
        return m_sensitivityOverride;
    return dj::global_settings.scratchSensitivityNow();
}

void DeckScratch::scratchTo(int amount, bool touchwheel)
{
    Scratcher* s = m_proxy ? m_proxy->getScratcher() : nullptr;
    if (!s)
        return;
    if (!m_scratching) {
        m_scratching = true;
        s->BeganScratching(m_proxy->getFileBuffer());
        m_scratchStart = s->GetTimeOffset();
        m_scratchOffset = 0.0;
        s->SetTimeOffset(m_scratchStart);
        m_lastUpdate = std::numeric_limits<double>::quiet_NaN();
        m_updateTimer = std::make_unique<QTimer>();
        connect(m_updateTimer.get(), &QTimer::timeout, this, &DeckScratch::updateScratch);
        m_updateTimer->start(kUpdateMs);
    } else {
        // Squared, so sensitivity 50 gives a factor of 1, 100 gives 4 and 25 gives 0.25; an amount
        // of 16383 at 50 moves about 0.91 s.
        const double f = 2.0 * sensitivity() / 100.0;
        m_scratchOffset += double(amount) / 32766.0 * kFullScaleSeconds * f * f;
        const double length = m_proxy->getFileBuffer() ? m_proxy->getLengthInSeconds() : 0.0;
        const double target = m_scratchStart + m_scratchOffset;
        // The limit is written back into the offset, so pushing on past an end accumulates nothing
        // and turning back moves the position at once.
        if (target >= length - kEndMargin)
            m_scratchOffset = length - kEndMargin - m_scratchStart;
        if (target < 0)
            m_scratchOffset = -m_scratchStart;
        s->SetTimeOffset(m_scratchStart + m_scratchOffset);
    }
    // Each touch movement restarts the single-shot countdown; a call without the flag leaves a
    // running one as it is.
    if (touchwheel)
        m_timeout.start(kTouchTimeoutMs);
}

void DeckScratch::updateScratch()
{
    Scratcher* s = m_proxy ? m_proxy->getScratcher() : nullptr;
    if (!s)
        return;
    const double now = Sys::GetSeconds();
    // NaN marks a scratch with no tick yet, whose first update therefore reports zero elapsed
    // time.
    const double dt = std::isnan(m_lastUpdate) ? 0.0 : now - m_lastUpdate;
    m_lastUpdate = now;
    s->Update(float(dt));
}

void DeckScratch::scratchStop()
{
    Scratcher* s = m_proxy ? m_proxy->getScratcher() : nullptr;
    if (!s)
        return;
    if (m_updateTimer) {
        m_updateTimer->stop();
        m_updateTimer.reset();
    }
    m_timeout.stop();
    m_scratching = false;
    m_scratchStart = 0.0;
    m_scratchOffset = 0.0;
    m_lastUpdate = std::numeric_limits<double>::quiet_NaN();
    s->EndedScratching(m_proxy->getFileBuffer());
}

void DeckScratch::receive_scratch_timed_out()
{
    scratchStop();
}

} // namespace dj::audio
