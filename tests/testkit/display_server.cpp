/*
 * Starts Xvfb on a free display number and, once its socket appears, points DISPLAY and the Qt
 * platform at it. The constructor does all of this, because Qt reads both variables when the
 * application object is made. stop() serves the destructor and a failed try alike.
 */
#include "display_server.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace kt {

DisplayServer::DisplayServer(int width, int height)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return;
    const QString screen = QStringLiteral("%1x%2x24").arg(width).arg(height);
    // The process id spreads test programs running side by side: pid 1234 gives 500 + 34, so
    // displays 534 to 553 are tried.
    const int base = 500 + int(::getpid() % 400);
    for (int n = base; n < base + 20 && !m_up; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(socket))
            continue;
        m_xvfb = new QProcess;
        m_xvfb->start(program, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb->waitForStarted(5000)) {
            delete m_xvfb;
            m_xvfb = nullptr;
            continue;
        }
        // Waits up to 5 seconds for the socket, less when the server exits early.
        for (int i = 0; i < 100 && !QFile::exists(socket) && m_xvfb->state() == QProcess::Running; ++i)
            QThread::msleep(50);
        if (QFile::exists(socket)) {
            qputenv("DISPLAY", QStringLiteral(":%1").arg(n).toLatin1());
            qputenv("QT_QPA_PLATFORM", "xcb");
            m_up = true;
        } else {
            stop();
        }
    }
}

DisplayServer::~DisplayServer() { stop(); }

void DisplayServer::stop()
{
    if (!m_xvfb)
        return;
    m_xvfb->terminate();
    if (!m_xvfb->waitForFinished(3000))
        m_xvfb->kill();
    m_xvfb->waitForFinished(3000);
    delete m_xvfb;
    m_xvfb = nullptr;
}

} // namespace kt
