#pragma once
// A skin panel: a region whose child elements are shown and hidden together. It draws the
// panel's graphic over an optional deck-colour tint, or a plain colour.

#include <QBitmap>
#include <QColor>
#include <QImage>

#include "app/bus/settings_categories.h"
#include "app/Virtual_panel.h"

namespace dj::model {
class panel;
}

namespace dj::view {

class panel_view : public dj::Virtual_panel {
    Q_OBJECT
public:
    panel_view(QWidget* parent, const dj::model::panel* model, QImage* texture, int group);
    panel_view(QWidget* parent, QString description);

    void setVisible(bool visible) override;
    QString get_id() const override { return id; }
    int get_group_id() const override { return group_id; }
    int channel_number() const { return channel; }
    bool hasBackgroundColour() const { return has_background_colour; }

    bool visible_by_default = true;

public slots:
    void resize_received(float x_scale, float y_scale);
    void app_settings_changed(SettingsCategory_enum category);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_colour;
    bool has_background_colour = false;
    QSize skin_size{-1, -1};
    QPoint skin_pos{0, 0};
    QImage image_normal;
    QImage deck_colour_image;
    QBitmap deck_mask;
    QString id;
    int group_id = -1;
    int channel = 0;
};

} // namespace dj::view
