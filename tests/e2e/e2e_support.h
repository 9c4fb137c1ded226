#pragma once
// What the end-to-end tests share: a private display server (Xvfb) and sound server
// (JACK with its dummy driver), both started before main() so that the application
// object connects to the display and taken down after it, and small window helpers.

#include <QImage>
#include <QProcess>
#include <QString>
#include <QWidget>

#include "skin_drive.h"

#include <functional>

namespace dj::main {
class MainController;
}
namespace dj::view {
class skin_view;
}

namespace e2e {

struct Servers {
    QProcess xvfb;
    QProcess jackd;
    bool display = false;
    bool sound = false;
    QString why;

    Servers();
    ~Servers();
    void startDisplay();
    void startSound();
};
extern Servers g_servers;

// The sound layer's id of the JACK output device, empty when it lists none.
QString jackOutputDevice();

// Starts what the program starts before its window (pictures, bus types, sound hooks, the
// library port, the sound layer) and points the engine at the JACK server. Empty when all
// went well, else why not (the sound layer is then shut down again).
QString startProgramServices();
// Undoes startProgramServices once the program's objects are gone.
void stopProgramServices();

using rig::drive::findWidget;

// Shows the program's window on the display server, waits until it is exposed and gives it
// the size the tests find their way in (1280 x 800). Null, with the failure said, when the
// window did not show.
dj::view::skin_view* showWindow(dj::main::MainController* controller);

// Runs the GUI event loop as the program's own does (waiting whenever it has nothing to
// do, unlike QTest's polling waits) until `condition` holds or `ms` passed.
bool loopUntil(const std::function<bool()>& condition, int ms);

// The render calls of the Master's device that took longer than the audio they made (-1 when
// the engine has no output mixer), asked on the engine's thread.
int64_t lateBlocks();

// A screenshot of the window as the display server shows it.
QImage screenshot(QWidget* window);
int distinctColours(const QImage& image);
// Share of sampled pixels that are plain black, the colour of a window nothing drew in.
double blackShare(const QImage& image);

} // namespace e2e
