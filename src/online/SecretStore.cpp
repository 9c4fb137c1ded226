/*
 * Runs one keychain job per call and reports its outcome to a callback. Each call builds a job
 * through makeJob, connects its finished signal and then starts it, and resultOf turns the job's
 * error into one of three results. No state is kept between calls, and a job deletes itself once
 * it has finished.
 */
#include "online/SecretStore.h"

#include <QDebug>
#include <QPointer>

#include <qt6keychain/keychain.h>

namespace dj::online {

namespace {

// Needs a finished job. A missing entry is an ordinary outcome and is not logged; other failures
// are logged and share Unavailable.
SecretStore::Result resultOf(const QKeychain::Job* job)
{
    switch (job->error()) {
    case QKeychain::NoError: return SecretStore::Ok;
    case QKeychain::EntryNotFound: return SecretStore::NotFound;
    default:
        qWarning().noquote() << "keychain:" << job->errorString();
        return SecretStore::Unavailable;
    }
}

template <typename JobType>
JobType* makeJob(const QString& key)
{
    auto* job = new JobType(SecretStore::serviceName());
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text file in place of the keychain
    job->setKey(key);
    return job;
}

} // namespace

QString SecretStore::serviceName()
{
    return QStringLiteral("KELVRA");
}

void SecretStore::read(const QString& key, QObject* context, ReadDone done)
{
    auto* job = makeJob<QKeychain::ReadPasswordJob>(key);
    // The guard turns null when the context is destroyed, so a late answer calls nothing. done is
    // called here without a test, so read needs a callable one.
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, guard, done](QKeychain::Job*) {
        if (guard)
            done(resultOf(job), job->error() == QKeychain::NoError ? job->textData() : QString());
    });
    job->start();
}

void SecretStore::write(const QString& key, const QString& value, QObject* context, WriteDone done)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, guard, done](QKeychain::Job*) {
        if (guard && done)
            done(resultOf(job));
    });
    job->start();
}

void SecretStore::remove(const QString& key, QObject* context, WriteDone done)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>(key);
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, guard, done](QKeychain::Job*) {
        if (guard && done)
            done(resultOf(job));
    });
    job->start();
}

} // namespace dj::online
