#pragma once
// Option records that the settings pages hand to the runtime settings and the engine.
// Plain values, header-only, so the runtime settings can hold them without linking the
// settings area.

#include <QColor>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QString>

namespace dj {

// The mixer settings handed to the engine. The curves hold the crossfader position (x)
// against the deck's attenuation in percent (y, 0 full level, 100 silence), both 0..100;
// the receiver interpolates linearly between the points. A default value has no curves;
// the mixer page fills every field (its factory value) before it sends one.
struct cfg_mixer {
    int crossfader_type = 0;  // 0 Mix, 1 Scratch, 2 Custom, 3 Hamster
    QList<QPointF> curve_a;   // deck A
    QList<QPointF> curve_b;   // deck B
    int eq_type = 0;          // 0 Normal, 1 Smooth, 2 Hard, 3 Low Performance
    bool autogain = false;
    int gain_lower_limit = 0; // the lower limit's slider position (attenuation in dB)
    int gain_upper_limit = 0;
};

// A genre colour text as a colour: its red, green and blue at full alpha; black when the
// text names no colour.
inline QColor genre_color_from_text(const QString& text)
{
    const QColor parsed = QColor::fromString(text);
    if (!parsed.isValid())
        return QColor(0, 0, 0);
    return QColor(parsed.red(), parsed.green(), parsed.blue(), 255);
}

// A colour as genre colour text: "#" and six lower-case hexadecimal digits.
inline QString genre_color_text(const QColor& colour)
{
    return colour.name(QColor::HexRgb);
}

// The browser options.
struct cfg_browser {
    bool global_search = false;  // kept by the library browser under its own key
    bool show_explorer = true;
    bool show_sound_libraries = true;
    bool show_playlists = true;
    bool show_recordings = true;
    bool show_itunes = true;
    bool show_history = true;
    int track_cover = 2;         // 0 search in local, 1 download, 2 nothing
    bool write_tags = true;
    QMap<QString, QString> genre_colors;  // genre name to colour text
    QString database_path;
    QString highlight_color = QStringLiteral("#222221");
    float color_intensity = 0.15f;
    unsigned int prelisten_time = 10;  // seconds

    // Merges colours into the genre map. overwrite lets an incoming colour replace a
    // genre's text; clearFirst empties the map before anything is added.
    void UpdateGenreColors(const QMap<QString, QColor>& colours, bool overwrite, bool clearFirst)
    {
        if (clearFirst)
            genre_colors.clear();
        for (auto it = colours.cbegin(); it != colours.cend(); ++it)
            if (overwrite || !genre_colors.contains(it.key()))
                genre_colors.insert(it.key(), genre_color_text(it.value()));
    }
};

} // namespace dj

Q_DECLARE_METATYPE(dj::cfg_mixer)
Q_DECLARE_METATYPE(dj::cfg_browser)
