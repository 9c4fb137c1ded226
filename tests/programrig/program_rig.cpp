/*
 * Starts the main controller on a null sound device and drives its window with synthetic drops,
 * clicks and mouse drags. Engine state is reached by running functions on the engine's thread
 * while the calling thread keeps handling events. Signals from the window and the engine fill
 * lists that the waits then search. A test constructs a Program, checks that it started, drops a
 * file, waits for the load and then renders audio block by block.
 */
#include "program_rig.h"

#include "app/bus/AudioProperty.h"
#include "app/bus/UIDJError.h"
#include "audio/BassControl.h"
#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/BassStream.h"
#include "dbase/VPlaylistDatabase.h"
#include "resources/resources.h"
#include "shell/LibraryPort.h"
#include "shell/MainController.h"
#include "shell/sound_hooks.h"
#include "sound/core/sound.h"
#include "testkit/audio_fixtures.h"
#include "testkit/audio_measure.h"
#include "view/GUIView.h"
#include "view/button_view.h"
#include "view/dropzone_view.h"
#include "view/skin_view.h"
#include "view/slider_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QThread>
#include <QUrl>
#include <QtTest/QTest>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>

namespace rig {

namespace {
// The device is opened with this count and renderMaster unpacks the capture by it, so both must
// use the same value.
constexpr int kDeviceChannels = 4;

template <typename W, typename Pred>
QList<W*> widgets(QWidget* root, Pred pred)
{
    QList<W*> found;
    if (!root)
        return found;
    for (W* w : root->findChildren<W*>())
        if (pred(w))
            found << w;
    // Reading order: top to bottom, then left to right.
    std::sort(found.begin(), found.end(), [root](W* a, W* b) {
        // Positions are compared in root's coordinates, because pos() is relative to each widget's
        // own parent and the parents can differ.
        const QPoint pa = a->mapTo(root, QPoint()), pb = b->mapTo(root, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}
} // namespace

void onEngine(const std::function<void()>& f)
{
    auto* engine = dj::audio::BassControl::getInstance();
    if (QThread::currentThread() == engine->thread()) {
        f();
        return;
    }
    // The GUI thread keeps serving its events meanwhile: the engine may be waiting for
    // the library, whose object answers in this thread.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // f can be captured by reference because this function does not return before f has run. The
    // flag is shared because the engine's thread may still be inside the lambda when the waiting
    // loop sees true and leaves. There is no timeout, so the engine's thread must be running its
    // event loop.
    QMetaObject::invokeMethod(
        engine,
        [&f, done] {
            f();
            done->store(true);
        },
        Qt::QueuedConnection);
    while (!done->load()) {
        // Slots of this thread can run in here, so the report lists may grow during a call to
        // onEngine.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

Program::Program()
{
    kelvra::initResources();
    dj::main::registerBusTypes();
    qputenv("KELVRA_AUTO_ANSWER_DIALOGS", "1");
    qputenv("KELVRA_AUDIO_DEVICE", "null");
    // The sound layer as the program starts it, but with the null device on the test's
    // clock; the sound hooks find it running.
    if (!snd::isInitialised()) {
        snd::InitOptions options;
        options.nullOnly = true;
        options.nullPaced = false;
        options.nullChannels = kDeviceChannels;
        // Remembered so that the destructor shuts the sound layer down only if this object started
        // it.
        m_startedSound = snd::init(options);
    }
    dj::main::installSoundHooks();
    dj::main::setLibraryPort(dj::main::defaultLibraryPort());
    m_controller = new dj::main::MainController(nullptr, nullptr);
    // If either part fails, the constructor returns before connecting anything, and started()
    // stays false.
    m_started = m_controller->show() && window();
    if (!m_started)
        return;
    QObject::connect(window(), &dj::view::GUIView::send_audio_property_changed, window(),
                     [this](dj::AUDIOEnum p, int c, QVariant v) {
                         // Both lists grow together, so payloads[i] belongs to reports[i]; clear
                         // them together too.
                         reports.append({p, c});
                         payloads.append(v);
                     });
    // With the window as context object, an error emitted on the engine's thread is queued to the
    // window's thread, so the list needs no lock.
    QObject::connect(engine(), &dj::audio::BassControl::send_error, window(),
                     [this](dj::DJErrorEnum, int channel, QVariant v) {
                         errors.append({v.value<dj::UIDJError>().text, channel});
                     });
    m_started = waitFor([this] { return engine()->outputsOpen(); }, 10000);
}

// The controller goes first, while the sound hooks, the library port and the sound layer it was
// built over are still in place.
Program::~Program()
{
    snd::setNullCapture(0);
    delete m_controller;
    dj::main::removeSoundHooks();
    dj::main::setLibraryPort({});
    if (m_startedSound)
        snd::shutdown();
}

dj::view::skin_view* Program::window() const
{
    return m_controller ? m_controller->skinWindow() : nullptr;
}

dj::audio::BassControl* Program::engine() const
{
    return dj::audio::BassControl::getInstance();
}

dj::audio::BassStream* Program::deck(int n) const
{
    return n == 1 ? engine()->deck1() : engine()->deck2();
}

bool Program::reported(dj::AUDIOEnum property, int channel) const
{
    // This searches everything received so far, so an earlier load on the same deck also counts.
    // To wait for a second load, clear the lists before the drop.
    return reports.contains({property, channel});
}

QString loadTwoDecks(dj::view::skin_view* window, const QString (&tracks)[2], int loadMs, const char* who)
{
    QList<QPair<int, int>> reports;
    const QMetaObject::Connection listening =
        QObject::connect(window, &dj::view::GUIView::send_audio_property_changed, window,
                         [&](dj::AUDIOEnum p, int c, QVariant) { reports.append({int(p), c}); });
    QString failed;
    for (int d = 1; d <= 2 && failed.isEmpty(); ++d) {
        if (!dropOnDeck(window, d, tracks[d - 1]))
            failed = QStringLiteral("a deck refused its track");
        else if (!QTest::qWaitFor([&] { return reports.contains({int(dj::AUDIO_loaded_file), d}); }, loadMs))
            failed = QStringLiteral("a track did not load");
    }
    // Deck 1's scan may finish while deck 2 is still loading; the list has kept that report, so
    // the order does not matter.
    for (int d = 1; d <= 2 && failed.isEmpty(); ++d)
        if (!QTest::qWaitFor([&] { return reports.contains({int(dj::AUDIO_peak_scan_finished), d}); }, 120000))
            failed = QStringLiteral("a waveform scan did not finish");
    // The lambda writes to the local list by reference, so it must be disconnected before this
    // function returns.
    QObject::disconnect(listening);
    if (failed.isEmpty()
        && !QTest::qWaitFor([] { return !dj::dbase::VPlaylistDatabase::getInstance()->analysisJobRunning(); }, 300000))
        std::fprintf(stderr, "%s: the analysis of the tracks does not end\n", who);
    return failed;
}

bool dropOnDeck(QWidget* window, int n, const QString& path)
{
    const QList<dj::view::dropzone_view*> zones =
        widgets<dj::view::dropzone_view>(window, [n](auto* z) { return z->channel() == n; });
    if (zones.isEmpty())
        return false;
    const QPoint inWindow = zones.first()->mapTo(window, zones.first()->rect().center());
    // The events go to the widget lying on top at the zone's centre, which may be a child of the
    // zone or something covering it, with the position converted to that widget's coordinates.
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPoint at = target->mapFrom(window, inWindow);
    // The events only point to this object; sendEvent delivers before it returns, so a local lives
    // long enough.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

bool Program::drop(int n, const QString& path)
{
    return dropOnDeck(window(), n, path);
}

bool Program::waitLoaded(int n, int ms)
{
    // The limit applies to each of the two waits, so the default of 20000 ms can add up to about
    // 40 seconds.
    if (!waitFor([&] { return reported(dj::AUDIO_loaded_file, n); }, ms))
        return false;
    dj::audio::BassCircularBuffer* buffer = nullptr;
    onEngine([&] { buffer = deck(n)->playBuffer(); });
    return buffer && buffer->waitForData(8192, ms);
}

dj::view::slider_view* Program::slider(dj::UIActionEnum action, int channel) const
{
    const QList<dj::view::slider_view*> found = widgets<dj::view::slider_view>(
        window(), [&](auto* s) { return s->getDefaultAction() == action && s->channel() == channel && s->isVisible(); });
    return found.isEmpty() ? nullptr : found.first();
}

QList<dj::view::button_view*> Program::buttons(dj::UIActionEnum action, int channel) const
{
    return widgets<dj::view::button_view>(
        window(), [&](auto* b) { return b->getDefaultAction() == action && b->channel() == channel && b->isVisible(); });
}

void Program::click(dj::view::button_view* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QCoreApplication::processEvents();
}

void Program::drag(dj::view::slider_view* slider, double share)
{
    const bool horizontal = slider->width() >= slider->height();
    const QPoint grip = slider->thumbRect().center();
    // Far enough past either end that the handle stops there.
    const int length = horizontal ? slider->width() : slider->height();
    // For a horizontal slider 200 pixels wide, ranging from 0 to 100 and standing at 50, share 1
    // gives (1 - 0.5) * 200 = 100 pixels to the right. On a vertical one the sign flips, since the
    // maximum is at the top and y grows downwards.
    const double towardsMax = (share - slider->value() / double(slider->maximum() - slider->minimum())) * length;
    const int along = int(std::lround(horizontal ? towardsMax : -towardsMax));
    const QPoint to = grip + (horizontal ? QPoint(along, 0) : QPoint(0, along));
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, grip);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(slider, grip + (to - grip) * i / steps, 5);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
    QCoreApplication::processEvents();
}

std::vector<float> Program::renderMaster(int frames)
{
    // The window's actions reach the engine's thread before the first frame.
    onEngine([] {});
    // The decks' readers keep ahead of a clock many times faster than real time: before
    // each block, what the loaded decks read next is decoded, however busy the machine.
    dj::audio::BassCircularBuffer* readers[2] = {nullptr, nullptr};
    onEngine([&] {
        // Decks without a track keep a null reader and are skipped below, so they cost no waiting.
        for (int n = 1; n <= 2; ++n)
            if (deck(n)->isTrackLoaded())
                readers[n - 1] = deck(n)->playBuffer();
    });
    snd::setNullCapture(frames);
    // The result is dropped so that samples left from an earlier capture do not come before the
    // new ones.
    snd::takeNullCapture();
    for (int done = 0; done < frames; done += 512) {
        for (dj::audio::BassCircularBuffer* reader : readers)
            if (reader)
                reader->waitForData(8192, 10000);
        // The last block is cut to fit: 1000 frames are rendered as 512 and then 488.
        snd::renderNull(std::min(512, frames - done));
    }
    const std::vector<float> all = snd::takeNullCapture();
    snd::setNullCapture(0);
    return kt::measure::pairOf(all, kDeviceChannels, 0);
}

// Unlike renderMaster, this takes both decks' buffers whether or not a track is loaded, asks for
// more data ahead with a shorter wait, and returns the capture unsplit, four floats per frame.
std::vector<float> Program::renderAhead(int frames)
{
    dj::audio::BassCircularBuffer* buffers[2] = {nullptr, nullptr};
    onEngine([&] {
        buffers[0] = deck(1)->playBuffer();
        buffers[1] = deck(2)->playBuffer();
    });
    snd::setNullCapture(frames);
    snd::takeNullCapture();
    for (int done = 0; done < frames; done += 512) {
        for (auto* b : buffers)
            if (b)
                b->waitForData(32768, 2000);
        snd::renderNull(std::min(512, frames - done));
    }
    std::vector<float> all = snd::takeNullCapture();
    snd::setNullCapture(0);
    return all;
}

double rms(const std::vector<float>& stereo, int channel)
{
    double sum = 0;
    size_t n = 0;
    // Steps over two interleaved channels: {0.6, 0, 0.8, 0} on channel 0 sums to 1.0 over 2
    // samples, giving about 0.707. The four-channel result of renderAhead would mix two channels
    // here. Empty input gives 0.
    for (size_t i = size_t(channel); i < stereo.size(); i += 2, ++n)
        sum += double(stereo[i]) * stereo[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

bool writeMusicWav(const QString& path, double seconds, int rate)
{
    kt::AudioFixtureShape shape;
    shape.seconds = seconds;
    shape.rate = rate;
    shape.signal = kt::AudioSignal::Music;
    // Rate and channel count come from the same shape that made the samples, so the file's header
    // matches its data.
    return kt::writeTestWav(path, kt::musicSignal(shape), shape.rate, shape.channels, false);
}

} // namespace rig
