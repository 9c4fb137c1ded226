#pragma once
// The form of the audio settings page (device, sampling rate and latency rows, the output
// and input lists with their mono boxes and add buttons, the apply button), the delegate
// that fixes the row height of a combo box's list, and the object that carries a change of
// the output device's sample rate to the page.

#include <QItemDelegate>
#include <QObject>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

class Ui_settings_audio {
public:
    QVBoxLayout* verticalLayout_6 = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* audioDeviceLabel = nullptr;
    QWidget* audioDeviceWidget = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QComboBox* _audioDeviceComboBox = nullptr;
    QPushButton* _showControlPanelPushButton = nullptr;
    QLabel* label_samplerate = nullptr;
    QComboBox* combobox_samplerate = nullptr;
    QLabel* latencyLabel = nullptr;
    QWidget* latencyWidget = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QSlider* _latencyHorizontalSlider = nullptr;
    QLabel* _currentLatencyLabel = nullptr;
    QGroupBox* groupBox = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QCheckBox* _monoOutputsCheckBox = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QPushButton* _addOutputsPushButton = nullptr;
    QScrollArea* _outputsScrollArea = nullptr;
    QWidget* _outputsScrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* _inputsGroupBox = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QCheckBox* _monoInputsCheckBox = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* _addInputsPushButton = nullptr;
    QScrollArea* _inputsScrollArea = nullptr;
    QWidget* _inputsScrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* applyButton = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

namespace dj::audio {

// Every item of the list is `row_height` pixels high.
class RowHeightDelegate : public QItemDelegate {
public:
    explicit RowHeightDelegate(int rowHeight, QObject* parent = nullptr)
        : QItemDelegate(parent), row_height(rowHeight) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(1, row_height); }

private:
    int row_height;
};

class SamplerateChanger : public QObject {
    Q_OBJECT
signals:
    void samplerateChanged(int rate);
};

// The one object that relays the output device's sample-rate changes (emitted on the
// sound layer's notifier thread).
SamplerateChanger& sample_changer();

} // namespace dj::audio
