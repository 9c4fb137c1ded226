#pragma once
// Name tables of the skin file format: the element tags and the vocabulary words that
// element attributes take (alignments, slider orientations and directions, display
// types, visual sources). Every table row holds its value, its name as written in the
// file and an English help text.

#include <QString>
#include <QStringList>

#include <array>

namespace dj {

// Kinds of skin elements; the value is the row of dj::UIElements.
enum UIElementsEnum : int {
    ELEMENT_logo = 0,
    ELEMENT_button = 1,
    ELEMENT_slider = 2,
    ELEMENT_slider2d = 3,
    ELEMENT_browser = 4,
    ELEMENT_rhythm = 5,
    ELEMENT_songpos = 6,
    ELEMENT_scratch = 7,
    ELEMENT_textzone = 8,
    ELEMENT_visual = 9,
    ELEMENT_dropzone = 10,
    ELEMENT_grabzone = 11,
    ELEMENT_panel = 12,
    ELEMENT_group = 13,
    ELEMENT_skin = 14,
};

struct UIElementRow {
    UIElementsEnum value;
    const char* tag;  // the element's tag in skin files
    int container;    // 1 for kinds meant to hold other elements (not consulted)
};

inline constexpr int UIElementCount = 15;
inline constexpr std::array<UIElementRow, UIElementCount> UIElements = {{
    {ELEMENT_logo, "logo", 0},
    {ELEMENT_button, "button", 0},
    {ELEMENT_slider, "slider", 0},
    {ELEMENT_slider2d, "slider2d", 0},
    {ELEMENT_browser, "browser", 0},
    {ELEMENT_rhythm, "rhythm", 0},
    {ELEMENT_songpos, "songpos", 0},
    {ELEMENT_scratch, "scratch", 0},
    {ELEMENT_textzone, "textzone", 0},
    {ELEMENT_visual, "visual", 0},
    {ELEMENT_dropzone, "dropzone", 0},
    {ELEMENT_grabzone, "grabzone", 0},
    {ELEMENT_panel, "panel", 1},
    {ELEMENT_group, "group", 1},
    {ELEMENT_skin, "skin", 1},
}};

// The tag of a kind; empty outside the table.
QString element_tag(int kind);
// The kind of a tag (exact, case-sensitive), or -1.
int element_kind(const QString& tag);

// One row of a vocabulary table.
struct UINameRow {
    int value;
    const char* name;
    const char* help;
};

inline constexpr std::array<UINameRow, 3> UITextAligns = {{
    {0, "left", ""},
    {1, "right", ""},
    {2, "center", ""},
}};

inline constexpr std::array<UINameRow, 6> UIOrientations = {{
    {0, "horizontal", "for a simple horizontal slider"},
    {1, "vertical", "simple vertical slider"},
    {2, "circle", "circular slider"},
    {3, "round", "knob-like button"},
    {4, "progress", "for a simple horizontal progressbar"},
    {5, "horizontal_double", "for a double horizontal slider"},
}};

inline constexpr std::array<UINameRow, 6> UIDirections = {{
    {0, "up", "horizontal and vertical sliders only"},
    {1, "down", "horizontal and vertical sliders only"},
    {2, "left", ""},
    {3, "right", ""},
    {4, "cw", "circle sliders only"},
    {5, "ccw", "circle sliders only"},
}};

inline constexpr std::array<UINameRow, 2> UIRhythmTypes = {{
    {0, "color", "Displays the colored peaks, based on their frequency."},
    {1, "no_color", "Displays only the peaks."},
}};

inline constexpr std::array<UINameRow, 3> UISongposTypes = {{
    {0, "waveform", "Displays the waveform and song position in a rectangle"},
    {1, "circular", "Displays only the song position in a cicular way"},
    {2, "waveform_color",
     "Displays the colored waveform, based on the frequency, and song position in a rectangle"},
}};

inline constexpr std::array<UINameRow, 22> UIVisualSources = {{
    {0, "beat", "The beat intensity"},
    {1, "rotation", "The angle of the disc (depends on the position and the RPM speed)"},
    {2, "arm", "The position of the turntable's arm (moves on PLAY and PAUSE)"},
    {3, "level", "The volume (depends on the crossfader and the level values)"},
    {4, "level_left", "The volume (depends on the crossfader and the level values)"},
    {5, "level_right", "The volume (depends on the crossfader and the level values)"},
    {6, "cpu", "CPU usage"},
    {7, "position", "The position in the song"},
    {8, "sample_position", "The position in the curent sample"},
    {9, "progress", "The progress of analyzing a file"},
    {10, "arranger_position", "The position in the curent sequencer"},
    {11, "album_art", "The album artfor the current song"},
    {12, "battery", "system battery level"},
    {13, "arranger_selected_position", "Keyboard selected position in aranger"},
    {14, "equalizer_onoff", ""},
    {15, "arranger_onoff", ""},
    {16, "loop_onoff", ""},
    {17, "cue_onoff", ""},
    {18, "sampler_onoff", ""},
    {19, "sequencer_onoff", ""},
    {20, "fx_onoff", ""},
    {21, "recording_buffer", ""},
}};

inline constexpr std::array<UINameRow, 7> UIVisualTypes = {{
    {0, "onoff", "Display the up graphic if source>=2048, or the down graphic if source<2048"},
    {1, "transparent", "Fade smoothly between up and down graphics"},
    {2, "linear", "Display a portion from the down graphic then a portion from the up graphic"},
    {3, "rotation", "Rotate a graphic acording to the source"},
    {4, "custom", "Display a specific graphic depending on the source value"},
    {5, "length_in_circles", "Display a specific graphic depending on the song length"},
    {6, "length_in_segments", "Display segmented graphic for loop length"},
}};

// The value of the first row whose name equals text exactly, or fallback. Only the
// first `rows` rows are searched when rows is not negative.
template <size_t N>
int table_value(const std::array<UINameRow, N>& table, const QString& text, int fallback,
                int rows = -1)
{
    const size_t n = rows < 0 ? N : std::min(N, size_t(rows));
    for (size_t i = 0; i < n; ++i)
        if (text == QLatin1String(table[i].name))
            return table[i].value;
    return fallback;
}

// The name of the row with that value, or the name of row `fallback` when the value is
// outside the table (writers never look past a table's end).
template <size_t N>
QString table_name(const std::array<UINameRow, N>& table, int value, int fallback)
{
    for (const UINameRow& row : table)
        if (row.value == value)
            return QLatin1String(row.name);
    return QLatin1String(table[size_t(fallback)].name);
}

template <size_t N>
bool table_has(const std::array<UINameRow, N>& table, int value)
{
    for (const UINameRow& row : table)
        if (row.value == value)
            return true;
    return false;
}

template <size_t N>
QStringList table_names(const std::array<UINameRow, N>& table, int rows = -1)
{
    QStringList names;
    const size_t n = rows < 0 ? N : std::min(N, size_t(rows));
    for (size_t i = 0; i < n; ++i)
        names << QLatin1String(table[i].name);
    return names;
}

} // namespace dj
