#pragma once
// A JACK server with the dummy driver under a name of its own, for the device tests.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ct {

class JackServer {
public:
    JackServer();
    ~JackServer();
    bool up() const { return up_; }
    const QString& name() const { return name_; }
    // The server's ports, as jack_lsp lists them (empty when it cannot ask).
    QStringList ports() const;
    // Ends the server with a signal (SIGTERM: as a user stops it; SIGKILL: as it dies).
    void end(int signal);

private:
    QString name_;
    QProcess proc_;
    bool up_ = false;
};

} // namespace ct
