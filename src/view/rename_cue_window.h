#pragma once
// The small tool window in which the user types a new name for a cue point.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace dj::view {

class rename_cue_window : public QDialog {
    Q_OBJECT
public:
    rename_cue_window(QWidget* parent, const QString& name);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* doneButton() const { return m_done; }

public slots:
    void done();

private:
    QLineEdit* m_name = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace dj::view
