#pragma once
// A JACK server with the dummy driver under a name of its own, for the tests that play on
// a real sound server. It sets JACK_DEFAULT_SERVER, so a sound layer started afterwards
// in this process finds it.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kt {

class JackServer {
public:
    // A dummy driver with `playbackPorts` playback ports (system:playback_1, ...).
    explicit JackServer(int playbackPorts = 2);
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    ~JackServer();
    bool up() const { return up_; }
    // Whether the server runs at real-time priority (a server started without it is late
    // whenever a loaded machine keeps it waiting).
    bool realtime() const { return realtime_; }
    const QString& name() const { return name_; }
    // The server's ports, as jack_lsp lists them (empty when it cannot ask).
    QStringList ports() const;
    // Ends the server with a signal (SIGTERM: as a user stops it; SIGKILL: as it dies; the
    // registry entry a killed server leaves behind is cleared when this object goes).
    void end(int signal);
    // Stops the server where it stands (SIGSTOP: it answers no client, as a hung server) or
    // lets it go on (SIGCONT).
    void setStopped(bool stopped);

private:
    void start();
    void stop();

    QString name_;
    int playback_ = 2;
    QProcess proc_;
    bool up_ = false;
    bool killed_ = false;
    bool realtime_ = false;
};

} // namespace kt
