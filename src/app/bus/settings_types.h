#pragma once
// Option records that the settings pages hand to the runtime settings and the engine.
// Plain values, header-only, so the runtime settings can hold them without linking this area.
// MINIMAL STAND-IN of the settings pages' records, to be replaced when the pages are built.

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QString>

namespace dj {

// The mixer settings handed to the engine.
struct cfg_mixer {
    int crossfader_type = 0;
    QList<QPointF> crossfader_deck_a;
    QList<QPointF> crossfader_deck_b;
    int eq_type = 0;
    bool autogain = false;
    int gain_lower_limit = 0;
    int gain_upper_limit = 0;
};

// The browser options.
struct cfg_browser {
    bool global_search = false;
    bool show_explorer = true;
    bool show_sound_libraries = true;
    bool show_playlists = true;
    bool show_recordings = true;
    bool show_itunes = true;
    bool show_history = true;
    int track_cover = 0;
    bool page = false;
    bool write_tags = false;
    QMap<QString, QString> genre_colors;
    QString database_path;
    QString highlight_color = QStringLiteral("#1F1F1F");
    float color_intensity = 0.15f;
    int prelisten_time = 0;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::cfg_mixer)
Q_DECLARE_METATYPE(dj::cfg_browser)
