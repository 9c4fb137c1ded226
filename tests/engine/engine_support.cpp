/*
 * Drives the engine for the tests: it opens the outputs, makes a test track, loads it into the
 * decks and renders blocks whose levels can be measured. Work on the engine is passed to its own
 * thread through onEngine, while the test thread renders and serves events. A test builds an
 * EngineRig, loads a track, acts on the engine and then calls render or measure. The null device's
 * capture setting lies outside the rig, so render and the destructor put it back to 0.
 */
#include "engine_support.h"

#include "app/MessageBoxProvider.h"

#include "app/app_settings.h"

#include "audio/deck/BassCircularBuffer.h"
#include "sound/core/sound.h"
#include "testkit/manual_clock.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace enginetest {

namespace {
// A program that sets KELVRA_ENGINE_TEST_DEVICES before its tests run sees the real device
// list (PortAudio) beside the null device; one that sets KELVRA_ENGINE_TEST_NULL_CHANNELS
// gets a null output of that many channels. The engine tests measure levels against the
// decks' sources, so they run with the limiter filter switch off.
const auto* g_env = kt::addManualClockEnvironment([] {
    kt::ManualClockOptions options;
    options.realDevicesVariable = "KELVRA_ENGINE_TEST_DEVICES";
    options.channelsVariable = "KELVRA_ENGINE_TEST_NULL_CHANNELS";
    return options;
}());
} // namespace

bool waitFor(const std::function<bool()>& done, int ms)
{
    return kt::waitFor(done, ms);
}

// The curves mirror each other: joined by straight lines they add up to 100 at every x, for
// example 50 and 50 at x = 50.
QList<QPointF> curveA() { return {{0, 100}, {33, 100}, {67, 0}, {100, 0}}; }
QList<QPointF> curveB() { return {{0, 0}, {33, 0}, {67, 100}, {100, 100}}; }

int detachMonitorTimer(dj::audio::BassControl* engine)
{
    int stopped = 0;
    onEngine([&] {
        // disconnect returns true only where the connection existed, so other child timers are
        // neither stopped nor counted.
        for (QTimer* t : engine->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (QObject::disconnect(t, &QTimer::timeout, engine, &dj::audio::BassControl::onMonitorTimer))
                ++stopped;
    });
    return stopped;
}

void onEngine(const std::function<void()>& f)
{
    auto* engine = dj::audio::BassControl::getInstance();
    // A blocking queued call to the current thread would deadlock, so a nested call runs f
    // directly. It also returns without the library wait below.
    if (QThread::currentThread() == engine->thread()) {
        f();
        return;
    }
    // Blocking keeps the caller's locals alive while f uses them by reference.
    QMetaObject::invokeMethod(engine, f, Qt::BlockingQueuedConnection);
    while (engine->awaitsLibrary()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The empty call returns once the engine thread has worked through the events queued
        // before it, so an answer just posted there is handled before the loop looks again.
        QMetaObject::invokeMethod(engine, [] {}, Qt::BlockingQueuedConnection);
    }
}

EngineRig::EngineRig()
{
    engine = dj::audio::BassControl::getInstance();
    dj::MessageBoxProvider::instance()->serve(engine);
    // Connected before the init below, so what init emits is recorded too. Being direct, the
    // lambdas run inside the emit, in the emitting thread.
    QObject::connect(engine, &dj::audio::BassControl::send_audio_property_changed, engine,
                     [this](dj::AUDIOEnum p, int c, QVariant v) { reports.push_back({p, c, v}); },
                     Qt::DirectConnection);
    QObject::connect(engine, &dj::audio::BassControl::send_error, engine,
                     [this](dj::DJErrorEnum, int, QVariant v) {
                         const auto e = v.value<dj::UIDJError>();
                         errors.push_back({int(e.code), e.text, e.priority});
                     },
                     Qt::DirectConnection);
    QObject::connect(engine, &dj::audio::BassControl::applyAudioSettingsOverride, engine,
                     [this] { ++overrides; }, Qt::DirectConnection);
    onEngine([this] {
        engine->setCurves(curveA(), curveB());
        engine->receivePerformRealInit();
    });
    EXPECT_TRUE(engine->outputsOpen());
}

EngineRig::~EngineRig()
{
    // Release comes while the members still exist, since the connected lambdas write to them.
    dj::audio::BassControl::release();
    snd::setNullCapture(0);
    snd::setNullPresent(true);
}

QString EngineRig::sineFile(double seconds)
{
    // The first call fixes the length; later calls get the same file whatever `seconds` they pass.
    if (!file_.isEmpty())
        return file_;
    file_ = home_.path() + QStringLiteral("/sine.wav");
    const int rate = 44100;
    const quint32 frames = quint32(seconds * rate);
    QFile f(file_);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    // A frame is two 16-bit samples, 4 bytes: 20 s gives 882000 frames and 3528000 data bytes.
    const quint32 dataBytes = frames * 4;
    // Raw writes, because streaming a C string with << would put a length before it.
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 i = 0; i < frames; ++i) {
        const qint16 s = qint16(std::lround(0.25 * 32767 * std::sin(2 * M_PI * 440.0 * i / rate)));
        out << s << s;
    }
    return file_;
}

bool EngineRig::load(int n, const QString& path)
{
    bool ok = false;
    onEngine([&] {
        auto* d = deck(n);
        dj::AUDIOTrackInfo info;
        info.path = path;
        info.maxValGain = -9999.0f;
        ok = d->OpenStream(path, info);
        static_cast<dj::audio::Deck*>(d)->setVolume(100);
        d->setGain(0);
    });
    if (!ok)
        return false;
    // The wait runs in the calling thread, for at most 5 s, and a time-out makes the load fail.
    auto* rb = deck(n)->playBuffer();
    return rb && rb->waitForData(8192, 5000);
}

namespace {
// The readers of the decks holding a track, read in the engine thread.
std::array<dj::audio::BassCircularBuffer*, 2> readersOf(EngineRig& rig)
{
    std::array<dj::audio::BassCircularBuffer*, 2> readers{nullptr, nullptr};
    onEngine([&] {
        for (int n = 1; n <= 2; ++n)
            if (rig.deck(n)->isTrackLoaded())
                readers[size_t(n - 1)] = rig.deck(n)->playBuffer();
    });
    return readers;
}

void waitForReaders(const std::array<dj::audio::BassCircularBuffer*, 2>& readers)
{
    for (dj::audio::BassCircularBuffer* reader : readers)
        if (reader)
            reader->waitForData(8192, 10000);
}
} // namespace

std::vector<float> EngineRig::render(int frames, bool capture)
{
    const auto readers = readersOf(*this);
    snd::setNullCapture(capture ? frames : 0);
    // The last block may be short: 1200 frames render as 512, 512 and 176.
    for (int done = 0; done < frames; done += 512) {
        waitForReaders(readers);
        snd::renderNull(std::min(512, frames - done));
    }
    std::vector<float> captured = capture ? snd::takeNullCapture() : std::vector<float>();
    snd::setNullCapture(0);
    return captured;
}

Levels EngineRig::measure(int frames)
{
    pump(5);
    snd::setNullCapture(0);
    render(2048);
    const std::vector<float> all = render(frames, true);
    Levels levels;
    // Samples are interleaved by four channels, so 32768 samples make 8192 frames. With nothing
    // captured, n is 0 and the levels stay 0.
    const size_t n = all.size() / 4;
    for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (size_t f = 0; f < n; ++f)
            sum += double(all[f * 4 + size_t(c)]) * all[f * 4 + size_t(c)];
        levels.ch[c] = n ? std::sqrt(sum / double(n)) : 0;
    }
    return levels;
}

void EngineRig::action(dj::UIActionEnum action, int channel, dj::control_value value)
{
    onEngine([&] { engine->received_ui_action(action, channel, value); });
}

bool EngineRig::loadWithGrid(int n, float bpm, double first, bool analyzed, double offset)
{
    const QString path = sineFile(20);
    bool ok = false;
    onEngine([&] {
        dj::AUDIOTrackInfo info;
        info.path = path;
        info.length = 20;
        info.bpm = bpm;
        info.bpmOffset = offset;
        info.analyzed = analyzed;
        info.maxValGain = -9999.0f;
        // At 120 bpm from 0.1 the step is 0.5 s, giving 40 beats, the last at 19.6. The bpm must
        // not be negative, or b would never reach 20.
        for (double b = first; b < 20; b += 60.0 / bpm)
            info.beats.append(b);
        ok = deck(n)->OpenStream(path, info);
    });
    return ok;
}

void EngineRig::pump(int ms)
{
    // The condition is never true, so events are served for the whole time and the time-out is the
    // normal end.
    waitFor([] { return false; }, ms);
}

} // namespace enginetest
