#pragma once
// The model of the skin element "songpos": a deck's song position display (overview
// waveform, coloured waveform or circular display) with its cue marker pictures.

#include "model/control.h"

namespace dj::model {

class songpos : public control {
public:
    int chann = 0;
    QPoint song_not_played_min{-1, -1};
    QPoint song_not_played_max{-1, -1};
    QPoint song_played_min{-1, -1};
    QPoint song_played_max{-1, -1};
    QPoint deck_mask{-1, -1};
    QSize cue_size{15, 15};
    QPoint cue_normal{-1, -1};
    QPoint cue_hover{-1, -1};
    QPoint cue_pushed{-1, -1};
    QPoint cue_mask{-1, -1};
    QSize pos_indicator_size{-1, -1};
    QPoint pos_indicator{-1, -1};
    int type = 0;  // row of dj::UISongposTypes

    songpos();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new songpos(*this)); }

protected:
    songpos(const songpos&) = default;
};

} // namespace dj::model
