#pragma once
// A borderless banner announcing a connected controller: its name in capitals and its
// picture. It closes by itself 3000 ms after it is shown, or at a mouse press.

#include <QDialog>
#include <QTimer>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

class Ui_popup_connected_class {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labelName = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QLabel* labelPicture = nullptr;

    void setupUi(QWidget* popup_connected_class);
    void retranslateUi(QWidget* popup_connected_class);
};

class popup_connected : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCloseAfterMs = 3000;

    popup_connected(QString name, QString picture, QWidget* parent = nullptr);
    ~popup_connected() override;

    Ui_popup_connected_class* form() const { return ui; }
    const QTimer& closeTimer() const { return m_timer; }

public slots:
    void closeWindow();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui_popup_connected_class* ui = nullptr;
    QTimer m_timer;
};
