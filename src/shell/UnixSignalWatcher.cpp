/*
 * Makes the socket pair, puts a notifier on its reading end and only then installs the handlers,
 * so that no signal finds the pair unopened. The pair is file-wide because a signal handler
 * receives no object pointer; it stays open after a watcher is destroyed, and a later watcher uses
 * it again.
 */
#include "shell/UnixSignalWatcher.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dj::main {

namespace {
int g_fds[2] = {-1, -1};

extern "C" void onTerminationSignal(int signo)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    // Non-blocking: if the pair is full a signal is already pending, which is enough.
    [[maybe_unused]] ssize_t n = ::write(g_fds[0], &b, 1);
    errno = saved;
}
} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (g_fds[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) {
            qWarning() << "kelvra: no signal socket pair; SIGTERM ends the program at once";
            return;
        }
        ::fcntl(g_fds[0], F_SETFL, ::fcntl(g_fds[0], F_GETFL) | O_NONBLOCK);
        ::fcntl(g_fds[1], F_SETFL, ::fcntl(g_fds[1], F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignal);

    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void UnixSignalWatcher::readSignal()
{
    unsigned char b = 0;
    // Reads until the socket is empty, when the non-blocking read returns -1. SIGINT followed by
    // SIGTERM thus gives two emissions, 2 and then 15.
    while (::read(g_fds[1], &b, 1) == 1)
        emit terminationRequested(int(b));
}

} // namespace dj::main
