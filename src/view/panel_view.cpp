/*
 * Draws a skin panel from a deck colour layer, a picture or a plain fill, and builds it either
 * from the skin model or from a semicolon-separated description. resize_received sets the geometry
 * and then calls app_settings_changed, which renders the colour layer at the new size; a skin
 * settings change does the same at the current size. Panels without a deck mask have no such
 * layer.
 */
#include "view/panel_view.h"

#include "app/app_settings.h"
#include "app/bus/ui_actions.h"
#include "model/panel.h"
#include "view/skin_geometry.h"

#include <QPainter>

namespace dj::view {

panel_view::panel_view(QWidget* parent, const dj::model::panel* model, QImage* texture, int group)
    : Virtual_panel(parent), group_id(group)
{
    if (model) {
        if (!model->color.isEmpty()) {
            has_background_colour = true;
            background_colour = QColor::fromString(model->color);
            setAttribute(Qt::WA_OpaquePaintEvent);
        }
        id = model->id;
        skin_pos = skin_relative_pos(parent, model->pos);
        skin_size = model->size;
        channel = model->chann;
        setGeometry(QRect(skin_pos, skin_size));
        visible_by_default = model->visible;
        image_normal = cut_picture(texture, model->normal, skin_size);
        // For a panel with a hidden graphic the model's default is stored but not applied here.
        if (!picture_present(model->hidden_graphic))
            setVisible(visible_by_default);
        if (picture_present(model->deck_mask))
            deck_mask = QBitmap::fromImage(cut_picture(texture, model->deck_mask, skin_size));
        setObjectName(QStringLiteral("panel_view ") + id);
    }
    connect(&global_settings, &app_settings::settings_changed, this, &panel_view::app_settings_changed);
}

// The parts are channel name, visibility, id, group and colour. With parts 1 to 4 as 0, fx, 2 and
// #202020, the panel starts hidden with id fx, group 2 and a dark fill. Missing parts read as
// empty: the group becomes -1 and the visibility keeps its default.
panel_view::panel_view(QWidget* parent, QString description)
    : Virtual_panel(parent)
{
    const QStringList parts = description.split(QLatin1Char(';'));
    auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    bool ok = false;
    const int g = part(3).toInt(&ok);
    group_id = ok ? g : -1;
    channel = dj::get_channel_id_by_name(part(0));
    const int vis = part(1).toInt(&ok);
    if (ok)
        visible_by_default = vis != 0;
    setVisible(visible_by_default);
    id = part(2);
    if (!part(4).isEmpty()) {
        has_background_colour = true;
        background_colour = QColor::fromString(part(4));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    connect(&global_settings, &app_settings::settings_changed, this, &panel_view::app_settings_changed);
}

void panel_view::setVisible(bool visible)
{
    QWidget::setVisible(visible);
}

void panel_view::resize_received(float x_scale, float y_scale)
{
    setGeometry(skin_scaled_rect(skin_pos, skin_size, x_scale, y_scale));
    app_settings_changed(SETTINGS_SKIN);
}

void panel_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category != SETTINGS_SKIN || deck_mask.isNull())
        return;
    deck_colour_image = deck_colour_layer(deck_mask, size(), channel);
    repaint();
}

void panel_view::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Lowest layer first: the picture covers the deck colour except where it is transparent. The
    // plain fill is used only when neither exists.
    if (!deck_colour_image.isNull())
        p.drawImage(rect(), deck_colour_image);
    if (!image_normal.isNull())
        p.drawImage(rect(), image_normal);
    if (deck_colour_image.isNull() && image_normal.isNull() && has_background_colour)
        p.fillRect(rect(), background_colour);
}

} // namespace dj::view
