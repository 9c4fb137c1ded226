/*
 * Each start of the thread carries out the one job stored in m_job, and stop() ends it from
 * another thread through the library's StopJob and the atomic m_stop. A count run fills the two
 * file lists, which later analyse, remove and relocate runs take as input, so the object has to be
 * kept between runs.
 */
#include "dbase/AnalizeDatabaseThread.h"

#include "dbase/VPlaylistDatabase.h"

namespace dj {
namespace dbase {

AnalizeDatabaseThread::AnalizeDatabaseThread(QObject* panel)
{
    Q_UNUSED(panel)
}

AnalizeDatabaseThread::~AnalizeDatabaseThread()
{
    // A QThread must not be destroyed while it runs, so this waits for run() to return.
    stop();
}

void AnalizeDatabaseThread::stop()
{
    if (VPlaylistDatabase::hasInstance())
        VPlaylistDatabase::getInstance()->StopJob(m_job);
    m_stop = true;
    wait();
}

void AnalizeDatabaseThread::startJob(AnalizeDBJobs job)
{
    m_job = job;
    start(QThread::NormalPriority);
}

void AnalizeDatabaseThread::run()
{
    m_stop = false;
    m_count = 0;
    VPlaylistDatabase* db = VPlaylistDatabase::getInstance();
    switch (m_job) {
    case JOB_COUNT_FILES:
        m_missingFiles.clear();
        m_notAnalyzedFiles.clear();
        db->CountFilesJob(&m_missingFiles, &m_notAnalyzedFiles, &m_count);
        break;
    case JOB_ANALIZE:
        db->AnalizeJob(&m_notAnalyzedFiles);
        // The analysis goes on after AnalizeJob returns, so the thread stays alive by polling once
        // a second. A stop may therefore take about a second to be noticed.
        while (!m_stop && db->analysisJobRunning())
            msleep(1000);
        break;
    case JOB_REMOVE:
        db->RemoveJob(&m_missingFiles);
        break;
    case JOB_RELOCATE:
        db->RelocateJob(&m_missingFiles, m_relocateFolder);
        // The target folder serves one run and must be set again for the next.
        m_relocateFolder.clear();
        break;
    case JOB_REANALYZE_LIB:
        db->ReanalyzeLibJob();
        while (!m_stop && db->analysisJobRunning())
            msleep(1000);
        break;
    case JOB_MERGE_DATABASE:
        m_count = db->mergeLocalDatabase(m_importDatabase);
        break;
    }
}

} // namespace dbase
} // namespace dj
