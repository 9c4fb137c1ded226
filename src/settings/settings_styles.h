#pragma once
// The looks the settings pages share: their message boxes and dialog buttons.

#include <QString>

namespace dj::settings_styles {

// Push buttons of the pages' dialogs, 75 x 23.
inline QString dialogButton()
{
    return QStringLiteral("QPushButton {border-image:url(:/closeDialog/res/btn_normal.png);}"
                          "QPushButton:normal {border-image:url(:/closeDialog/res/btn_normal.png);}"
                          "QPushButton:disabled {border-image:url(:/closeDialog/res/btn_disabled.png);}"
                          "QPushButton:hover {border-image:url(:/closeDialog/res/btn_hover.png);}"
                          "QPushButton:pressed {border-image:url(:/closeDialog/res/btn_pressed.png);}"
                          "QPushButton::menu-indicator{background: transparent;}"
                          "QPushButton { height:23; width: 75;}");
}

// The pages' message boxes: dark, with bold light texts and the dialog buttons.
inline QString messageBox()
{
    return QStringLiteral("QDialog {background:#1F1F1D;}"
                          "QLabel{font-weight: bold;color:#E6E6E6}"
                          "QAbstractButton{font-weight: bold;text-align: center;color:#E6E6E6}")
        + dialogButton();
}

// A text in the bold light centred form the boxes show.
inline QString centred(const QString& text)
{
    return QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">") + text
        + QStringLiteral("</center>");
}

} // namespace dj::settings_styles
