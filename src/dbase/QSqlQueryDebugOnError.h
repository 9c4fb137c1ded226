#pragma once
// The library's query type: a QSqlQuery that writes its last error to the debug stream
// when it is destroyed, so that no failed statement of the library goes unnoticed. Every
// failure is also counted per database file (failuresOf), so that the library can tell a
// database that fails to be read from one that reads cleanly.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

class QSqlQueryDebugOnError : public QSqlQuery {
public:
    // Runs the statement at once when the text is not empty.
    QSqlQueryDebugOnError(const QString& query, QSqlDatabase db);
    // A query to prepare, bind and execute later.
    explicit QSqlQueryDebugOnError(QSqlDatabase db);
    ~QSqlQueryDebugOnError();

    QSqlQueryDebugOnError(const QSqlQueryDebugOnError&) = delete;
    QSqlQueryDebugOnError& operator=(const QSqlQueryDebugOnError&) = delete;

    // Failed statements of one database file since the process started.
    struct Failures {
        int total = 0;   // every failed statement
        int damage = 0;  // those whose error says the file itself is damaged
        QString last;    // the text of the last failure
        QString lastDamage;
    };
    static Failures failuresOf(const QString& file);
    // Counts a failure of a statement run outside this class (kept statements).
    static void noteFailure(const QString& file, const QSqlError& error);
    // True for the errors SQLite gives for a damaged file (malformed image, not a
    // database, a schema format it does not know).
    static bool isDamage(const QSqlError& error);

private:
    QString m_file;
};
