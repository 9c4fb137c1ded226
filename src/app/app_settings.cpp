#include "app/app_settings.h"

namespace dj {

app_settings global_settings;

app_settings::app_settings()
    : QObject(nullptr)
{
    // The notices and learn events travel queued under these short names.
    qRegisterMetaType<SettingsCategory_enum>("SettingsCategory_enum");
    qRegisterMetaType<console_id>("console_id");
    refreshLockFree();
}

app_settings::~app_settings() = default;

app_settings_values app_settings::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<const app_settings_values&>(*this);
}

void app_settings::refreshLockFree()
{
    QMutexLocker lock(&m_mutex);
    m_limiter.store(limiter_filter_enabled, std::memory_order_relaxed);
    m_eq.store(eq_enabled, std::memory_order_relaxed);
    m_eqKill.store(eq_kill_enabled, std::memory_order_relaxed);
    m_highPerformance.store(high_performance, std::memory_order_relaxed);
    m_learnMode.store(learn_mode, std::memory_order_relaxed);
    m_sampleRate.store(sound_params.sample_rate, std::memory_order_relaxed);
}

void app_settings::setLearnMode(bool on)
{
    update([on](app_settings_values& v) { v.learn_mode = on; });
}

void app_settings::setTouchUsed()
{
    update([](app_settings_values& v) { v.touch_used = true; });
}

void app_settings::resetToDefaults()
{
    update([](app_settings_values& v) { v = app_settings_values(); });
}

} // namespace dj
