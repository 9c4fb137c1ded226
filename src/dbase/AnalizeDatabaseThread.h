#pragma once
// The thread of the library check panel: runs one library maintenance job per start
// (count, analyse, remove missing, relocate, re-analyse, import another database) and keeps
// the lists the count made for the jobs that follow it. A stop asks the library to end its
// job and waits for the thread; the library's jobs listen to that request.

#include "dbase/library_types.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace dj {
namespace dbase {

class AnalizeDatabaseThread : public QThread {
    Q_OBJECT
public:
    explicit AnalizeDatabaseThread(QObject* panel);
    ~AnalizeDatabaseThread() override;

    // Runs the job on the thread (normal priority); the thread must not be running.
    void startJob(AnalizeDBJobs job);
    // Asks the running job to end and waits until the thread has returned.
    void stop();

    AnalizeDBJobs job() const { return m_job; }
    void setJob(AnalizeDBJobs job) { m_job = job; }
    int count() const { return m_count; }

    // Written by the panel only while the thread is not running.
    QStringList m_missingFiles;
    QStringList m_notAnalyzedFiles;
    QString m_relocateFolder;
    QString m_importDatabase;

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{false};
    int m_count = 0;
    AnalizeDBJobs m_job = JOB_COUNT_FILES;
};

} // namespace dbase
} // namespace dj
