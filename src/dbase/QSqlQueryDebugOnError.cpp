#include "dbase/QSqlQueryDebugOnError.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSqlError>

namespace {
QMutex g_failuresMutex;
QHash<QString, QSqlQueryDebugOnError::Failures> g_failures;

// SQLite's primary result codes for a damaged file.
constexpr int kSqliteError = 1;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;
} // namespace

QSqlQueryDebugOnError::QSqlQueryDebugOnError(const QString& query, QSqlDatabase db)
    : QSqlQuery(query, db), m_file(db.databaseName())
{
}

QSqlQueryDebugOnError::QSqlQueryDebugOnError(QSqlDatabase db)
    : QSqlQuery(db), m_file(db.databaseName())
{
}

QSqlQueryDebugOnError::~QSqlQueryDebugOnError()
{
    const QSqlError error = lastError();
    if (error.type() != QSqlError::NoError) {
        qDebug() << "~QSqlQueryDebugOnError" << "Query failed:" << lastQuery();
        qDebug() << "~QSqlQueryDebugOnError" << "database error text:" << error.databaseText();
        qDebug() << "~QSqlQueryDebugOnError" << "driver error text:" << error.driverText();
        noteFailure(m_file, error);
    }
}

bool QSqlQueryDebugOnError::isDamage(const QSqlError& error)
{
    bool ok = false;
    // The driver gives the extended code when SQLite has one; its low byte is the
    // primary code.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return false;
    if (code == kSqliteCorrupt || code == kSqliteNotADatabase)
        return true;
    // A schema format number SQLite does not know (header offset 44) comes as a plain
    // error: no program writes such a file, so it is damage too.
    return code == kSqliteError && error.databaseText().contains(QLatin1String("unsupported file format"));
}

void QSqlQueryDebugOnError::noteFailure(const QString& file, const QSqlError& error)
{
    if (error.type() == QSqlError::NoError)
        return;
    QMutexLocker lock(&g_failuresMutex);
    Failures& f = g_failures[file];
    ++f.total;
    f.last = error.text();
    if (isDamage(error)) {
        ++f.damage;
        f.lastDamage = error.text();
    }
}

QSqlQueryDebugOnError::Failures QSqlQueryDebugOnError::failuresOf(const QString& file)
{
    QMutexLocker lock(&g_failuresMutex);
    return g_failures.value(file);
}
