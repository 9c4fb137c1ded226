#pragma once
// The value pop-up of the filter panes' triple sliders: the name and exact value of the
// cursor being dragged, in a spin box where a value can be typed. One instance serves every
// triple slider; it shows itself inside the window of the slider it opens for. A typed value
// reaches the cursor only when confirmed (Return, Enter, a click elsewhere); Escape and
// leaving the window drop it.

#include <QFrame>
#include <QPointer>

class QDoubleSpinBox;
class QLabel;

class SinglePopUp : public QFrame {
    Q_OBJECT
public:
    // The shared pop-up, made on first use (again after its window took it down).
    static SinglePopUp* instance();
    static SinglePopUp* existing() { return _instance.data(); }

    void showPopUp(QWidget* owner, const QString& name, float value, bool integer);
    void hidePopUp();
    void unchangedHidePopUp();
    QWidget* owner() const { return m_owner; }
    QDoubleSpinBox* spinBox() const { return m_spin; }

signals:
    void sendUpdate(float value);

public slots:
    void updateVal(float value);
    void updateCursor(float value, float minimum, float maximum);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The application-wide filter (a click outside, Return, Escape) is in place only while
    // the pop-up is shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SinglePopUp(QWidget* parent);
    ~SinglePopUp() override;

    static QPointer<SinglePopUp> _instance;
    QDoubleSpinBox* m_spin = nullptr;
    QLabel* m_label = nullptr;
    float m_openingValue = 0;
    QPointer<QWidget> m_owner;
};
