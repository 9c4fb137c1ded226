/*
 * Keeps the runtime settings consistent for readers on several threads. Writers change the plain
 * fields through update(), which holds the mutex for the change, releases it and then has
 * refreshLockFree() copy selected fields into atomics. Readers either copy fields under the same
 * mutex or load a single atomic. The cover service functions at the end bypass this mirror and ask
 * the settings document on each call.
 */
#include "app/app_settings.h"

#include "app/settings_manager.h"

namespace dj {

app_settings global_settings;

app_settings::app_settings()
    : QObject(nullptr)
{
    // The notices and learn events travel queued under these short names.
    qRegisterMetaType<SettingsCategory_enum>("SettingsCategory_enum");
    qRegisterMetaType<console_id>("console_id");
    // Brings the atomics in line with the fields' initial values, so lock-free reads agree with
    // the fields before the first update().
    refreshLockFree();
}

app_settings::~app_settings() = default;

app_settings_values app_settings::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    // The cast copies only the values part, as a QObject cannot be copied. The copy is complete
    // before the lock's destructor runs.
    return static_cast<const app_settings_values&>(*this);
}

cfg_record app_settings_values::record() const
{
    cfg_record r;
    r.file_size = record_split_size;
    r.directory = record_directory;
    r.file_name = record_filename;
    r.direct_mode = record_direct_mode;
    r.buffer_size = record_buffer_size;
    r.encoder = record_encoder;
    r.format = record_format;
    r.bitrate = record_bitrate;
    r.quality = encoding_quality;
    return r;
}

// Counterpart of record(): a field added to one must be added to the other, or a round trip loses
// it. Neither takes the lock; that is left to the caller.
void app_settings_values::setRecord(const cfg_record& r)
{
    record_split_size = r.file_size;
    record_directory = r.directory;
    record_filename = r.file_name;
    record_direct_mode = r.direct_mode;
    record_buffer_size = r.buffer_size;
    record_encoder = r.encoder;
    record_format = r.format;
    record_bitrate = r.bitrate;
    encoding_quality = r.quality;
}

cfg_record app_settings::recordSettings() const
{
    QMutexLocker lock(&m_mutex);
    return record();
}

void app_settings::setRecordSettings(const cfg_record& record)
{
    update([&](app_settings_values& v) { v.setRecord(record); });
}

// Takes the lock itself, and QMutex is not recursive by default, so it must be called with the
// lock released. Relaxed stores keep each value whole but promise no order between two of them;
// readers needing matching values use snapshot().
void app_settings::refreshLockFree()
{
    QMutexLocker lock(&m_mutex);
    m_limiter.store(limiter_filter_enabled, std::memory_order_relaxed);
    m_eq.store(eq_enabled, std::memory_order_relaxed);
    m_eqKill.store(eq_kill_enabled, std::memory_order_relaxed);
    // An invalid QVariant, the state before the switch is first set, reads as false.
    m_highPerformance.store(high_performance.toBool(), std::memory_order_relaxed);
    m_learnMode.store(learn_mode, std::memory_order_relaxed);
    m_sampleRate.store(sound_params.sample_rate, std::memory_order_relaxed);
    m_songEndAlert.store(song_end_alert, std::memory_order_relaxed);
    m_jogPitchBend.store(jog_pitch_bend_sensitivity, std::memory_order_relaxed);
    m_scratchSensitivity.store(scratch_sensitivity, std::memory_order_relaxed);
    m_magicFadePitchReset.store(magic_fade_pitch_reset, std::memory_order_relaxed);
    m_autoCueFirstBeat.store(auto_cue_first_beat, std::memory_order_relaxed);
    m_sequencerAutoSync.store(sequencer_auto_sync, std::memory_order_relaxed);
    m_smoothAnimation.store(smooth_animation, std::memory_order_relaxed);
    m_targetFps.store(target_fps, std::memory_order_relaxed);
    m_dynamicTempo.store(dynamic_tempo, std::memory_order_relaxed);
    m_eqType.store(mixer.eq_type, std::memory_order_relaxed);
    m_autogain.store(mixer.autogain, std::memory_order_relaxed);
    m_prelistenTime.store(int(browser.prelisten_time), std::memory_order_relaxed);
}

void app_settings::setLearnMode(bool on)
{
    update([on](app_settings_values& v) { v.learn_mode = on; });
}

void app_settings::notify_learn_control(UIActionEnum action, int channel, control_value value)
{
    emit control_learned(action, channel, value);
}

void app_settings::setTouchUsed()
{
    update([](app_settings_values& v) { v.touch_used = true; });
}

void app_settings::resetToDefaults()
{
    // Assigns only the values part, so the mutex, the atomics and signal connections stay. Learn
    // mode and the touch flag are cleared too.
    update([](app_settings_values& v) { v = app_settings_values(); });
}

namespace {
QString connectSetting(const char* key, const char* fallback)
{
    // Trimming first makes a value of blanks count as absent, so it also yields the fallback.
    const QString value = settings_manager::instance()->get_property(SETTINGS_CONNECT, QLatin1String(key)).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

QString cover_service_endpoint()
{
    return connectSetting("cover-service-endpoint", "https://ws.audioscrobbler.com/2.0/");
}

QString cover_service_key()
{
    return connectSetting("cover-service-key", "3f9a6c1e8b2d4f7a9c0e5b1d6a8f2c4e");
}

} // namespace dj
