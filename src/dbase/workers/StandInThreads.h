#pragma once
// Minimal stand-in for the browser's directory thread, to be replaced by the library
// workers: it idles until stopped.

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace dj {
namespace dbase {

// Lists folders for the browser tree on request; this stand-in only idles until stopped.
class DirThread : public QThread {
    Q_OBJECT
public:
    DirThread();
    ~DirThread() override;
    void stop();

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stop = false;
};

} // namespace dbase
} // namespace dj
