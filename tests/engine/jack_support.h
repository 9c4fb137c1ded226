#pragma once
// A private JACK server with the dummy driver for the engine tests that play on it. Made
// before the test environment starts the sound layer (a static object of the test file),
// which then sees the real device list beside the null device.

#include <QProcess>

namespace enginetest {

struct JackServer {
    QProcess process;
    bool started = false;
    JackServer();
    ~JackServer();
    // Ends the server with a signal (SIGTERM: as a user stops it; SIGKILL: as it dies).
    void end(int signal);
};

// The sound layer's index of the JACK server's output device, -1 when it lists none.
int jackDevice();

} // namespace enginetest
