/*
 * Builds the row of choices for one output message and turns the row back into a message. The
 * constructor splits the stored template into channel, type and first data byte, sets the boxes
 * from them and remembers these starting values. getConsoleMessage() compares the boxes with them:
 * when nothing differs it can hand back the original, otherwise it makes a new template and range.
 * The row does not remove itself; its button only emits a signal that carries the row.
 */
#include "settings/midi_maping_output_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

namespace dj {

void Ui_MidiOutputMappingUI::setupUi(QWidget* row)
{
    if (row->objectName().isEmpty())
        row->setObjectName(QStringLiteral("MidiOutputMappingUI"));
    row->resize(538, 23);
    row->setWindowTitle(QCoreApplication::translate("MidiOutputMappingUI", "Form"));
    auto* horizontalLayout = new QHBoxLayout(row);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    _channelComboBox = new QComboBox(row);
    _channelComboBox->setObjectName(QStringLiteral("_channelComboBox"));
    horizontalLayout->addWidget(_channelComboBox);
    _typeComboBox = new QComboBox(row);
    _typeComboBox->setObjectName(QStringLiteral("_typeComboBox"));
    horizontalLayout->addWidget(_typeComboBox);
    _valueComboBox = new QComboBox(row);
    _valueComboBox->setObjectName(QStringLiteral("_valueComboBox"));
    horizontalLayout->addWidget(_valueComboBox);
    _invertCheckBox = new QCheckBox(row);
    _invertCheckBox->setObjectName(QStringLiteral("_invertCheckBox"));
    _invertCheckBox->setText(QCoreApplication::translate("MidiOutputMappingUI", "Invert"));
    horizontalLayout->addWidget(_invertCheckBox);
    _deleteMessagePushButton = new QPushButton(row);
    _deleteMessagePushButton->setObjectName(QStringLiteral("_deleteMessagePushButton"));
    _deleteMessagePushButton->setText(QStringLiteral("X"));
    _deleteMessagePushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _deleteMessagePushButton->setMinimumWidth(33);
    horizontalLayout->addWidget(_deleteMessagePushButton);
    horizontalLayout->addItem(new QSpacerItem(728, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

midi_maping_output_widget::midi_maping_output_widget(OutputConsoleMessage message, QWidget* parent)
    : QWidget(parent)
    , m_form(new Ui_MidiOutputMappingUI)
    , m_message(message)
    , m_original(std::move(message))
{
    Ui_MidiOutputMappingUI& f = *m_form;
    f.setupUi(this);
    f._deleteMessagePushButton->setStyleSheet(QStringLiteral("QPushButton { width: 23; height:23;}"));

    // The status byte is the lowest byte of the pattern, with the first data byte above it: 0x0592
    // gives status 0x92 (type 9, channel index 2) and data 5.
    const quint32 word = m_message.message.pattern;
    const int status = int(word & 0xFF);
    const int data1 = int((word >> 8) & 0xFF);

    for (int n = 1; n <= 16; ++n)
        f._channelComboBox->addItem(QCoreApplication::translate("MidiOutputMappingUI", "Channel ")
                                        + QString::number(n, 16),
                                    uint(n - 1));
    // A channel fixed by the template wins over the status byte's low nibble.
    m_channel = m_message.message.fixed_channel >= 0 ? m_message.message.fixed_channel : (status & 0xF);
    f._channelComboBox->setCurrentIndex(std::clamp(m_channel, 0, 15));

    // Types 0 to 7 show as plain numbers and the names start at 8, so type 9 reads named[1], "Note
    // On".
    const char* named[] = {"Note Off", "Note On", "Aftertouch", "Control", "Program", "Channel Pressure", "PitchBend"};
    for (int t = 0; t <= 14; ++t)
        f._typeComboBox->addItem(t < 8 ? QString::number(t) : QLatin1String(named[t - 8]), uint(t));
    m_type = status >> 4;
    // Type 15 is offered only to a message that already has it. Item index and type stay equal
    // this way, which the call below relies on.
    if (m_type == 15)
        f._typeComboBox->addItem(QStringLiteral("System"), uint(15));
    f._typeComboBox->setCurrentIndex(m_type);

    for (int v = 0; v <= 30; ++v)
        f._valueComboBox->addItem(QString::number(v), uint(v));
    // A stored first data byte beyond the choices shows (and stays) as it is.
    m_value = data1;
    if (m_value > 30)
        f._valueComboBox->addItem(QString::number(m_value), uint(m_value));
    f._valueComboBox->setCurrentIndex(f._valueComboBox->findData(uint(m_value)));

    f._invertCheckBox->setTristate(false);
    // A maximum of 0 marks an inverted range, as in the 31 to 0 that getConsoleMessage() writes.
    m_inverted = m_message.max == 0;
    f._invertCheckBox->setChecked(m_inverted);

    connect(f._deleteMessagePushButton, &QPushButton::clicked, this,
            &midi_maping_output_widget::deleteOutputMessageReceived);
}

midi_maping_output_widget::~midi_maping_output_widget()
{
    // Frees only the struct of pointers; the widgets are children of this row and go with it.
    delete m_form;
}

OutputConsoleMessage midi_maping_output_widget::getConsoleMessage()
{
    const Ui_MidiOutputMappingUI& f = *m_form;
    const auto data = [](const QComboBox* box) {
        return box->currentIndex() < 0 ? 0 : int(box->currentData().toUInt());
    };
    const int channel = data(f._channelComboBox);
    const int type = data(f._typeComboBox);
    const int value = data(f._valueComboBox);
    const bool inverted = f._invertCheckBox->isChecked();

    // Each call starts from the original, so a choice changed and then changed back gives the
    // original message again.
    m_message = m_original;
    const bool untouched = channel == m_channel && type == m_type && value == m_value && inverted == m_inverted;
    if (untouched && m_original.message.isValid())
        return m_message;
    // Type 11, channel index 0 and value 7 pack to 0xB0 | 0x700 = 0x7B0.
    const quint32 packed = quint32(((type << 4) | channel) & 0xFF) | (quint32(value & 0xFF) << 8);
    m_message.message = MidiMessageParser(midi_endian_reverse(packed));
    m_message.min = inverted ? kOn : 0;
    m_message.max = inverted ? 0 : kOn;
    return m_message;
}

void midi_maping_output_widget::deleteOutputMessageReceived()
{
    emit outputMessageDeleted(this);
}

} // namespace dj
