#pragma once
// The base of the skin's panel widgets as the panel operations see it: a widget that
// names its panel and its group.

#include <QString>
#include <QWidget>

namespace dj {

class Virtual_panel : public QWidget {
    Q_OBJECT
public:
    explicit Virtual_panel(QWidget* parent = nullptr) : QWidget(parent) {}

    // The panel's identifier as the skin gives it.
    virtual QString get_id() const = 0;
    // The panel's group number; -1 for a panel in no group.
    virtual int get_group_id() const = 0;
};

} // namespace dj
