#include "dbase/stored_paths.h"

#include "app/helpers.h"
#include "dbase/LibraryConnections.h"
#include "dbase/QSqlQueryDebugOnError.h"
#include "dbase/playlist_text.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <initializer_list>

namespace dj {
namespace dbase {

namespace {

// A volume's stored path with its backslashes read as separators; a separator the drive
// letter stood before ("#\Music\a.mp3") does not make the path whole.
QString separatedRelative(const QString& stored)
{
    QString rel = dj::foreignToUniversalSeparators(stored.mid(1));
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return QLatin1Char('#') + rel;
}

} // namespace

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

bool isAmbiguousVolumePath(const QString& stored)
{
    return stored.size() >= 2 && stored.startsWith(QLatin1Char('#')) && stored.contains(QLatin1Char('\\'))
        && !stored.contains(QLatin1Char('/'));
}

QString volumeFileOf(const QString& root, const QString& stored)
{
    const QString literal = dj::toUniversalSeparators(root + stored.mid(1));
    if (root.isEmpty() || !isAmbiguousVolumePath(stored))
        return literal;
    const QString separated = dj::toUniversalSeparators(root + separatedRelative(stored).mid(1));
    if (QDir::cleanPath(separated) != separated || !separated.startsWith(root) || QFileInfo::exists(literal))
        return literal;
    return separated;
}

QHash<QString, QString> mendVolumeSeparators(QSqlDatabase& db, const QString& root, int limit)
{
    QHash<QString, QString> mended;
    if (root.isEmpty() || !db.isOpen() || limit <= 0)
        return mended;
    struct Row {
        qint64 id = 0;
        QString from, to;
        QVariant folder, cover;
        bool read = false;
    };
    QList<Row> rows;
    {
        // The stored paths alone, from the index (a path's first "/" comes early, a
        // backslash is looked for in the few without one).
        QSqlQueryDebugOnError q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT id, absolutepath FROM tracks WHERE absolutepath GLOB '#*' "
                                 "AND instr(absolutepath, '/') = 0 AND instr(absolutepath, '\\') > 0 LIMIT ?"));
        q.addBindValue(limit);
        if (!q.exec())
            return mended;
        while (q.next()) {
            Row r;
            r.from = q.value(1).toString();
            const QString stored = dj::toUniversalSeparators(r.from);
            const QString file = volumeFileOf(root, stored);
            if (file == dj::toUniversalSeparators(root + stored.mid(1)))
                continue; // this system's name, or a path that would leave the volume
            r.id = q.value(0).toLongLong();
            r.to = QLatin1Char('#') + file.mid(root.size());
            rows.append(r);
        }
    }
    if (rows.isEmpty())
        return mended;
    {
        // The row's other volume paths were written by the same system.
        QSqlQueryDebugOnError q(db);
        q.prepare(QStringLiteral("SELECT filepath, coverimage FROM tracks WHERE id = ?"));
        for (Row& r : rows) {
            q.addBindValue(r.id);
            if (!q.exec() || !q.next())
                continue;
            r.folder = q.value(0);
            r.cover = q.value(1);
            r.read = true;
            for (QVariant* text : {&r.folder, &r.cover})
                if (isAmbiguousVolumePath(text->toString()))
                    *text = separatedRelative(text->toString());
        }
    }

    // As the path repair: a beat-grid row, a cue (by its number) and a tracks row of the
    // slash form that are already there win over the backslash form's.
    QSqlQueryDebugOnError dropBeats(db), dropCues(db), moveBeats(db), moveCues(db), dropTrack(db), moveTrack(db);
    dropBeats.prepare(QStringLiteral("DELETE FROM trackBeats WHERE trackId = ? AND EXISTS (SELECT 1 FROM trackBeats WHERE trackId = ?)"));
    dropCues.prepare(QStringLiteral("DELETE FROM trackCues WHERE trackId = ? AND cuenumber IN (SELECT cuenumber FROM trackCues WHERE trackId = ?)"));
    moveBeats.prepare(QStringLiteral("UPDATE trackBeats SET trackId = ? WHERE trackId = ?"));
    moveCues.prepare(QStringLiteral("UPDATE trackCues SET trackId = ? WHERE trackId = ?"));
    dropTrack.prepare(QStringLiteral("DELETE FROM tracks WHERE id = ? AND EXISTS (SELECT 1 FROM tracks WHERE absolutepath = ?)"));
    moveTrack.prepare(QStringLiteral("UPDATE tracks SET absolutepath = ?, filepath = ?, coverimage = ? WHERE id = ?"));
    auto run = [](QSqlQuery& q, std::initializer_list<QVariant> values) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec();
    };
    const bool tx = LibraryConnections::beginWrite(db);
    QSqlQuery step(db);
    for (const Row& r : rows) {
        mended.insert(r.from, r.to);
        if (!r.read)
            continue;
        // A track's rows move together or stay as they were (a volume that cannot be written).
        step.exec(QStringLiteral("SAVEPOINT mend"));
        const bool moved = run(dropBeats, {r.from, r.to}) && run(dropCues, {r.from, r.to}) && run(moveBeats, {r.to, r.from})
            && run(moveCues, {r.to, r.from}) && run(dropTrack, {r.id, r.to}) && run(moveTrack, {r.to, r.folder, r.cover, r.id});
        if (!moved)
            step.exec(QStringLiteral("ROLLBACK TO mend"));
        step.exec(QStringLiteral("RELEASE mend"));
    }
    if (tx && !db.commit())
        db.rollback();
    return mended;
}

} // namespace dbase
} // namespace dj
