#include "dbase/ui/IconButton.h"

#include <QImage>

namespace dj {
namespace view {

IconButton::IconButton(const QString& normal, const QString& disabled, const QString& hover, const QString& pressed,
                       QWidget* parent)
    : QToolButton(parent)
{
    setStyleSheet(QStringLiteral("QToolButton {border-image:url(%1);}QToolButton:disabled {border-image:url(%2);}"
                                 "QToolButton:hover {border-image:url(%3);}QToolButton:pressed {border-image:url(%4);}"
                                 "QToolButton::menu-indicator{background: transparent;}")
                      .arg(normal, disabled, hover, pressed));
    // The normal image, loaded whole: one that cannot be loaded is 0 by 0.
    m_normal = QImage(normal);
    m_size = m_normal.isNull() ? QSize(0, 0) : m_normal.size();
}

} // namespace view
} // namespace dj
