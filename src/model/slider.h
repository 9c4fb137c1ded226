#pragma once
// The model of the skin element "slider": faders, knobs, circular sliders, progress bars
// and double horizontal sliders, with the action they send and their pictures.

#include "model/control.h"

namespace dj::model {

class slider : public control, public action_block {
public:
    QPoint normal{-1, -1};        // body picture; first frame of a round knob's grid
    QPoint selected{-1, -1};      // selected body; first frame of the hover grid
    QSize thumb_size{-1, -1};
    QPoint thumb_normal{-1, -1};
    QPoint thumb_hover{-1, -1};
    QPoint thumb_pushed{-1, -1};
    QPoint mask{-1, -1};
    QPoint deck_mask{-1, -1};
    QRect mask_rect{0, 0, 0, 0};
    bool elliptic = false;
    int orientation = 0;          // row of dj::UIOrientations
    int direction = 0;            // row of dj::UIDirections
    bool relative = false;
    int anglemin = 0;
    int anglemax = 0;
    int sectsize = 0;
    int nb_normal = 1;            // frames of the knob grid at normal
    int nbx_normal = 0;           // frames per row; 0 or less: one row
    int nb_hover = 1;
    int nbx_hover = 0;
    int thumb_sensibility = 0;    // drag sensitivity, percent above normal

    slider();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new slider(*this)); }

protected:
    slider(const slider&) = default;
};

// Writes the pictures, masks and thumb size that the slider and the two-axis pad share,
// in the order of the skin format.
template <class Model>
void put_slider_pictures(QDomDocument& doc, QDomElement& e, const Model& m)
{
    control::put_point(doc, e, QStringLiteral("normal"), m.normal, true);
    control::put_point(doc, e, QStringLiteral("selected"), m.selected, true);
    control::put_point(doc, e, QStringLiteral("thumb-normal"), m.thumb_normal, true);
    control::put_point(doc, e, QStringLiteral("thumb-hover"), m.thumb_hover, true);
    control::put_point(doc, e, QStringLiteral("thumb-pushed"), m.thumb_pushed, true);
    control::put_point(doc, e, QStringLiteral("deck-mask"), m.deck_mask, true);
    control::put_size(doc, e, QStringLiteral("thumb-size"), m.thumb_size);
    control::put_point(doc, e, QStringLiteral("mask"), m.mask, true);
    control::put_mask_rect(doc, e, m.mask_rect, m.elliptic);
}

} // namespace dj::model
