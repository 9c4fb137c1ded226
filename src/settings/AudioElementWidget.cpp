/*
 * Keeps a row of combo boxes and one shared audio record in step. UpdateUI() refills the boxes
 * from the record, with the sound card before the channel because the channel list depends on the
 * device. A user's pick runs the other way: the box's slot writes the item's data to the record
 * and calls UpdateUI() again. The `populating` flag keeps refills from being taken for picks, and
 * findRecord() guards every write, so a record that has left the list is not changed.
 */
#include "settings/AudioElementWidget.h"

#include "audio/AudioOutputs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>

namespace dj::audio {

namespace {

const std::pair<int, const char*> kElementDescriptors[] = {
    {Master, "Master"}, {Headphones, "Headphones"}, {DeckA, "Deck A"}, {DeckB, "Deck B"}};
// Each entry's position must equal its value: PopulateComboMonoType() selects by using the
// record's mono type directly as an index.
const std::pair<int, const char*> kMonoTypeDescriptors[] = {{0, "left"}, {1, "right"}, {2, "mono"}};

const char* kRemoveStyle =
    "QPushButton { border-image: url(:/sampler/remove_normal_settings.png) 0 2 0 2; border-top: 0px transparent; "
    "border-bottom: 0px transparent; border-right: 2px transparent; border-left: 2px transparent; "
    "border-radius: 26px; }"
    "QPushButton { border-image: url(:/sampler/remove_normal_settings.png); }"
    "QPushButton:hover { border-image: url(:/sampler/remove_over_settings.png); }"
    "QPushButton:pressed { border-image: url(:/sampler/remove_pressed_settings.png); }"
    "QPushButton::menu-indicator { background: transparent; }"
    "QPushButton { height:26; width: 26;}";

} // namespace

// There is no default case: a type outside the three drops out of the switch to the null string,
// which addDeviceItems() takes as "do not list". System devices carry no suffix, so the same name
// can appear plain, as ASIO and as WASAPI and still be told apart.
QString deviceLabel(const AudioDevice& d)
{
    switch (d.type) {
    case DEVICE_SYSTEM: return QStringLiteral("%1").arg(d.displayName);
    case DEVICE_ASIO: return QStringLiteral("%1 (ASIO)").arg(d.displayName);
    case DEVICE_WASAPI: return QStringLiteral("%1 (WASAPI)").arg(d.displayName);
    }
    return QString();
}

// The shared pointer stored as item data is what the slots later hand to the record. Skipped
// devices leave no gap, so an item's index may differ from the device's index in `devices`; look
// devices up through the item data.
void addDeviceItems(QComboBox* box, const QVector<QSharedPointer<AudioDevice>>& devices)
{
    for (const auto& d : devices) {
        const QString label = deviceLabel(*d);
        if (!label.isNull())
            box->addItem(label, QVariant::fromValue(d));
    }
}

// `list` is kept as a plain pointer and not owned, so it must outlive the row; the record itself
// is shared. SetupUI() uses all five child widgets, so they have to exist before it runs.
AudioElementWidget::AudioElementWidget(ElementRecords* list, ElementRecord record, QWidget* parent)
    : QWidget(parent), element(std::move(record)), elements(list)
{
    comboType = new QComboBox(this);
    comboMonoType = new QComboBox(this);
    comboSoundcard = new QComboBox(this);
    comboChannel = new QComboBox(this);
    btnDelete = new QPushButton(this);
    SetupUI();
}

void AudioElementWidget::SetupUI()
{
    qRegisterMetaType<AudioDevice>("AudioDevice");
    QFont font = comboChannel->font();
    font.setPointSize(10);
    for (QComboBox* box : {comboType, comboMonoType, comboSoundcard, comboChannel}) {
        box->setFont(font);
        box->view()->setAlternatingRowColors(true);
    }
    btnDelete->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnDelete->setStyleSheet(QString::fromLatin1(kRemoveStyle));
    // The slots are connected before the first UpdateUI() below, so that first fill already
    // depends on `populating` to keep them quiet.
    connect(btnDelete, &QPushButton::clicked, this, &AudioElementWidget::on_btnDelete);
    connect(comboType, &QComboBox::currentIndexChanged, this, &AudioElementWidget::on_comboType_changed);
    connect(comboMonoType, &QComboBox::currentIndexChanged, this, &AudioElementWidget::on_comboMonoType_changed);
    connect(comboSoundcard, &QComboBox::currentIndexChanged, this, &AudioElementWidget::on_comboSoundcard_changed);
    connect(comboChannel, &QComboBox::currentIndexChanged, this, &AudioElementWidget::on_comboChannel_changed);
    comboType->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    comboMonoType->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    comboChannel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    comboSoundcard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    comboType->setMinimumWidth(100);
    comboMonoType->setMinimumWidth(50);
    comboChannel->setMinimumWidth(100);

    auto* layout = new QHBoxLayout();
    layout->addWidget(comboType);
    layout->addWidget(comboMonoType);
    layout->addWidget(comboSoundcard);
    // Hidden, yet still filled: PopulateComboSoundcard() settles the device whose channel count
    // PopulateComboChannel() needs. soundcardBox() lets an owner show it.
    comboSoundcard->hide();
    layout->addWidget(comboChannel);
    layout->addWidget(btnDelete);
    setLayout(layout);
    btnDelete->hide();
    UpdateUI();
}

// Compares pointers, not contents, so two records with equal settings stay distinct. Callers use
// only the sign of the result; `operation` just names the caller in the log.
int AudioElementWidget::findRecord(const char* operation) const
{
    if (elements && element)
        for (size_t i = 0; i < elements->size(); ++i)
            if ((*elements)[i] == element)
                return int(i);
    qDebug() << operation << "index not found!";
    return -1;
}

// Runs after every accepted pick, as one choice can change what the other boxes may offer. The
// sound card must come before the channel, since it may replace the record's device.
void AudioElementWidget::UpdateUI()
{
    comboMonoType->setVisible(element && element->mono);
    PopulateComboType();
    PopulateComboMonoType();
    PopulateComboSoundcard();
    PopulateComboChannel();
}

void AudioElementWidget::PopulateComboType()
{
    // clear(), the first addItem() and setCurrentIndex() all emit currentIndexChanged, so the flag
    // must be set before them and dropped last. It is a plain bool without nesting, which works
    // because no Populate method calls another.
    populating = true;
    comboType->clear();
    if (findRecord("PopulateComboType") >= 0) {
        const bool input = element->isInput();
        for (const auto& [value, name] : kElementDescriptors) {
            if (input && (value == Master || value == Headphones))
                continue;
            comboType->addItem(QString::fromLatin1(name), value);
        }
        // Looked up by value because positions shift: an input's list has only Deck A at 0 and
        // Deck B at 1.
        const int at = comboType->findData(int(element->type));
        comboType->setCurrentIndex(at >= 0 ? at : 0);
    }
    populating = false;
}

void AudioElementWidget::PopulateComboMonoType()
{
    populating = true;
    comboMonoType->clear();
    for (const auto& [value, name] : kMonoTypeDescriptors)
        comboMonoType->addItem(QString::fromLatin1(name), value);
    // A mono type outside 0 to 2 selects nothing rather than a wrong entry.
    if (findRecord("PopulateComboMonoType") >= 0)
        comboMonoType->setCurrentIndex(element->mono_type >= 0 && element->mono_type <= 2 ? element->mono_type : -1);
    populating = false;
}

void AudioElementWidget::PopulateComboSoundcard()
{
    populating = true;
    comboSoundcard->clear();
    if (findRecord("PopulateComboSoundcard") >= 0) {
        addDeviceItems(comboSoundcard,
                       element->isInput() ? AudioOutputs::inputDevices() : AudioOutputs::outputDevices());
        // Matched by name, ignoring case, and by type instead of by pointer, so a record whose
        // device is another object for the same sound card still finds its entry. The same name
        // under another driver type is no match.
        int match = -1;
        for (int i = 0; i < comboSoundcard->count() && match < 0; ++i) {
            const auto d = comboSoundcard->itemData(i).value<QSharedPointer<AudioDevice>>();
            if (d && element->device && d->name.compare(element->device->name, Qt::CaseInsensitive) == 0
                && d->type == element->device->type)
                match = i;
        }
        // Without a match the first listed device is taken and written to the record below, so box
        // and record agree. An empty list leaves the record's device as it was.
        if (match < 0 && comboSoundcard->count() > 0)
            match = 0;
        if (match >= 0) {
            comboSoundcard->setCurrentIndex(match);
            element->device = comboSoundcard->itemData(match).value<QSharedPointer<AudioDevice>>();
        }
    }
    populating = false;
}

// Labels count from 1 while the item data is the zero-based channel, for a pair its left one. Four
// outputs give "Outputs 1&2" with data 0 and "Outputs 3&4" with data 2; in mono, "Output 3"
// carries 2. A record without a device counts as having no channels and gets an empty list.
void AudioElementWidget::PopulateComboChannel()
{
    populating = true;
    comboChannel->clear();
    if (findRecord("PopulateComboChannel") >= 0) {
        const bool input = element->isInput();
        const int n = element->device ? (input ? element->device->inputChannels : element->device->outputChannels) : 0;
        if (element->mono) {
            for (int i = 1; i <= n; ++i)
                comboChannel->addItem((input ? QStringLiteral("Input %1") : QStringLiteral("Output %1")).arg(i), i - 1);
        } else if (input && n == 1) {
            comboChannel->addItem(QStringLiteral("Input %1").arg(1), 0);
        } else {
            // With an odd count the last pair names a channel the device does not have: its
            // output plays the pair's left side alone.
            for (int p = 0; p < n; p += 2)
                comboChannel->addItem(
                    (input ? QStringLiteral("Inputs %1&%2") : QStringLiteral("Outputs %1&%2")).arg(p + 1).arg(p + 2), p);
        }
        // Keeps the channel if the new list still has it. A stereo record on channel 4 moved to a
        // two-channel device finds only data 0, so the record is set to 0 along with the box.
        const int at = comboChannel->findData(element->channel);
        if (at >= 0) {
            comboChannel->setCurrentIndex(at);
        } else if (comboChannel->count() > 0) {
            comboChannel->setCurrentIndex(0);
            element->channel = comboChannel->itemData(0).toInt();
        }
    }
    populating = false;
}

void AudioElementWidget::on_comboType_changed(int index)
{
    // The index is -1 when a box has no current item.
    if (index < 0 || populating)
        return;
    if (findRecord("on_comboType_changed") >= 0)
        element->type = AudioElementType(comboType->itemData(index).toInt());
    UpdateUI();
}

void AudioElementWidget::on_comboMonoType_changed(int index)
{
    if (index < 0 || populating)
        return;
    if (findRecord("on_comboMonoType_changed") >= 0)
        element->mono_type = comboMonoType->itemData(index).toInt();
    UpdateUI();
}

// The device is stored before UpdateUI(), which then rebuilds the channel list for it and may move
// the record to another channel.
void AudioElementWidget::on_comboSoundcard_changed(int index)
{
    if (index < 0 || populating)
        return;
    if (findRecord("on_comboSoundcard_changed") >= 0)
        element->device = comboSoundcard->itemData(index).value<QSharedPointer<AudioDevice>>();
    UpdateUI();
}

void AudioElementWidget::on_comboChannel_changed(int index)
{
    if (index < 0 || populating)
        return;
    // Takes the item data, not the index: in a list of pairs, index 1 stands for channel 2.
    if (findRecord("on_comboChannel_changed") >= 0)
        element->channel = comboChannel->itemData(index).toInt();
    UpdateUI();
}

// The row only asks to be removed. It is still inside its button's clicked signal here, so a
// receiver that destroys it needs deleteLater() rather than delete.
void AudioElementWidget::on_btnDelete()
{
    emit signal_delete_audio_element_widget(this);
}

} // namespace dj::audio
