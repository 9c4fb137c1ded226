#pragma once
// Tool window with one spin box per scratch tuning value; a change is written into the
// process-wide value at once. The window cannot be closed by the user.
// Nothing in the program opens it: in normal use both values keep their start values.

#include <QWidget>

class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QSpinBox;

class Ui_DebugWindow {
public:
    QFormLayout* formLayout_2 = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpinBox* _scratchSmoothnessSpinBox = nullptr;
    QLabel* label_3 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QDoubleSpinBox* _scratchSpeedDoubleSpinBox = nullptr;
    QLabel* label_4 = nullptr;

    void setupUi(QWidget* DebugWindow);
    void retranslateUi(QWidget* DebugWindow);
};

class DebugWindow : public QWidget {
    Q_OBJECT
public:
    explicit DebugWindow(QWidget* parent = nullptr);

    const Ui_DebugWindow& form() const { return ui; }

public slots:
    void smoothnessChanged(int value);
    void speedChanged(double value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_DebugWindow ui;
};
