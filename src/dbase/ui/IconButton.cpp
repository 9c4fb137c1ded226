#include "dbase/ui/IconButton.h"

#include <QImageReader>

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
    if (!normal.isEmpty())
        m_size = QImageReader(normal).size();
    if (!m_size.isValid())
        m_size = QSize(0, 0);
}

} // namespace view
} // namespace dj
