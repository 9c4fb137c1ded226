#pragma once
// The model of the skin element "slider2d": a pad over which a thumb is dragged in two
// directions, with one action per axis and shared channel and click values.

#include "model/control.h"

namespace dj::model {

class slider2d : public control {
public:
    action_binding action_h;
    action_binding leftclick_h;
    action_binding rightclick_h;
    action_binding dblclick_h;
    action_binding action_v;
    action_binding leftclick_v;
    action_binding rightclick_v;
    action_binding dblclick_v;
    QPoint normal{-1, -1};
    QPoint selected{-1, -1};
    QSize thumb_size{-1, -1};
    QPoint thumb_normal{-1, -1};
    QPoint thumb_hover{-1, -1};
    QPoint thumb_pushed{-1, -1};
    QPoint mask{-1, -1};
    QPoint deck_mask{-1, -1};
    QRect mask_rect{0, 0, 0, 0};
    bool elliptic = false;
    int thumb_sensibility = 0;
    bool relative = false;

    slider2d();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new slider2d(*this)); }

protected:
    slider2d(const slider2d&) = default;
};

} // namespace dj::model
