/*
 * Turns an XML file into named colour lists, and one such list into packed words for the waveform
 * scan. read_color_themes() makes a single pass over the tokens and uses the element depth to tell
 * themes from colours; color_theme_ramp() converts a theme afterwards. The path to read is kept
 * apart from both, in an override held by a function-local static.
 */
#include "settings/waveform_color_themes.h"

#include "app/FileUtils.h"
#include "app/xml_reader.h"

#include <QFile>

namespace dj {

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
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An application data file of the program: read under the settings document's limits.
    xml::StreamReader xml(&file, xml::DocumentKind::Settings);
    QList<color_theme> themes;
    // Depth 1 is the document element, 2 a theme candidate, 3 a colour node.
    bool candidate = false;
    color_theme current;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        const QXmlStreamReader& r = xml.reader();
        switch (token) {
        case QXmlStreamReader::StartElement:
            if (xml.depth() == 2) {
                // Starting a new theme replaces what the last one left in current, and candidate
                // is false for a nameless element, so its children are skipped.
                current = color_theme{r.attributes().value(QLatin1String("name")).toString(), {}};
                candidate = !current.name.isEmpty();
            } else if (xml.depth() == 3 && candidate) {
                current.colors << QColor::fromString(r.attributes().value(QLatin1String("colorRGB")));
            }
            break;
        case QXmlStreamReader::EndElement:
            // The reader counts the ending element out already: back at 1, a theme ended.
            if (xml.depth() == 1) {
                if (candidate && !current.colors.isEmpty())
                    themes << current;
                candidate = false;
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.depth() == 2 && candidate)
                current.colors << QColor();
            break;
        case QXmlStreamReader::Characters:
            // Indentation between nodes is reported as characters too; without the whitespace test
            // each gap would add a colour.
            if (xml.depth() == 2 && candidate && !r.isWhitespace())
                current.colors << QColor();
            break;
        default:
            break;
        }
    }
    // Themes completed before the error are dropped as well.
    if (xml.hasError())
        return {};
    return themes;
}

QVector<unsigned int> color_theme_ramp(const color_theme& theme)
{
    QVector<unsigned int> ramp;
    ramp.reserve(theme.colors.size());
    // A colour read from #102030 becomes 0xFF102030, since one given without alpha is opaque.
    for (const QColor& c : theme.colors)
        ramp << (c.isValid() ? unsigned(c.rgba()) : 0xFF000000u);
    return ramp;
}

} // namespace dj
