#pragma once
// The model of the skin element "textzone": a rectangle showing text, with up to five
// text segments that a click steps through.

#include "model/control.h"
#include "model/text_info.h"

#include <QVector>

namespace dj::model {

class textzone : public control {
public:
    int chan = 0;
    QPoint mask{-1, -1};
    QRect mask_rect{0, 0, 0, 0};
    bool elliptic = false;
    bool editable = false;   // in-place editing of the zone's value
    bool capslock = false;
    QVector<text_info> texts;  // exactly five after load

    static constexpr int kSegments = 5;

    textzone();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new textzone(*this)); }

protected:
    textzone(const textzone&) = default;
};

} // namespace dj::model
