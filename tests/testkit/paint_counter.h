#pragma once
// Counts the paints a widget gets (header only: for tests and benchmarks with Qt Widgets).

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace kt {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace kt
