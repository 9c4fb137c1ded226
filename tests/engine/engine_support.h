#pragma once
// The engine on the four-channel null device, rendered by the manual clock: Master on
// channels 1-2 and Headphones on 3-4. Calls into the engine run in its own thread.

#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/AutomixLibrary.h"
#include "testkit/testkit.h"

#include <QString>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace enginetest {

using dj::audio::LibraryReply;

// A library that knows nothing; tests derive from it and answer what they look at.
using StubLibrary = dj::audio::EmptyAutomixLibrary;

struct Report {
    dj::AUDIOEnum property;
    int channel;
    QVariant value;
};

struct ErrorReport {
    int code;
    QString text;
    int priority;
};

// A value of `kind` with `number`, as a skin or a mapping sends it; `pressed` marks a
// button press.
inline dj::control_value valueOf(dj::UIValueEnum kind, double number = 0, bool pressed = false)
{
    dj::control_value v;
    v.kind = kind;
    v.number = number;
    v.pressed = pressed;
    return v;
}

// Runs f in the engine thread and waits for it, and for the answers of the library that f
// made the engine wait for (the library's thread being this one, its events are served).
void onEngine(const std::function<void()>& f);

// Serves the GUI thread's events until done() or ms have passed; false on time-out.
bool waitFor(const std::function<bool()>& done, int ms);

// What f returns, read in the engine thread.
template <typename F>
auto fromEngine(F f)
{
    decltype(f()) r{};
    onEngine([&] { r = f(); });
    return r;
}

// Levels of one rendered stretch: RMS of each of the four device channels.
struct Levels {
    double ch[4] = {0, 0, 0, 0};
    double master() const { return (ch[0] + ch[1]) / 2; }
    double phones() const { return (ch[2] + ch[3]) / 2; }
};

class EngineRig {
public:
    EngineRig();
    ~EngineRig();

    dj::audio::BassControl* engine = nullptr;
    dj::audio::BassStream* deck(int n) { return n == 1 ? engine->deck1() : engine->deck2(); }

    // A sine of 440 Hz, amplitude 0.25, on both channels, `seconds` long (a WAV file).
    QString sineFile(double seconds = 20);
    // Loads the file into deck n, at full channel volume and 0 dB gain.
    bool load(int n, const QString& path);
    // Loads the 20 s sine into deck n with a track record holding a grid of `bpm` from
    // `first` (in the engine thread).
    bool loadWithGrid(int n, float bpm, double first = 0.1, bool analyzed = true, double offset = 0);
    // Renders `frames` frames and measures them (the first 2048 frames let ramps settle).
    Levels measure(int frames = 8192);
    // Renders `frames` frames in blocks of 512 on the manual clock, many times faster than
    // real time: before each block the decks' readers have decoded what comes next, however
    // busy the machine. With `capture`, returns what the device played.
    std::vector<float> render(int frames, bool capture = false);
    void action(dj::UIActionEnum action, int channel, dj::control_value value = {});
    void pump(int ms = 20);

    std::vector<Report> reports;
    std::vector<ErrorReport> errors;
    int overrides = 0;

private:
    kt::TempHome home_;
    QString file_;
};

// Takes the engine's own monitor timer off its tick, so that the test is the monitor's
// clock (it calls onMonitorTimer itself). Answers how many timers were taken off (1).
int detachMonitorTimer(dj::audio::BassControl* engine);

// A fresh engine rig for each test.
class RigTest : public ::testing::Test {
protected:
    void SetUp() override { rig = std::make_unique<EngineRig>(); }
    void TearDown() override { rig.reset(); }
    std::unique_ptr<EngineRig> rig;
};

// The default fader curves of the mixer settings.
QList<QPointF> curveA();
QList<QPointF> curveB();

} // namespace enginetest
