#pragma once
// The library's query type: a QSqlQuery that writes its last error to the debug stream
// when it is destroyed, so that no failed statement of the library goes unnoticed.

#include <QSqlDatabase>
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
};
