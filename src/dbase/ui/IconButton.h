#pragma once
// A tool button of the library browser drawn from four images (normal, disabled, hover,
// pressed), whose size is that of its normal image, with a priority that decides which
// buttons give way when the browser's button column is short.

#include <QImage>
#include <QSize>
#include <QString>
#include <QToolButton>

namespace dj {
namespace view {

class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(const QString& normal, const QString& disabled, const QString& hover, const QString& pressed,
               QWidget* parent = nullptr);

    QSize sizeHint() const override { return m_size; }
    void setPriority(int priority) { m_priority = priority; }
    int getPriority() const { return m_priority; }

private:
    QImage m_normal;
    QSize m_size;
    int m_priority = -1;
};

} // namespace view
} // namespace dj
