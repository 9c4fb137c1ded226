#pragma once
// The style sheets the program's small dialogs share.

#include <QString>

namespace dj {

// The push buttons of dialogs: the four button images and the usual 75 x 23.
inline QString dialogButtonStyle()
{
    return QStringLiteral("QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
                          "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
                          "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
                          "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
                          "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"
                          "QPushButton::menu-indicator{background: transparent;}"
                          "QPushButton { height:23; width: 75;}");
}

// The style sheet of the program's own notices and questions (a broken settings document,
// the update prompt).
inline QString dialogStyleSheet()
{
    return QStringLiteral("QDialog{ font-weight=bold;border-width: 4px; background:#1F1F1D;}"
                          "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}"
                          "QLabel{font-weight: bold;color:#E6E6E6}")
        + dialogButtonStyle();
}

// The line edits of dialogs.
inline QString dialogLineEditStyle()
{
    return QStringLiteral("QLineEdit {background:#666666; color:#E6E6E6; border: 1px solid #595959;}"
                          "QLineEdit:disabled{background:#8C8C8C; color:#BFBFBF; border: 1px solid #595959;}");
}

} // namespace dj
