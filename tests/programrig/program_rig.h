#pragma once
// The whole program inside the test process, as a user meets it: the main controller
// builds everything (settings, engine, the real library, the default skin's window) over
// a home of its own, and the engine plays on the four-channel null device, rendered only
// when the test renders (the manual clock), its output captured. Tests reach the program
// through its window: files dropped on a deck's zone, the skin's buttons clicked and its
// sliders dragged.

#include "app/bus/audio_enum.h"
#include "app/bus/ui_actions.h"
#include "testkit/testkit.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace dj::main {
class MainController;
}
class QWidget;

namespace dj::view {
class skin_view;
class slider_view;
class button_view;
} // namespace dj::view
namespace dj::audio {
class BassControl;
class BassStream;
} // namespace dj::audio

namespace rig {

using kt::waitFor;

// Drops the file (or folder) on deck n's drop zone of the skin window, as a drag from a file
// manager ends there. Returns whether the window took the drop.
bool dropOnDeck(QWidget* window, int n, const QString& path);

// Drops tracks[0] and tracks[1] on decks 1 and 2 of the skin window and waits for each to
// load (loadMs each), then for both waveform scans and for the library's analysis of them.
// Empty when all came, else what did not; an analysis that does not end is only told on the
// standard error, under `who`.
QString loadTwoDecks(dj::view::skin_view* window, const QString (&tracks)[2], int loadMs, const char* who);

// Runs f in the engine's thread and waits for it.
void onEngine(const std::function<void()>& f);

// One start of the program over the current home (a kt::TempHome the test keeps, so that a
// second Program over the same home is a restart). Ending the object ends the program in
// its orderly way (the library saved, the settings written).
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return m_started; }
    dj::main::MainController* controller() const { return m_controller; }
    dj::view::skin_view* window() const;
    dj::audio::BassControl* engine() const;
    dj::audio::BassStream* deck(int n) const;

    // Drops the file (or folder) on deck n's zone, as a drag from a file manager ends there.
    // Returns whether the window took the drop.
    bool drop(int n, const QString& path);
    // Waits until deck n reported the file loaded and its buffer holds the start.
    bool waitLoaded(int n, int ms = 20000);

    // The skin's slider or button of the action on the channel (the first in reading
    // order when there are several).
    dj::view::slider_view* slider(dj::UIActionEnum action, int channel) const;
    QList<dj::view::button_view*> buttons(dj::UIActionEnum action, int channel) const;
    // A click on the button's centre.
    void click(dj::view::button_view* button);
    // The slider's handle dragged by the mouse to `share` (0 its minimum end, 1 its
    // maximum end) and let go.
    void drag(dj::view::slider_view* slider, double share);

    // Renders `frames` frames on the manual clock and returns the Master output's two
    // channels, interleaved.
    std::vector<float> renderMaster(int frames);
    // Renders `frames` frames with each deck's decoder kept ahead of the read position (as
    // the decoder thread keeps it on a real device) and returns all four channels of the null
    // device, interleaved (Master on 1-2, Headphones on 3-4).
    std::vector<float> renderAhead(int frames);

    // What the engine reported, as the window receives it.
    QList<QPair<dj::AUDIOEnum, int>> reports;
    QList<QVariant> payloads;
    bool reported(dj::AUDIOEnum property, int channel) const;
    // The texts of the errors the engine sent the window, with their channels.
    QList<QPair<QString, int>> errors;

private:
    dj::main::MainController* m_controller = nullptr;
    bool m_started = false;
    bool m_startedSound = false;
};

// RMS of one channel (0 left, 1 right) of interleaved stereo.
double rms(const std::vector<float>& stereo, int channel);

// The test kit's music (hits, breaks, level changes, left and right apart), `seconds`
// long, as a 16-bit WAV file at `rate`.
bool writeMusicWav(const QString& path, double seconds, int rate = 44100);

} // namespace rig
