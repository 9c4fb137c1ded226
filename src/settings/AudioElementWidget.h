#pragma once
// One row of the audio settings page: edits one output or input record in place (type,
// mono type, sound card, channel or channel pair) and asks for its own removal.
//
// The row shares its record with the page's list. It finds the record in the list by
// identity, so the row keeps editing its own record however the list grows or shrinks.

#include "app/AudioElement.h"

#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QPushButton;

namespace dj::audio {

using ElementRecord = std::shared_ptr<AudioElement>;
using ElementRecords = std::vector<ElementRecord>;

// The text a device is listed under in the page's device lists; null for a kind the
// lists do not show.
QString deviceLabel(const AudioDevice& device);
// Adds the devices the lists show to `box`, each under its label with its record as data.
void addDeviceItems(QComboBox* box, const QVector<QSharedPointer<AudioDevice>>& devices);

class AudioElementWidget : public QWidget {
    Q_OBJECT
public:
    AudioElementWidget(ElementRecords* elements, ElementRecord element, QWidget* parent = nullptr);

    const ElementRecord& record() const { return element; }
    QComboBox* typeBox() const { return comboType; }
    QComboBox* monoTypeBox() const { return comboMonoType; }
    QComboBox* soundcardBox() const { return comboSoundcard; }
    QComboBox* channelBox() const { return comboChannel; }

    void UpdateUI();

signals:
    void signal_delete_audio_element_widget(AudioElementWidget* row);

public slots:
    void on_comboType_changed(int index);
    void on_comboMonoType_changed(int index);
    void on_comboSoundcard_changed(int index);
    void on_comboChannel_changed(int index);
    void on_btnDelete();

private:
    void SetupUI();
    void PopulateComboType();
    void PopulateComboMonoType();
    void PopulateComboSoundcard();
    void PopulateComboChannel();
    // The record's position in the list, -1 (logged) when it is not there.
    int findRecord(const char* operation) const;

    ElementRecord element;
    ElementRecords* elements;
    QComboBox* comboType = nullptr;
    QComboBox* comboMonoType = nullptr;
    QComboBox* comboSoundcard = nullptr;
    QComboBox* comboChannel = nullptr;
    QPushButton* btnDelete = nullptr;
    bool populating = false;
};

} // namespace dj::audio

Q_DECLARE_METATYPE(QSharedPointer<dj::audio::AudioDevice>)
