#include "deckobj_support.h"

#include "audio/deck/BassCircularBuffer.h"
#include "testkit/audio_fixtures.h"
#include "testkit/manual_clock.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace deckobj {

namespace {
// One temporary home and one sound layer (null devices, manual clock, the null output
// open at 44100 Hz) per program. The deck tests compare the rendered output with the
// decoded file, so they run with the limiter filter switch off; a test that wants the
// post-filtering switches it on (eqt::LimiterSwitch).
const auto* g_env = kt::addManualClockEnvironment([] {
    kt::ManualClockOptions options;
    options.openRate = 44100;
    options.tempHome = true;
    return options;
}());
} // namespace

DeckRig::DeckRig(bool headphones, int deckNumber)
{
    outChannels_ = 4;
    master.stream = snd::createOutputMixer(snd::nullOutputIndex(), 4);
    master.element.type = dj::audio::Master;
    master.setStereoMatrix(4, 0);
    mixers_.append(&master);
    if (headphones) {
        phones.stream = snd::createOutputMixer(snd::nullOutputIndex(), 4);
        phones.element.type = dj::audio::Headphones;
        phones.setStereoMatrix(4, 2);
        mixers_.append(&phones);
    }
    for (auto* m : mixers_)
        snd::play(m->stream);
    deck_ = std::make_unique<dj::audio::BassStream>(deckNumber, nullptr);
    QObject::connect(deck_.get(), &dj::audio::BassStream::stream_property_changed,
                     [this](AUDIOEnum p, int c, QVariant v) { reports.push_back({p, c, v}); });
    QObject::connect(deck_.get(), &dj::audio::BassStream::stream_error,
                     [this](DJErrorEnum e, int c, QVariant v) { errors.push_back({e, c, v}); });
    deck_->setOutputMixers(&mixers_);
    EXPECT_TRUE(deck_->init(44100));
    // Unity through the chain: full channel fader and a 0 dB trim.
    deck_->setVolume(100);
    deck_->setGain(0);
    render(1024); // lets the gain ramp settle
    snd::setNullCapture(0);
}

DeckRig::~DeckRig()
{
    deck_.reset();
    for (auto* m : mixers_)
        snd::freeChannel(m->stream);
    snd::setNullCapture(0);
}

std::vector<float> DeckRig::render(int frames)
{
    const std::vector<float> all = kt::renderCaptured(frames);
    std::vector<float> stereo;
    const size_t n = all.size() / size_t(outChannels_);
    stereo.reserve(n * 2);
    for (size_t f = 0; f < n; ++f) {
        stereo.push_back(all[f * size_t(outChannels_)]);
        stereo.push_back(all[f * size_t(outChannels_) + 1]);
    }
    return stereo;
}

std::vector<float> DeckRig::renderBlocks(int frames)
{
    std::vector<float> out;
    out.reserve(size_t(frames) * 2);
    for (int done = 0; done < frames;) {
        const int n = std::min(512, frames - done);
        waitForData(2048); // the block and what the stretcher reads ahead
        waitForWindow();
        auto block = render(n);
        out.insert(out.end(), block.begin(), block.end());
        done += n;
        QCoreApplication::processEvents();
    }
    return out;
}

bool DeckRig::load(const QString& path)
{
    dj::AUDIOTrackInfo info;
    info.path = path;
    info.maxValGain = -9999.0f;
    if (!deck_->OpenStream(path, info))
        return false;
    return waitForData();
}

bool DeckRig::waitForData(long long frames)
{
    auto* rb = deck_->playBuffer();
    return rb && rb->waitForData(frames, 5000);
}

void DeckRig::seekAndSettle(quint64 frame)
{
    deck_->setBytesPosition(frame, true);
    // The manual clock renders on this thread, so the window can be moved here ahead of
    // the pull that takes the seek over; the decoder then has the frames ready.
    if (auto* rb = deck_->playBuffer()) {
        rb->setPosition((long long)frame);
        rb->waitForData(32768, 5000); // more than one check renders, stretcher input included
    }
    waitForWindow();
}

bool DeckRig::waitForWindow()
{
    // A read that meets the decoder committing a block finds its lock taken and delivers
    // nothing, as the mixing thread's reads do: a render that must hear every frame waits
    // until the decoder has filled every block of the window the file reaches into.
    auto* rb = deck_->playBuffer();
    if (!rb)
        return false;
    const long long length = rb->getFileLength();
    return kt::waitFor([&] {
        for (int i = 0; i < dj::audio::BassCircularBuffer::kBlockCount; ++i)
            if (rb->windowBase() + i * dj::audio::BassCircularBuffer::kBlockFrames < length && !rb->blockFilled(i))
                return false;
        return true;
    }, 5000);
}

void DeckRig::pump(int ms)
{
    kt::spin(ms);
}

bool DeckRig::waitForReport(AUDIOEnum property, int ms)
{
    return kt::waitFor([&] { return count(property) > 0; }, ms);
}

std::vector<AUDIOEnum> DeckRig::values(int channel) const
{
    std::vector<AUDIOEnum> out;
    for (const auto& r : reports)
        if (r.channel == channel)
            out.push_back(r.property);
    return out;
}

int DeckRig::count(AUDIOEnum property) const
{
    return int(std::count_if(reports.begin(), reports.end(),
                             [property](const Report& r) { return r.property == property; }));
}

const Report* DeckRig::last(AUDIOEnum property) const
{
    for (auto it = reports.rbegin(); it != reports.rend(); ++it)
        if (it->property == property)
            return &*it;
    return nullptr;
}

std::vector<double> DeckRig::numbers(AUDIOEnum property) const
{
    std::vector<double> out;
    for (const auto& r : reports)
        if (r.property == property)
            out.push_back(r.value.toDouble());
    return out;
}

QString writeSineWav(const QString& path, long long frames, double hz, float amplitude, int rate)
{
    std::vector<float> s(size_t(std::max(frames, 0LL)) * 2);
    for (size_t f = 0; f < s.size() / 2; ++f)
        s[2 * f] = s[2 * f + 1] = amplitude * float(std::sin(2 * M_PI * hz * double(f) / rate));
    return kt::writeTestWav(path, s, rate, 2, true) ? path : QString();
}

long long leadingSilence(const std::vector<float>& stereo)
{
    long long f = 0;
    while (size_t(f) * 2 + 1 < stereo.size() && stereo[size_t(f) * 2] == 0.0f
           && stereo[size_t(f) * 2 + 1] == 0.0f)
        ++f;
    return f;
}

std::vector<float> DeckRig::renderSteady(int frames)
{
    std::vector<float> out;
    out.reserve(size_t(frames) * 2);
    for (int done = 0; done < frames;) {
        const int n = std::min(2048, frames - done);
        waitForData(8192);
        waitForWindow();
        const auto block = render(n);
        out.insert(out.end(), block.begin(), block.end());
        done += n;
    }
    return out;
}

std::vector<float> decodeFile(const QString& path)
{
    std::vector<float> decoded;
    const snd::Handle h = snd::openFile(path.toStdString(), true);
    const int64_t n = snd::channelLength(h);
    decoded.resize(size_t(std::max<int64_t>(n, 0)) * 2);
    int64_t got = 0;
    while (got < n) {
        const int64_t r = snd::getData(h, decoded.data() + got * 2, n - got);
        if (r <= 0)
            break;
        got += r;
    }
    snd::freeChannel(h);
    return decoded;
}

ReferenceFile::ReferenceFile(double seconds, int rate)
{
    kt::AudioFixtureShape shape;
    shape.seconds = seconds;
    path = dir.path() + "/ref.wav";
    kt::writeTestWav(path, kt::referenceSignal(shape), rate, 2, true);
    decoded = decodeFile(path);
}

} // namespace deckobj
