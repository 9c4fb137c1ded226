#pragma once
// The waveform colour themes of "colors.xml" in the application folder: every child of
// the document element with a non-empty "name" and at least one child is a theme; each
// child of a theme is one colour, read from its "colorRGB" attribute (a node without a
// readable one gives an invalid colour, which reaches the waveform scan as opaque black).

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

namespace dj {

struct color_theme {
    QString name;
    QList<QColor> colors;
};

// The themes of the file, in file order; empty when the file cannot be read, is not
// well-formed, or is larger or nested deeper than a settings document may be.
QList<color_theme> read_color_themes(const QString& path);
// The file the program reads its themes from: "colors.xml" in the application folder,
// unless another file was set (tests; empty restores the application's own).
QString color_themes_path();
void set_color_themes_path(const QString& path);
// The ramp the waveform scan takes: one 0xAARRGGBB word per colour.
QVector<unsigned int> color_theme_ramp(const color_theme& theme);

} // namespace dj
