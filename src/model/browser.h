#pragma once
// The model of the skin element "browser": the place and look of the library browser
// (fonts, text colours for three states, further colours, scroll slider size).

#include "model/control.h"

namespace dj::model {

class browser : public control {
public:
    QFont main_font;
    QColor main_font_color;
    QColor main_font_color_over;
    QColor main_font_color_selected;
    QFont options_font;
    QColor options_font_color;
    QColor options_font_color_over;
    QColor options_font_color_selected;
    QColor background_color;
    QColor stripes_color;
    QColor highlight_color;
    int thumb_width = 14;   // width of the vertical scroll slider and its handle
    int thumb_height = 6;   // height of the handle
    bool deck_browser = false;
    int chann = 0;

    browser();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new browser(*this)); }

protected:
    browser(const browser&) = default;
};

} // namespace dj::model
