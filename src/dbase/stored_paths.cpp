#include "dbase/stored_paths.h"

#include "app/helpers.h"
#include "dbase/playlist_text.h"

namespace dj {
namespace dbase {

bool isDriveSystemPath(const QString& path)
{
    return startsWithDrive(path) || path.startsWith(QLatin1String("\\\\"));
}

QString storedPathToUniversal(const QString& path)
{
    return isDriveSystemPath(path) ? dj::foreignToUniversalSeparators(path) : dj::toUniversalSeparators(path);
}

QString driveSystemPathSql(const QString& column)
{
    // GLOB knows no escape character: "[\/]" is a backslash or a slash, "\\*" two backslashes
    // and anything after them.
    return QStringLiteral("(instr(%1, '\\') > 0 AND (%1 GLOB '[A-Za-z]:[\\/]*' OR %1 GLOB '\\\\*'))").arg(column);
}

} // namespace dbase
} // namespace dj
