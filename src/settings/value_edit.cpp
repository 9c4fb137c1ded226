#include "settings/value_edit.h"

#include "app/bus/settings_records.h"
#include "settings/keyboard_actions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dj {

value_edit::value_edit(UIActionEnum* action, UIChannelIdEnum* channel, control_value* value, int*, QWidget* parent)
    : QDialog(parent)
    , m_actionOut(action)
    , m_channelOut(channel)
    , m_valueOut(value)
    , m_action(new QComboBox(this))
    , m_channel(new QLineEdit(this))
    , m_value(new QLineEdit(this))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("value_edit"));
    setModal(true);
    m_action->setObjectName(QStringLiteral("value_edit_action"));
    m_channel->setObjectName(QStringLiteral("value_edit_channel"));
    m_value->setObjectName(QStringLiteral("value_edit_value"));
    for (const UIActionRow& row : UIActions)
        m_action->addItem(QLatin1String(row.keyword));
    m_action->setCurrentIndex(std::clamp(int(*action), 0, UIActionCount - 1));
    m_channel->setText(get_channel_name(*channel));
    m_value->setText(get_string_value_by_value(*value));

    auto* form = new QFormLayout();
    form->addRow(tr("Action:"), m_action);
    form->addRow(tr("Channel:"), m_channel);
    form->addRow(tr("Value:"), m_value);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_action, &QComboBox::currentIndexChanged, this, &value_edit::changed);
    connect(m_channel, &QLineEdit::textChanged, this, &value_edit::changed);
    connect(m_value, &QLineEdit::textChanged, this, &value_edit::changed);
    KeyboardShorcut shown;
    shown.action = *action;
    shown.channel = *channel;
    shown.value = *value;
    m_text->setText(keyboard_action_text(shown));
}

value_edit::~value_edit() = default;

void value_edit::changed()
{
    *m_actionOut = UIActionEnum(m_action->currentIndex());
    *m_channelOut = get_channel_id_by_name(m_channel->text());
    *m_valueOut = get_value_by_string_value(m_value->text());
    KeyboardShorcut shown;
    shown.action = *m_actionOut;
    shown.channel = *m_channelOut;
    shown.value = *m_valueOut;
    m_text->setText(keyboard_action_text(shown));
}

} // namespace dj
