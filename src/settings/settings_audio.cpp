/*
 * Runs the audio page, where the user picks an output card, its sample rate and the elements that
 * route sound to and from it. Edits live in m_elements, m_params and m_chosen until apply_settings
 * stores them; cancel_settings goes back to the snapshot taken when the page was opened or last
 * applied. A new rate may be confirmed by the device first: its report passes through the listener
 * and a queued signal to onSamplerateChanged, which runs apply_settings a second time. While code
 * fills the widgets, m_populating keeps their handlers from treating the change as a user's edit.
 */
#include "settings/settings_audio.h"

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "audio/device/audio_device.h"
#include "audio/device/ConsoleDetect.h"
#include "online/googleAnalytics.h"
#include "settings/settings_audio_form.h"
#include "sound/core/sound.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace dj::audio {

namespace {

const QString kDefaultOutputSet = QStringLiteral("default-output_set");

QString g_consoleUsbIds;      // none known for this build
QStringList g_consoleModels;

const char* kScrollStyle =
    "QScrollBar:vertical { width: 14px; background: url(:/sampler/scroll_bgnd.png); margin: 10px 0 10px 0; }"
    "QScrollBar::handle:vertical { min-height: 6px; border-image: url(:/sampler/scroll_thumb.png); }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 10px; background: none; }"
    "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { background: none; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }";
const char* kAddStyle =
    "QPushButton { border-image: url(:/sampler/add_normal_settings.png); border-radius: 26px; }"
    "QPushButton:hover { border-image: url(:/sampler/add_over_settings.png); }"
    "QPushButton:pressed { border-image: url(:/sampler/add_pressed_settings.png); }"
    "QPushButton { height:26; width: 26;}";
const char* kButtonStyle =
    "QPushButton { border-image: url(:/sampler/btn_cancel_nornal_settings.png); min-width: 55px; min-height: 55px; }"
    "QPushButton:hover { border-image: url(:/sampler/btn_cancel_over_settings.png); }";

// Decides whether apply_settings sees a change in the parameters. A field added to the structure
// has to be compared here too, or an edit to it alone would not be stored.
bool paramsEqual(const cfg_sound_params& a, const cfg_sound_params& b)
{
    return a.sample_rate == b.sample_rate && a.value2 == b.value2 && a.latency == b.latency && a.flag == b.flag;
}

// Gives the part of an identifier before its first backslash, or the whole text when there is
// none: "card\out1" and "card\in1" both give "card". This is how an input is matched to the output
// of the same card.
QString identifierPrefix(const QString& id)
{
    const int i = id.indexOf(QLatin1Char('\\'));
    return i >= 0 ? id.left(i) : id;
}

} // namespace

// Has to run before the page is built, because the constructor is where these values are used.
// Empty model names are dropped, so "A;;B" gives A and B; an empty one would be contained in any
// device name and match the first card.
void settings_audio::setConsoleCards(const QString& usbIds, const QString& modelNames)
{
    g_consoleUsbIds = usbIds;
    g_consoleModels = modelNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

settings_audio::settings_audio(QWidget* parent)
    : settings_panel(SETTINGS_AUDIO, parent), m_listenIndex(std::make_shared<std::atomic<int>>(-1))
{
    qRegisterMetaType<QSharedPointer<AudioDevice>>("QSharedPointer<AudioDevice >");
    ui = new Ui_settings_audio();
    ui->setupUi(this);
    setStyleSheet(QString::fromLatin1(kScrollStyle));
    ui->_addOutputsPushButton->setStyleSheet(QString::fromLatin1(kAddStyle));
    ui->_addInputsPushButton->setStyleSheet(QString::fromLatin1(kAddStyle));
    ui->_showControlPanelPushButton->setStyleSheet(
        QString::fromLatin1(kButtonStyle)
        + QStringLiteral("QPushButton:disabled {border-image:url(:/sampler/btn_disabled_settings.png);}"));
    ui->applyButton->setStyleSheet(QString::fromLatin1(kButtonStyle));
    ui->combobox_samplerate->view()->setAlternatingRowColors(true);
    ui->_audioDeviceComboBox->view()->setAlternatingRowColors(true);

    connect(ui->_monoOutputsCheckBox, &QCheckBox::stateChanged, this, &settings_audio::onCheckbox_mono_outputs_changed);
    connect(ui->_monoInputsCheckBox, &QCheckBox::stateChanged, this, &settings_audio::onCheckbox_mono_inputs_changed);
    connect(ui->_audioDeviceComboBox, &QComboBox::currentIndexChanged, this,
            &settings_audio::onCombobox_audio_device_changed);
    connect(ui->combobox_samplerate, &QComboBox::currentIndexChanged, this,
            &settings_audio::onCombobox_samplerate_changed);
    connect(ui->_latencyHorizontalSlider, &QSlider::valueChanged, this, &settings_audio::onCombobox_latency_changed);
    connect(ui->_addOutputsPushButton, &QPushButton::pressed, this, &settings_audio::onAdd_audio_outputs_element);
    connect(ui->_addInputsPushButton, &QPushButton::pressed, this, &settings_audio::onAdd_audio_inputs_element);
    connect(ui->applyButton, &QPushButton::pressed, this, &settings_audio::onApply_audio_settings);
    connect(ui->_showControlPanelPushButton, &QPushButton::pressed, this, &settings_audio::onShow_control_panel);
    // The device names go to the usage analytics, which send nothing without the user's
    // consent.
    if (settings_manager::exists())
        connect(this, &settings_audio::sendAudioDeviceName, googleAnalytics::getInstance(),
                &googleAnalytics::setNotificationWithLabel);

    ui->_showControlPanelPushButton->hide();
    ui->combobox_samplerate->setItemDelegate(new RowHeightDelegate(28, ui->combobox_samplerate));
    ui->combobox_samplerate->setMaxVisibleItems(10);
    ui->_audioDeviceComboBox->setMaxVisibleItems(10);
    ui->_outputsScrollAreaWidgetContents->setObjectName(QStringLiteral("Oscrollareawidget"));
    ui->_outputsScrollAreaWidgetContents->setStyleSheet(
        QStringLiteral("QWidget#Oscrollareawidget {background-color:#1F1F1D;border: 0px solid #333333;}"));
    ui->_inputsScrollAreaWidgetContents->setObjectName(QStringLiteral("Iscrollareawidget"));
    ui->_inputsScrollAreaWidgetContents->setStyleSheet(
        QStringLiteral("QWidget#Iscrollareawidget {background-color:#1F1F1D;border: 0px solid #333333;}"));

    // Said on the page when only the silent null device is there.
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("_deviceNoteLabel"));
    m_note->setWordWrap(true);
    ui->verticalLayout_6->insertWidget(1, m_note);

    // Comes after the analytics connection above, since it emits the device names at once and they
    // would otherwise go unheard.
    readAudioDevices();
    std::vector<AudioElement> read;
    AudioOutputs::readAudioElements(read, false);
    setElements(read);
    m_chosen = AudioOutputs::currentOutputDevice();
    // The stored rate follows the device only when there is one; without a current output it stays
    // as it was.
    global_settings.update([this](app_settings_values& v) {
        v.sound_params.flag = false;
        if (m_chosen)
            v.sound_params.sample_rate = device::GetSamplingRate(*m_chosen);
    });
    ui->_latencyHorizontalSlider->setEnabled(false);

    // A connected controller's own sound card becomes the default output, once.
    const DeviceList outputs = AudioOutputs::outputDevices();
    if (!outputs.isEmpty() && ConsoleDetect::isConsolePresent(g_consoleUsbIds) && settings_manager::exists()) {
        QSharedPointer<AudioDevice> card;
        // Models are tried in their given order and the first device whose name contains one wins.
        // The inner break leaves only the device loop, so the check after it is needed to stop the
        // outer one.
        for (const QString& model : std::as_const(g_consoleModels)) {
            for (const auto& d : outputs)
                if (d->name.contains(model)) {
                    card = d;
                    break;
                }
            if (card)
                break;
        }
        auto* store = settings_manager::instance();
        if (card && store->get_property(SETTINGS_AUDIO, kDefaultOutputSet).compare(QStringLiteral("yes"), Qt::CaseInsensitive) != 0) {
            AudioOutputs::storeDefaultOutput(*card);
            // The mark is kept in the settings, so a default output that the user picks later is
            // not replaced the next time the page is built.
            store->set_property(SETTINGS_AUDIO, kDefaultOutputSet, QStringLiteral("yes"));
        }
    }

    // Hidden but still in use: the rate list is searched when a rate is reported, and the mono
    // boxes decide how a new element is made.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->applyButton, ui->latencyLabel, ui->latencyWidget,
                                                      ui->label_samplerate, ui->combobox_samplerate,
                                                      ui->_monoOutputsCheckBox, ui->_addOutputsPushButton,
                                                      ui->_monoInputsCheckBox, ui->_addInputsPushButton,
                                                      ui->_inputsGroupBox})
        w->hide();

    // The card list and the rows are filled when the page is opened.
    PopulateComboSamplerate();
    updateNote();

    // The device's rate reports, relayed to this page on the GUI thread.
    std::shared_ptr<std::atomic<int>> listen = m_listenIndex;
    // The callback holds the shared index and not the page, so it touches no member of the page.
    // The index is atomic because reports may come from a thread other than the one that stores
    // it.
    m_listener = snd::addDeviceListener([listen](snd::DeviceEvent event, int index) {
        // The page stores -1 when it follows no device. Indexes of 0 and below are refused first,
        // so no report can match that value.
        if (event != snd::DeviceEvent::RateChanged || index <= 0 || index != listen->load())
            return;
        const int rate = device::requestedRate(index);
        qDebug() << "samplerate_changed" << index << rate;
        emit sample_changer().samplerateChanged(rate);
    });
    // Queued, so the slot runs from the page's event loop and not inside the device callback. A
    // report raised while apply_settings is still setting the rate is therefore handled later.
    connect(&sample_changer(), &SamplerateChanger::samplerateChanged, this, &settings_audio::onSamplerateChanged,
            Qt::QueuedConnection);
}

// The order matters. The listener goes first so that no new reports come in, the rows go before
// the records they point into, and the form goes last because removing a row still uses its
// layouts.
settings_audio::~settings_audio()
{
    if (m_listener >= 0)
        snd::removeDeviceListener(m_listener);
    removeAllRows();
    m_elements.clear();
    AudioOutputs::clearDevices();
    delete ui;
}

QComboBox* settings_audio::deviceList() const { return ui->_audioDeviceComboBox; }
QComboBox* settings_audio::rateList() const { return ui->combobox_samplerate; }

// Returns copies of the records, so a snapshot or a comparison does not change when a row edits
// its element. The device inside an element remains shared.
std::vector<AudioElement> settings_audio::elements() const
{
    std::vector<AudioElement> out;
    for (const auto& e : m_elements)
        out.push_back(*e);
    return out;
}

// Gives a null pointer when no output is current or the index lies outside the list, so callers
// have to test the result.
QSharedPointer<AudioDevice> settings_audio::getCurrentOutputDevice()
{
    const DeviceList outputs = AudioOutputs::outputDevices();
    const int current = AudioOutputs::currentOutputIndex();
    return current >= 0 && current < outputs.size() ? outputs[current] : QSharedPointer<AudioDevice>();
}

// Drops the rows and records before the devices are read again; callers fill the elements
// afterwards.
void settings_audio::readAudioDevices()
{
    removeAllRows();
    m_elements.clear();
    {
        // The lock covers only the scan. It is released before the names are emitted, so connected
        // slots do not run under it.
        QMutexLocker lock(&AudioOutputs::deviceListMutex());
        AudioOutputs::GetDevices();
    }
    for (const auto& d : AudioOutputs::outputDevices())
        if (!d->displayName.isEmpty())
            emit sendAudioDeviceName(QStringLiteral("audio_device"), d->displayName);
}

void settings_audio::updateNote()
{
    // A device counts as real when it resolves to an index above 0, its details can be read and it
    // is not the null device. One such device is enough to clear the note, but the environment
    // variable takes precedence.
    bool real = false;
    for (const auto& d : AudioOutputs::outputDevices()) {
        const int index = AudioOutputs::resolveOutputDevice(*d);
        snd::DeviceInfo info;
        if (index > 0 && snd::outputDeviceInfo(index, info) && !info.isNull)
            real = true;
    }
    // The variable the sound layer reads at start-up puts every output on the null device.
    if (qEnvironmentVariable("KELVRA_AUDIO_DEVICE") == QLatin1String("null"))
        m_note->setText(tr("KELVRA_AUDIO_DEVICE=null is set: the program plays on the silent null device, "
                           "whatever device is chosen here."));
    else
        m_note->setText(real ? QString() : tr("No sound card found: the program plays on the silent null device."));
}

void settings_audio::PopulateComboSoundcard()
{
    // Clearing and filling the list moves its current index, which would otherwise reach
    // onCombobox_audio_device_changed and replace the elements with defaults.
    m_populating = true;
    ui->_audioDeviceComboBox->clear();
    addDeviceItems(ui->_audioDeviceComboBox, AudioOutputs::outputDevices());
    for (int i = 0; i < ui->_audioDeviceComboBox->count(); ++i)
        if (ui->_audioDeviceComboBox->itemData(i).value<QSharedPointer<AudioDevice>>() == m_chosen)
            ui->_audioDeviceComboBox->setCurrentIndex(i);
    m_populating = false;
}

// Lists the rates of m_chosen and selects the one the device runs at. The list may be rebuilt
// without a choice by the user, so its handler is held off meanwhile.
void settings_audio::PopulateComboSamplerate()
{
    QMutexLocker lock(&AudioOutputs::deviceListMutex());
    m_populating = true;
    // The rate reports of the device listed here are followed; none when it lists no rate.
    int listen = -1;
    // Without a chosen device the old entries stay, but no reports are followed.
    if (const QSharedPointer<AudioDevice> device = m_chosen) {
        const int index = AudioOutputs::resolveOutputDevice(*device);
        ui->combobox_samplerate->clear();
        const std::vector<int> rates = index > 0 ? snd::supportedRates(index) : std::vector<int>();
        for (int rate : rates)
            ui->combobox_samplerate->addItem(QString::number(rate), rate);
        if (!rates.empty()) {
            const int current = device::GetSamplingRate(*device);
            const int at = ui->combobox_samplerate->findData(current);
            // The edited rate takes the device's value only if the list offers it. If the device
            // runs at 48000 and only 44100 is listed, findData gives -1 and m_params keeps its
            // rate.
            if (at >= 0) {
                ui->combobox_samplerate->setCurrentIndex(at);
                m_params.sample_rate = current;
            }
            listen = index;
        }
    }
    m_listenIndex->store(listen);
    m_populating = false;
}

void settings_audio::removeAllRows()
{
    // Each call takes the row out of m_elementWidgets, which is what ends the loop. The records in
    // m_elements are not touched.
    while (!m_elementWidgets.isEmpty())
        RemoveAudioElementWidget(m_elementWidgets.last());
}

// Makes new records from the values. Existing rows still hold the old ones, so callers follow this
// with rebuildRows before the user can edit again.
void settings_audio::setElements(const std::vector<AudioElement>& values)
{
    m_elements.clear();
    for (const AudioElement& e : values)
        m_elements.push_back(std::make_shared<AudioElement>(e));
}

void settings_audio::rebuildRows()
{
    removeAllRows();
    // Walks a copy of the list, because each new row is given a pointer to m_elements itself and
    // the loop should not depend on that list staying unchanged.
    for (const auto& e : std::vector<ElementRecord>(m_elements)) {
        QCheckBox* box = e->isInput() ? ui->_monoInputsCheckBox : ui->_monoOutputsCheckBox;
        // Without the guard, setting the box would call the split or merge handler, which rebuilds
        // the rows from inside this loop. Where elements of one direction differ, the last one
        // decides what the box shows.
        m_populating = true;
        box->setChecked(e->mono);
        m_populating = false;
        AddAudioElementWidget(&m_elements, e);
    }
}

// Reloads the stored elements and the current device, so edits not yet stored are lost. m_chosen
// is set before the lists are filled because both of them read it, and the rows come after the
// elements they show.
void settings_audio::UpdateUI()
{
    m_params.flag = false;
    std::vector<AudioElement> read;
    AudioOutputs::readAudioElements(read, false);
    setElements(read);
    m_chosen = getCurrentOutputDevice();
    if (m_chosen) {
        const int rate = device::GetSamplingRate(*m_chosen);
        m_params.sample_rate = rate;
        global_settings.update([rate](app_settings_values& v) { v.sound_params.sample_rate = rate; });
    }
    PopulateComboSoundcard();
    PopulateComboSamplerate();
    rebuildRows();
    // The first element alone decides whether the control panel button is enabled: its device has
    // to be an ASIO one.
    if (!m_elements.empty())
        ui->_showControlPanelPushButton->setEnabled(m_elements.front()->device
                                                    && m_elements.front()->device->type == DEVICE_ASIO);
    ui->_addInputsPushButton->setEnabled(!AudioOutputs::inputDevices().isEmpty());
    updateNote();
}

// The record has to be in the list before this call. The lookup compares pointers, and a row whose
// record is not found is placed in neither layout.
void settings_audio::AddAudioElementWidget(ElementRecords* list, const ElementRecord& element)
{
    auto* row = new AudioElementWidget(list, element, this);
    m_elementWidgets.append(row);
    const auto found = std::find(list->begin(), list->end(), element);
    if (found != list->end())
        ((*found)->isInput() ? ui->verticalLayout_2 : ui->verticalLayout)->addWidget(row);
    connect(row, &AudioElementWidget::signal_delete_audio_element_widget, this, &settings_audio::onRemove_audio_element);
}

void settings_audio::RemoveAudioElementWidget(AudioElementWidget* row)
{
    if (!row)
        return;
    // The row sits in the input or the output layout; taking it out of both saves finding out
    // which, as removing it from the other one has no effect.
    ui->verticalLayout->removeWidget(row);
    ui->verticalLayout_2->removeWidget(row);
    m_elementWidgets.removeAll(row);
    delete row;
}

void settings_audio::open_settings()
{
    UpdateUI();
    // The snapshot is taken after UpdateUI, so it holds what was read from the settings and
    // device, and a later apply finds a difference only if something was edited.
    m_appliedElements = elements();
    m_appliedParams = m_params;
    m_openedDevice = m_chosen;
}

// Stores the edits, or hands a new rate to the device and leaves the storing to its report. The
// result is true on each path, so it does not tell a caller whether anything was stored yet.
bool settings_audio::apply_settings()
{
    if (m_elements.empty()) {
        // With the last element removed, one on the default output takes its place, so an empty
        // list is never stored.
        auto e = std::make_shared<AudioElement>();
        e->device = QSharedPointer<AudioDevice>::create();
        device::setToDefaultOutput(*e->device);
        m_elements.push_back(e);
        AddAudioElementWidget(&m_elements, e);
        m_populating = true;
        ui->_monoOutputsCheckBox->setChecked(false);
        m_populating = false;
    }
    const std::vector<AudioElement> current = elements();
    const bool sameElements = current == m_appliedElements;
    if (sameElements && paramsEqual(m_params, m_appliedParams))
        return true;
    qDebug() << "apply_settings" << (m_applyFromSystem ? " from system" : " not from system");

    // Skipped when the call comes from a rate report, because setting the rate again in answer to
    // it could bring on another report.
    if (!m_applyFromSystem && m_chosen) {
        const int deviceRate = device::GetSamplingRate(*m_chosen);
        const bool differs = m_params.sample_rate != deviceRate;
        device::SetSamplingRate(*m_chosen, m_params.sample_rate);
        // With the device at 44100 and 48000 wanted, storing waits for the report. With changed
        // elements and the rate already right, it goes on below.
        if (sameElements || differs)
            m_awaitSystemRate = true;
    }
    if (m_awaitSystemRate) {
        // The device's report of its new rate stores everything.
        m_awaitSystemRate = false;
        // The snapshot is left as it was, so the second pass still sees the edits as changes and
        // does not stop at the comparison above.
        return true;
    }

    // The card picked here is the one stored, whatever the engine read meanwhile.
    const DeviceList outputs = AudioOutputs::outputDevices();
    // A null device, or one no longer listed, gives -1 and leaves the current output alone.
    const int chosen = outputs.indexOf(m_chosen);
    if (chosen >= 0)
        AudioOutputs::setCurrentOutputIndex(chosen);
    AudioOutputs::saveAudioElements(current);
    const cfg_sound_params params = m_params;
    global_settings.update([params](app_settings_values& v) { v.sound_params = params; });
    AudioOutputs::saveAudioOutputParams(m_params);
    // Sent after the elements and parameters are stored, so a receiver that reads the settings
    // gets the new values.
    emit settings_audio_changed();
    m_appliedElements = current;
    m_appliedParams = m_params;
    m_openedDevice = m_chosen;
    return true;
}

void settings_audio::cancel_settings()
{
    // Nothing was stored since opening: back to the snapshot on the page.
    setElements(m_appliedElements);
    m_params = m_appliedParams;
    // Restored before the lists are filled, because both are built around m_chosen. Filling the
    // rate list may then set m_params to the rate the device is running at now.
    m_chosen = m_openedDevice;
    const int chosen = AudioOutputs::outputDevices().indexOf(m_chosen);
    if (chosen >= 0)
        AudioOutputs::setCurrentOutputIndex(chosen);
    PopulateComboSoundcard();
    PopulateComboSamplerate();
    rebuildRows();
}

void settings_audio::onApply_audio_settings()
{
    apply_settings();
    UpdateUI();
}

void settings_audio::onCombobox_samplerate_changed(int index)
{
    // Only the edited copy changes here; the device keeps its rate until Apply. The index is -1
    // while the list is empty.
    if (index >= 0 && !m_populating)
        m_params.sample_rate = ui->combobox_samplerate->itemData(index).toInt();
}

void settings_audio::onCombobox_audio_device_changed(int index)
{
    if (index < 0 || m_populating)
        return;
    const auto device = ui->_audioDeviceComboBox->itemData(index).value<QSharedPointer<AudioDevice>>();
    // Picking the current card again does nothing, which keeps the rows edited so far; picking
    // another replaces them with that card's defaults.
    if (!device || device == m_chosen)
        return;
    m_chosen = device;
    // Its default outputs, shown now and stored only by Apply.
    std::vector<AudioElement> defaults = AudioOutputs::defaultElements(device);
    setElements(defaults);
    PopulateComboSoundcard();
    PopulateComboSamplerate();
    rebuildRows();
}

// Takes a rate reported by the device into the page and finishes an apply that was waiting for it.
void settings_audio::onSamplerateChanged(int rate)
{
    if (m_populating)
        return;
    // A rate the list does not offer leaves the rate being edited as it is.
    const int at = ui->combobox_samplerate->findData(rate);
    if (at >= 0) {
        ui->combobox_samplerate->setCurrentIndex(at);
        if (global_settings.snapshot().sound_params.sample_rate == rate)
            return;
        m_params.sample_rate = rate;
    }
    // The flag tells apply_settings that the device already has this rate. It is cleared right
    // after the call, so the next apply by the user sets the rate again.
    m_applyFromSystem = true;
    m_awaitSystemRate = false;
    apply_settings();
    m_applyFromSystem = false;
}

// Only announces a change; nothing is stored and the edits on the page are not looked at.
void settings_audio::applySettingsOverride()
{
    emit settings_audio_changed();
}

void settings_audio::onCheckbox_mono_outputs_changed(int state)
{
    // rebuildRows sets this box from code, and only a user's click may split or merge the
    // elements.
    if (m_populating)
        return;
    if (state == Qt::Checked)
        split_audio_elements(true);
    else
        merge_audio_elements(true);
}

void settings_audio::onCheckbox_mono_inputs_changed(int state)
{
    if (m_populating)
        return;
    if (state == Qt::Checked)
        split_audio_elements(false);
    else
        merge_audio_elements(false);
}

// Turns each element of one direction into a left and a right mono element on neighbouring
// channels. One on channel 2 becomes a left on 2 and a right on 3.
void settings_audio::split_audio_elements(bool outputs)
{
    std::vector<AudioElement> result;
    for (const auto& e : m_elements) {
        // True for the direction that is not being split: with outputs set, an input matches and
        // is passed on unchanged.
        if (e->isInput() == outputs) {
            result.push_back(*e);
            continue;
        }
        AudioElement left = *e;
        left.mono = true;
        left.mono_type = 0;
        result.push_back(left);
        AudioElement right = *e;
        right.mono = true;
        right.mono_type = 1;
        right.channel = e->channel + 1;
        // The channel count limits the right half of an input. On a card with one input, channel 0
        // gives only the left half, as 1 < 1 fails; a missing device counts as having no channels.
        const int n = e->device ? (e->isInput() ? e->device->inputChannels : e->device->outputChannels) : 0;
        if (!e->isInput() || right.channel < n)
            result.push_back(right);
    }
    setElements(result);
    rebuildRows();
}

// The reverse of split_audio_elements: takes elements from the front of a working copy and joins
// each with its partner further on in the list.
void settings_audio::merge_audio_elements(bool outputs)
{
    std::vector<AudioElement> work = elements();
    std::vector<AudioElement> result;
    while (!work.empty()) {
        AudioElement e = work.front();
        work.erase(work.begin());
        if (e.isInput() == outputs) {
            result.push_back(e);
            continue;
        }
        // An input on the card's last channel has none above it to join, so it is kept by itself.
        // With 3 inputs, channel 2 gives 3 >= 3.
        if (e.isInput() && e.device && e.channel + 1 >= e.device->inputChannels) {
            e.mono = false;
            result.push_back(e);
            continue;
        }
        for (auto it = work.begin(); it != work.end(); ++it) {
            const bool sameName = it->device && e.device
                                  && it->device->name.compare(e.device->name, Qt::CaseInsensitive) == 0;
            // Pairs start on even channels: 2 joins 3 and 3 joins 2, but 1 joins 0 and never 2.
            // The type and the device name have to agree as well, so neighbouring channels of
            // different cards stay apart.
            const bool pairs = (e.channel % 2 == 0) ? it->channel == e.channel + 1 : it->channel == e.channel - 1;
            if (it->type == e.type && sameName && pairs) {
                e.mono = false;
                // The joined element starts at the lower channel, whichever half came first: 3 and
                // 2 give 2. The partner's channel is read before the erase, which invalidates the
                // iterator, so the loop has to end here.
                e.channel = std::min(e.channel, it->channel);
                work.erase(it);
                result.push_back(e);
                break;
            }
        }
    }
    setElements(result);
    rebuildRows();
}

void settings_audio::onAdd_audio_outputs_element()
{
    const int index = ui->_audioDeviceComboBox->currentIndex();
    if (index < 0)
        return;
    auto e = std::make_shared<AudioElement>();
    e->mono = ui->_monoOutputsCheckBox->isChecked();
    e->device = ui->_audioDeviceComboBox->itemData(index).value<QSharedPointer<AudioDevice>>();
    // The device object is shared with the card list, so this flag changes for each holder of it
    // and not just for the new element.
    if (e->device)
        e->device->input = false;
    // Added to the list first, because AddAudioElementWidget looks the record up there to choose
    // its layout.
    m_elements.push_back(e);
    AddAudioElementWidget(&m_elements, e);
}

// The card list holds outputs, so the input side of the selected card has to be found among the
// input devices. Nothing is added when no card is selected, none matches or the match has no input
// channels.
void settings_audio::onAdd_audio_inputs_element()
{
    const int index = ui->_audioDeviceComboBox->currentIndex();
    if (index < 0)
        return;
    const auto card = ui->_audioDeviceComboBox->itemData(index).value<QSharedPointer<AudioDevice>>();
    if (!card)
        return;
    const QString prefix = identifierPrefix(card->id);
    QSharedPointer<AudioDevice> found;
    for (const auto& d : AudioOutputs::inputDevices()) {
        // The first device that passes one of three tests is taken: same name and type, same
        // identifier prefix, or related identifiers. An empty prefix is ruled out, since two
        // devices without one would match each other.
        if ((d->name == card->name && d->type == card->type)
            || (!prefix.isEmpty() && identifierPrefix(d->id) == prefix) || are_devices_related(d->id, card->id)) {
            found = d;
            break;
        }
    }
    if (!found || found->inputChannels <= 0)
        return;
    auto e = std::make_shared<AudioElement>();
    e->type = DeckA;
    e->mono = ui->_monoInputsCheckBox->isChecked();
    e->device = found;
    m_elements.push_back(e);
    AddAudioElementWidget(&m_elements, e);
}

void settings_audio::onRemove_audio_element(AudioElementWidget* row)
{
    if (!row)
        return;
    // The record is copied out before the row is deleted, and the copy keeps it alive for the
    // search below. The search compares pointers, so another element with equal values is not
    // removed by mistake.
    const ElementRecord record = row->record();
    RemoveAudioElementWidget(row);
    const auto it = std::find(m_elements.begin(), m_elements.end(), record);
    if (it != m_elements.end())
        m_elements.erase(it);
}

} // namespace dj::audio
