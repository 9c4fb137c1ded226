/*
 * Runs a debug dialog for one controller: typed hexadecimal text is shaped by the validator,
 * packed into one int and emitted to the controller manager, while messages the manager reports
 * for the same controller go into a short log. Both directions use the same packing, with the
 * status byte in the low eight bits. Text length links validator, button and packing: eight
 * characters stand for three full bytes, and only then does the Send button become enabled. The
 * manager is connected last in the constructor, because a received message writes straight into
 * the log widget.
 */
#include "settings/midiDebugWidget.h"

#include "midi/MidiController.h"
#include "settings/mapping_editor_common.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

namespace dj {

// Never answers Intermediate: a half-typed byte such as "90 3" is already Acceptable, so
// acceptance does not mean that the message is complete. Accepted text of eight characters can
// only be three digit pairs with two blanks, which is why the Send button can go by the length
// alone.
QValidator::State HexStringValidator::validate(QString& input, int& pos) const
{
    static const QRegularExpression thirdDigit(QStringLiteral("^(?:[0-9a-fA-F]{2} )*[0-9a-fA-F]{3}$"));
    static const QRegularExpression bytes(QStringLiteral("^(?:[0-9a-fA-F]{2} )*[0-9a-fA-F]{0,2}$"));
    // Deleting the 3 of "90 3" would otherwise leave a blank at the end; the chop turns it back
    // into "90". The cursor may then stand one past the end, so it is pulled in below.
    if (input.endsWith(QLatin1Char(' ')))
        input.chop(1);
    pos = std::min(pos, int(input.size()));
    if (input.size() > 8)
        return Invalid;
    // "903" becomes "90 3" with the cursor at 4, behind the moved digit. Text that matches here
    // has 3 or 6 characters, since 9 was refused above, so the added blank cannot take it past
    // eight.
    if (thirdDigit.match(input).hasMatch()) {
        input.insert(input.size() - 1, QLatin1Char(' '));
        pos = int(input.size());
    }
    return bytes.match(input).hasMatch() ? Acceptable : Invalid;
}

void Ui_midiDebugWidget::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("midiDebugWidget"));
    dialog->resize(328, 247);
    auto* verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    _logTextEdit = new QTextEdit(dialog);
    _logTextEdit->setObjectName(QStringLiteral("_logTextEdit"));
    _logTextEdit->setReadOnly(true);
    verticalLayout->addWidget(_logTextEdit);
    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(-1, -1, -1, 0);
    _inputLineEdit = new QLineEdit(dialog);
    _inputLineEdit->setObjectName(QStringLiteral("_inputLineEdit"));
    horizontalLayout_2->addWidget(_inputLineEdit);
    _sendPushButton = new QPushButton(dialog);
    _sendPushButton->setObjectName(QStringLiteral("_sendPushButton"));
    horizontalLayout_2->addWidget(_sendPushButton);
    verticalLayout->addLayout(horizontalLayout_2);
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    _exitPushButton = new QPushButton(dialog);
    _exitPushButton->setObjectName(QStringLiteral("_exitPushButton"));
    horizontalLayout->addWidget(_exitPushButton);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout);
    retranslateUi(dialog);
}

void Ui_midiDebugWidget::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("midiDebugWidget", "MIDI debug tool"));
    _sendPushButton->setText(QCoreApplication::translate("midiDebugWidget", "Send"));
    _exitPushButton->setText(QCoreApplication::translate("midiDebugWidget", "Exit"));
}

midiDebugWidget::midiDebugWidget(console_id id, QWidget* parent)
    : QDialog(parent)
    , m_form(new Ui_midiDebugWidget)
    , m_id(std::move(id))
    , m_validator(nullptr)
{
    Ui_midiDebugWidget& f = *m_form;
    f.setupUi(this);
    connect(f._sendPushButton, &QPushButton::clicked, this, &midiDebugWidget::on__sendPushButton_clicked);
    connect(f._exitPushButton, &QPushButton::clicked, this, &midiDebugWidget::on__exitPushButton_clicked);
    connect(f._inputLineEdit, &QLineEdit::textChanged, this, &midiDebugWidget::on__inputLineEdit_textChanged);

    f._sendPushButton->setStyleSheet(mapping::dialogButtonStyle());
    f._exitPushButton->setStyleSheet(mapping::dialogButtonStyle());
    f._sendPushButton->setDefault(true);
    f._sendPushButton->setEnabled(false);
    setStyleSheet(mapping::darkDialogStyle());
    f._inputLineEdit->setStyleSheet(QStringLiteral("QLineEdit { background: white;color: black;}"));

    m_validator = new HexStringValidator(this);
    f._inputLineEdit->setValidator(m_validator);
    f._inputLineEdit->setToolTip(QStringLiteral("STATUS DATA1 DATA2"));
    f._inputLineEdit->setFocus();

    auto* manager = midi::MidiController::getInstance();
    connect(manager, &midi::MidiController::send_midi_input, this, &midiDebugWidget::receive_midi_input);
    connect(this, &midiDebugWidget::send_RAW_midi_message, manager, &midi::MidiController::receive_RAW_midi_message);
}

midiDebugWidget::~midiDebugWidget()
{
    // The validator is also a child of the dialog; deleting it here takes it off the child list,
    // so it is not deleted twice. m_form holds just pointers, and the widgets go with the dialog.
    delete m_validator;
    delete m_form;
}

int midiDebugWidget::BuildMessage() const
{
    const QString text = m_form->_inputLineEdit->text();
    if (text.size() != 8)
        return -1;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int status = text.mid(0, 2).toInt(&ok1, 16);
    const int data1 = text.mid(3, 2).toInt(&ok2, 16);
    const int data2 = text.right(2).toInt(&ok3, 16);
    if (!ok1 || !ok2 || !ok3)
        return -1;
    // "90 3C 7F" gives 0x90 | 0x3C00 | 0x7F0000 = 0x7F3C90. Three bytes never reach the sign bit,
    // so -1 cannot be mistaken for a message.
    return (status & 0xFF) | ((data1 & 0xFF) << 8) | ((data2 & 0xFF) << 16);
}

void midiDebugWidget::on__sendPushButton_clicked()
{
    const int message = BuildMessage();
    if (message < 0)
        return;
    emit send_RAW_midi_message(m_id, message);
    m_form->_inputLineEdit->clear();
    m_form->_sendPushButton->setEnabled(false);
}

void midiDebugWidget::on__exitPushButton_clicked()
{
    accept();
}

void midiDebugWidget::on__inputLineEdit_textChanged(const QString& text)
{
    m_form->_sendPushButton->setEnabled(text.size() == 8);
}

void midiDebugWidget::receive_midi_input(console_id devId, int message, int timestamp)
{
    if (!(m_id == devId))
        return;
    AddMessageToList(message, timestamp);
    UpdateList();
}

void midiDebugWidget::AddMessageToList(int message, int timestamp)
{
    const auto byte = [message](int shift) {
        return QStringLiteral("%1").arg((uint(message) >> shift) & 0xFF, 2, 16, QLatin1Char('0'));
    };
    // In base 16 QString::number treats a negative number as unsigned, so the sign is written by
    // hand: -255 shows as "-ff". Widening to qint64 first keeps the negation of the smallest int
    // from overflowing.
    const QString stamp = timestamp < 0 ? QLatin1Char('-') + QString::number(-qint64(timestamp), 16)
                                        : QString::number(timestamp, 16);
    m_lines.append(byte(0) + QLatin1Char('\t') + byte(8) + QLatin1Char('\t') + byte(16) + QLatin1Char('\t') + stamp);
    while (m_lines.size() > 10)
        m_lines.removeFirst();
}

void midiDebugWidget::UpdateList()
{
    QString text = QStringLiteral("STATUS\tDATA1\tDATA2\tTIMESTAMP\n");
    for (const QString& line : std::as_const(m_lines))
        text += line + QLatin1Char('\n');
    m_form->_logTextEdit->setPlainText(text);
}

} // namespace dj
