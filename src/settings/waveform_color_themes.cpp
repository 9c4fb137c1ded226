#include "settings/waveform_color_themes.h"

#include "app/FileUtils.h"

#include <QFile>
#include <QXmlStreamReader>

namespace dj {

namespace {
constexpr qint64 kMaxThemeFileBytes = 1 << 20;
constexpr int kMaxDepth = 32;
} // namespace

namespace {
QString& themesPathOverride()
{
    static QString path;
    return path;
}
} // namespace

QString color_themes_path()
{
    if (!themesPathOverride().isEmpty())
        return themesPathOverride();
    return get_application_directory() + QStringLiteral("/colors.xml");
}

void set_color_themes_path(const QString& path)
{
    themesPathOverride() = path;
}

QList<color_theme> read_color_themes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxThemeFileBytes)
        return {};
    QXmlStreamReader xml(&file);
    QList<color_theme> themes;
    // Depth 1 is the document element, 2 a theme candidate, 3 a colour node.
    int depth = 0;
    bool candidate = false;
    color_theme current;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth > kMaxDepth)
                return {};
            if (depth == 2) {
                current = color_theme{xml.attributes().value(QLatin1String("name")).toString(), {}};
                candidate = !current.name.isEmpty();
            } else if (depth == 3 && candidate) {
                current.colors << QColor::fromString(xml.attributes().value(QLatin1String("colorRGB")));
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2 && candidate && !current.colors.isEmpty())
                themes << current;
            if (depth == 2)
                candidate = false;
            --depth;
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (depth == 2 && candidate)
                current.colors << QColor();
            break;
        case QXmlStreamReader::Characters:
            if (depth == 2 && candidate && !xml.isWhitespace())
                current.colors << QColor();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return {};
    return themes;
}

QVector<unsigned int> color_theme_ramp(const color_theme& theme)
{
    QVector<unsigned int> ramp;
    ramp.reserve(theme.colors.size());
    for (const QColor& c : theme.colors)
        ramp << (c.isValid() ? unsigned(c.rgba()) : 0xFF000000u);
    return ramp;
}

} // namespace dj
