#pragma once
// The settings window's tabs: stacked on the left, their titles drawn horizontally in
// upper case over the shape the style sheet gives them.

#include <QTabBar>
#include <QTabWidget>

namespace dj {

class VerticalTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit VerticalTabBar(QWidget* parent = nullptr) : QTabBar(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

class VerticalTabWidget : public QTabWidget {
public:
    explicit VerticalTabWidget(QWidget* parent = nullptr) : QTabWidget(parent)
    {
        setTabBar(new VerticalTabBar(this));
    }
};

} // namespace dj
