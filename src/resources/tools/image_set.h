#pragma once
// Writing a generator's pictures: each PNG written aside and renamed into its alias under the
// output folder, then the resource list naming them all. Shared by the resource generators.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <utility>
#include <vector>

namespace resgen {

using ImageSet = std::vector<std::pair<QString, QImage>>;

// Written as PNG, or as a Windows icon when the alias ends in ".ico".
inline bool savePng(const QImage& img, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    const char* format = path.endsWith(QLatin1String(".ico")) ? "ICO" : "PNG";
    if (!f.open(QIODevice::WriteOnly) || !img.save(&f, format))
        return false;
    return f.commit();
}

// Writes every picture and the resource list qrcName into out; 0 on success, 1 with a
// message naming the tool on stderr otherwise.
inline int writeImageSet(const char* tool, const QString& out, const QString& qrcName, const ImageSet& items)
{
    QString qrc;
    QTextStream ts(&qrc);
    ts << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const auto& [alias, image] : items) {
        if (!savePng(image, out + QLatin1Char('/') + alias)) {
            std::fprintf(stderr, "%s: cannot write %s\n", tool, qPrintable(alias));
            return 1;
        }
        ts << "  <file alias=\"" << alias << "\">" << alias << "</file>\n";
    }
    ts << "</qresource>\n</RCC>\n";
    ts.flush();
    QSaveFile f(out + QLatin1Char('/') + qrcName);
    if (!f.open(QIODevice::WriteOnly) || f.write(qrc.toUtf8()) < 0 || !f.commit()) {
        std::fprintf(stderr, "%s: cannot write the resource list\n", tool);
        return 1;
    }
    return 0;
}

} // namespace resgen
