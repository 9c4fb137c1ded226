#pragma once
// Captures one key sequence for the shortcut at a position of the runtime keyboard list:
// the pressed key with its Shift, Control and Alt modifiers is stored at once; releasing
// it (or a lone modifier) ends the capture.

#include <QString>
#include <QWidget>

namespace dj {

class KeyboardShortcutWidget : public QWidget {
    Q_OBJECT
public:
    KeyboardShortcutWidget(int index, QWidget* parent = nullptr);

    QString shownText() const { return m_text; }

signals:
    void editingFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void store(QKeyEvent* event);

    QString m_text;
    int m_index;
};

} // namespace dj
