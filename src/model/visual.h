#pragma once
// The model of the skin element "visual": an indicator showing one value of the engine,
// the library or the system with pictures cut from the skin texture.

#include "model/control.h"

namespace dj::model {

class visual : public control {
public:
    int chan = 0;
    int source = 0;              // row of dj::UIVisualSources
    int factor = 1;
    double circle_offset = 0.0;  // type "length_in_circles"
    int type = 0;                // row of dj::UIVisualTypes
    int orientation = 1;         // type "linear": 0 horizontal, 1 vertical, 4 progress
    int direction = 0;           // type "linear": row of dj::UIDirections
    QPoint up_graph_pos{-1, -1};
    QPoint down_graph_pos{-1, -1};
    QPoint custom_graph_pos{-1, -1};
    QPoint deck_mask{-1, -1};
    QPoint length_graph_pos{-1, -1};
    QPoint loop_graph_pos{-1, -1};
    int nb = 1;                  // frames of the custom strip
    int nbx = 1;                 // frames per row of the custom strip
    QSize length_size{1, 1};     // one frame of the length and loop strips
    QPoint clipmask{-1, -1};
    int nb_length = 1;
    int nbx_length = 0;
    int nb_loop = 1;
    int nbx_loop = 0;

    visual();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new visual(*this)); }

protected:
    visual(const visual&) = default;
};

} // namespace dj::model
