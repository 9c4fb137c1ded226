#pragma once
// The model of the skin element "button": the action it sends, the pictures of its
// states cut from the skin texture, its shape masks and its caption.

#include "model/control.h"
#include "model/text_info.h"

namespace dj::model {

class button : public control, public action_block {
public:
    QPoint normal{-1, -1};
    QPoint hover{-1, -1};
    QPoint pressed{-1, -1};
    QPoint selected{-1, -1};
    QPoint seleted_hover{-1, -1};   // child "seleted-hover", spelled so in skin files
    QPoint seleted_pushed{-1, -1};  // child "seleted-pushed"
    QPoint custom{-1, -1};
    QPoint deck_mask{-1, -1};
    QPoint mask{-1, -1};
    QRect mask_rect{0, 0, 0, 0};
    bool elliptic = false;
    text_info text;                 // the caption; shown when its text is not empty

    button();

    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new button(*this)); }

protected:
    button(const button&) = default;
};

} // namespace dj::model
