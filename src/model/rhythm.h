#pragma once
// The model of the skin element "rhythm": the scrolling waveform area of both decks, with
// per deck the waveform pictures and colours, a mask, cue marks and a beat-grid bar.

#include "model/control.h"

namespace dj::model {

// One deck's beat-grid bar; every field unset, (-1, -1), by default.
struct cbg_info {
    QPoint cbg_pos{-1, -1};
    QSize cbg_size{-1, -1};
    QPoint cbg_background_pos{-1, -1};
    QPoint cbg_active_graph_pos{-1, -1};
    QPoint cbg_inactive_graph_pos{-1, -1};
    QPoint cbg_deck_mask_graph_pos{-1, -1};
    QPoint cbg_deck_mask{-1, -1};
    QPoint cbg_beat{-1, -1};
    QSize cbg_deck_mask_size{-1, -1};
};

class rhythm : public control {
public:
    QPoint normal{-1, -1};
    QPoint graph_pos[2]{{-1, -1}, {-1, -1}};
    QPoint graph_unselected_pos[2]{{-1, -1}, {-1, -1}};
    QPoint graph_all_pos[2]{{-1, -1}, {-1, -1}};
    QPoint deck_mask[2]{{-1, -1}, {-1, -1}};
    QColor graph_color[2];
    QColor graph_unselected_color[2];
    QColor graph_all_color[2];
    cbg_info cbg[2];
    QSize cue_size[2]{{-1, -1}, {-1, -1}};
    QPoint cue_graph_pos[2]{{-1, -1}, {-1, -1}};
    QFont cue_font[2];
    QColor cue_font_color[2];
    int chann = 0;
    int type = 1;  // row of dj::UIRhythmTypes; 1 "no_color"
    QSize pos_indicator_size{-1, -1};
    QPoint pos_indicator{-1, -1};

    rhythm();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new rhythm(*this)); }

protected:
    rhythm(const rhythm&) = default;
};

} // namespace dj::model
