#include "dbase/QSqlQueryDebugOnError.h"

#include <QDebug>
#include <QSqlError>

QSqlQueryDebugOnError::QSqlQueryDebugOnError(const QString& query, QSqlDatabase db)
    : QSqlQuery(query, db)
{
}

QSqlQueryDebugOnError::QSqlQueryDebugOnError(QSqlDatabase db)
    : QSqlQuery(db)
{
}

QSqlQueryDebugOnError::~QSqlQueryDebugOnError()
{
    const QSqlError error = lastError();
    if (error.type() != QSqlError::NoError) {
        qDebug() << "~QSqlQueryDebugOnError" << "Query failed:" << lastQuery();
        qDebug() << "~QSqlQueryDebugOnError" << "database error text:" << error.databaseText();
        qDebug() << "~QSqlQueryDebugOnError" << "driver error text:" << error.driverText();
    }
}
