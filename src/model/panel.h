#pragma once
// Container models: the panel (a rectangle shown or hidden as a whole, holding the
// elements written inside it) and the group (a set of panels, with no geometry).

#include "model/control.h"

namespace dj::model {

class panel : public control {
public:
    bool visible = true;           // shown when the skin window starts
    QString id;                    // the panel's name
    QString color;                 // fill colour text, kept as written
    QPoint normal{-1, -1};         // graphic drawn by the panel
    QPoint hidden_graphic{-1, -1}; // graphic of the hidden state
    QPoint mask{-1, -1};
    QPoint deck_mask{-1, -1};
    int chann = 0;

    panel();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new panel(*this)); }

protected:
    panel(const panel&) = default;
};

class group : public control {
public:
    QString id;
    bool visible = true;

    group();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new group(*this)); }

protected:
    group(const group&) = default;
};

} // namespace dj::model
