#pragma once
// MINIMAL STAND-IN of the controller mapping editors' action value dialog, until those
// editors are built: a modal dialog choosing a UI action, a channel and a control value,
// showing the matching action text as it changes. Every change is written at once through
// the pointers given; Ok accepts and Cancel rejects, and the caller keeps or drops the
// pointed values by that result. The conditions are kept as given.

#include "app/bus/control_value.h"
#include "app/bus/ui_actions.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace dj {

class value_edit : public QDialog {
    Q_OBJECT
public:
    value_edit(UIActionEnum* action, UIChannelIdEnum* channel, control_value* value, int* conditions,
               QWidget* parent = nullptr);
    ~value_edit() override;

    QComboBox* actionBox() const { return m_action; }
    QLineEdit* channelField() const { return m_channel; }
    QLineEdit* valueField() const { return m_value; }

private:
    void changed();

    UIActionEnum* m_actionOut;
    UIChannelIdEnum* m_channelOut;
    control_value* m_valueOut;
    QComboBox* m_action;
    QLineEdit* m_channel;
    QLineEdit* m_value;
    QLabel* m_text;
};

} // namespace dj
