#pragma once
// The dialog shown while the library stores its pending changes at exit: a label, a bar
// from 0 to 100 and a Cancel button. It appears with the first progress value; Cancel (or
// closing it) hides it for good and asks the library to stop saving.

#include <QDialog>
#include <atomic>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

class Ui_shutdown_progress {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* cancelPushButton = nullptr;
    QSpacerItem* verticalSpacer = nullptr;

    void setupUi(QDialog* shutdown_progress);
    void retranslateUi(QDialog* shutdown_progress);
};

class ShutdownProgress : public QDialog {
    Q_OBJECT
public:
    ShutdownProgress();
    ~ShutdownProgress() override;

    // Read from the clean-up thread.
    bool cancelRequested() const { return m_cancel.load(); }
    Ui_shutdown_progress* form() const { return ui; }

public slots:
    void SetProgress(float percent);
    void CancelRequested(bool checked = false);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_shutdown_progress* ui = nullptr;
    std::atomic<bool> m_cancel{false};
};
