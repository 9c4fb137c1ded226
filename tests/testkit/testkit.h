#pragma once
// Small helpers every test folder may use.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace kt {

// The folder of the source tree and of the build tree, as CTest passes them.
QString sourceDir();
QString binaryDir();

// True when an external program is on PATH.
bool haveTool(const QString& program);

// Runs a program with an argument list (never a shell string) and waits for it.
// Returns its exit code, or -1 when it could not start or ran past the time-out.
int runTool(const QString& program, const QStringList& args, int timeoutMs = 60000,
            QByteArray* stdoutData = nullptr);

// Serves the event loop until done() holds or timeoutMs have passed; false on time-out.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000);

// Serves the event loop for ms milliseconds.
void spin(int ms);

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object,
// so tests never touch the user's real files.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir_.path(); }
private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldConfig_, oldData_;
};

} // namespace kt
