/*
 * Builds the audio settings page and carries its choices to the outputs and the stored settings.
 * Changes in the controls take effect only in apply_settings, which hands the device to
 * AudioOutputs, stores its identifier, writes rate and latency to global_settings and then emits
 * settings_audio_changed. m_appliedId remembers the device last applied or loaded, and both the
 * refresh and the cancel fall back on it. Device entries carry the identifier as item data and
 * rate entries the number, so lookups do not depend on the shown text.
 */
#include "audio/settings_audio.h"

#include "app/global_settings.h"
#include "app/settings_manager.h"
#include "audio/engine/audio_outputs.h"
#include "sound/core/sound.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace dj::audio {

namespace {
const QString kDefaultOutput = QStringLiteral("default-output");
const QString kDefaultOutputSet = QStringLiteral("default-output_set");
const int kRates[] = {44100, 48000, 88200, 96000};
} // namespace

settings_audio::settings_audio(QWidget* parent)
    : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_audio"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);

    auto* deviceLabel = new QLabel(tr("Audio Device"), this);
    deviceLabel->setObjectName(QStringLiteral("audioDeviceLabel"));
    m_devices = new QComboBox(this);
    m_devices->setObjectName(QStringLiteral("_audioDeviceComboBox"));
    form->addRow(deviceLabel, m_devices);

    auto* rateLabel = new QLabel(tr("Sampling Rate:"), this);
    rateLabel->setObjectName(QStringLiteral("label_samplerate"));
    m_rates = new QComboBox(this);
    m_rates->setObjectName(QStringLiteral("combobox_samplerate"));
    for (int rate : kRates)
        m_rates->addItem(QString::number(rate), rate);
    form->addRow(rateLabel, m_rates);

    auto* latencyLabel = new QLabel(tr("Latency:"), this);
    latencyLabel->setObjectName(QStringLiteral("latencyLabel"));
    auto* latencyRow = new QWidget(this);
    latencyRow->setObjectName(QStringLiteral("latencyWidget"));
    auto* latencyLayout = new QHBoxLayout(latencyRow);
    latencyLayout->setContentsMargins(0, 0, 0, 0);
    m_latency = new QSlider(Qt::Horizontal, latencyRow);
    m_latency->setObjectName(QStringLiteral("_latencyHorizontalSlider"));
    // The range is in milliseconds; apply_settings converts to frames.
    m_latency->setRange(5, 100);
    m_latency->setValue(20);
    m_latencyLabel = new QLabel(QStringLiteral("20 ms"), latencyRow);
    m_latencyLabel->setObjectName(QStringLiteral("_currentLatencyLabel"));
    latencyLayout->addWidget(m_latency);
    latencyLayout->addWidget(m_latencyLabel);
    form->addRow(latencyLabel, latencyRow);
    // Connected after the initial value was set, which is why the label gets its "20 ms" by hand.
    connect(m_latency, &QSlider::valueChanged, this,
            [this](int ms) { m_latencyLabel->setText(QStringLiteral("%1 ms").arg(ms)); });

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("_deviceNoteLabel"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    m_apply = new QPushButton(tr("Apply"), this);
    m_apply->setObjectName(QStringLiteral("applyButton"));
    layout->addWidget(m_apply);
    layout->addStretch(1);
    connect(m_apply, &QPushButton::clicked, this, &settings_audio::apply_settings);

    // A rate that is not in the list, such as 22050, shows the first entry, 44100; the stored rate
    // changes only on apply.
    const int rate = global_settings.snapshot().sound_params.sample_rate;
    const int rateIndex = m_rates->findData(rate);
    m_rates->setCurrentIndex(rateIndex >= 0 ? rateIndex : 0);

    // The list has to be filled before a stored device can be selected in it.
    refreshDeviceList();
    // The stored choice, when its device is here; otherwise the default device plays and
    // the stored choice stays as it is.
    QString stored;
    if (settings_manager::exists())
        stored = settings_manager::instance()->get_property(SETTINGS_AUDIO, kDefaultOutput);
    if (!stored.isEmpty()) {
        // The preference is passed on even when the device is absent; selectDevice then simply
        // leaves the selection as it was.
        AudioOutputs::setPreferredDevice(stored);
        m_appliedId = stored;
        selectDevice(stored);
    }
}

void settings_audio::refreshDeviceList()
{
    // Read before clear(), which would lose the selection.
    const QString current = m_devices->currentData().toString();
    m_devices->clear();
    bool real = false;
    const int count = snd::outputDeviceCount();
    // Device numbers run from 1 up to and including count.
    for (int i = 1; i <= count; ++i) {
        snd::DeviceInfo info;
        if (!snd::outputDeviceInfo(i, info) || !info.enabled)
            continue;
        // The null device is listed like the others but does not count as a sound card, so the
        // note still appears when it is the only one.
        real = real || !info.isNull;
        m_devices->addItem(QString::fromStdString(info.name), QString::fromStdString(info.id));
    }
    m_note->setText(real ? QString()
                         : tr("No sound card found: the program plays on the silent null device."));
    // The selection on screen comes first, so a choice not yet applied survives a refresh; then
    // the applied device, then the one playing. If the wanted one is gone, the box stays on its
    // first entry.
    const QString wanted = !current.isEmpty() ? current : m_appliedId;
    if (!wanted.isEmpty())
        selectDevice(wanted);
    else if (auto device = AudioOutputs::currentOutputDevice())
        selectDevice(device->id);
}

void settings_audio::selectDevice(const QString& id)
{
    // findData gives -1 for an unknown identifier, and passing that on would blank the box.
    const int index = m_devices->findData(id);
    if (index >= 0)
        m_devices->setCurrentIndex(index);
}

// Looks the device up by identifier alone. An index of 0 or below counts as not found, and the
// elements are then built from a null device.
std::vector<AudioElement> settings_audio::elementsFor(const QString& id) const
{
    AudioDevice probe;
    probe.id = id;
    const int index = AudioOutputs::resolveOutputDevice(probe);
    return AudioOutputs::defaultElements(index > 0 ? AudioOutputs::deviceRecord(index)
                                                   : QSharedPointer<AudioDevice>());
}

QSharedPointer<AudioDevice> settings_audio::getCurrentOutputDevice()
{
    return AudioOutputs::currentOutputDevice();
}

void settings_audio::apply_settings()
{
    const QString id = m_devices->currentData().toString();
    const int rate = m_rates->currentData().toInt();
    const int latencyMs = m_latency->value();
    // The identifier is empty when the list has no entries; the device part is then skipped, while
    // rate and latency are still stored.
    if (!id.isEmpty()) {
        AudioOutputs::setPreferredDevice(id);
        AudioOutputs::setConfigured(elementsFor(id));
        m_appliedId = id;
        if (settings_manager::exists()) {
            settings_manager::instance()->set_property(SETTINGS_AUDIO, kDefaultOutput, id);
            settings_manager::instance()->set_property(SETTINGS_AUDIO, kDefaultOutputSet, QStringLiteral("1"));
        }
    }
    // Whole-number arithmetic, multiplying first: 20 ms at 44100 gives 882 frames. The largest
    // product, 100 × 96000, fits an int easily.
    global_settings.update([&](app_settings_values& v) {
        v.sound_params.sample_rate = rate;
        // Stored in frames, as the device reads it.
        v.sound_params.latency = latencyMs * rate / 1000;
    });
    // Sent last, so that a listener reading the settings finds the new values.
    emit settings_audio_changed();
}

void settings_audio::cancel_settings()
{
    // Back to the outputs that play now.
    if (!m_appliedId.isEmpty())
        selectDevice(m_appliedId);
    else if (auto device = AudioOutputs::currentOutputDevice())
        selectDevice(device->id);
    // Unlike in the constructor, a rate missing from the list leaves the box unchanged.
    const int rateIndex = m_rates->findData(global_settings.snapshot().sound_params.sample_rate);
    if (rateIndex >= 0)
        m_rates->setCurrentIndex(rateIndex);
}

// Applies nothing itself: it counts the call, lists the devices again and lets listeners know.
void settings_audio::applySettingsOverride()
{
    ++m_overrides;
    refreshDeviceList();
    emit settings_audio_changed();
}

settings_record_ui::settings_record_ui(QWidget* parent)
    : settings_panel(parent)
{
    setObjectName(QStringLiteral("settings_record_ui"));
}

} // namespace dj::audio
