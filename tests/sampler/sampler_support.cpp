/*
 * Builds repeatable audio for the sampler tests and plays it through a null device that moves only
 * when a test asks for frames. Both rigs open that device with four channels, put an output mixer
 * on it, feed the mixer, and collect what the device produced, keeping the first two channels as
 * stereo. The deck rig also counts rendered frames and serves that count as the sampler's clock,
 * so sound and time advance together. The remaining helpers find where sounds start and load whole
 * files for comparison.
 */
#include "sampler_support.h"

#include "audio/sampler/SamplerClock.h"
#include "sound/decode/decoder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace samplertest {

// Each sample depends only on its absolute frame number, so consecutive chunks join without a
// seam: 256 frames from 0 and then 256 from 256 equal one call for 512.
std::vector<float> music(long long frames, int beatFrames, long long from)
{
    std::vector<float> out(size_t(frames) * 2);
    for (long long i = 0; i < frames; ++i) {
        const long long n = from + i;
        const long long inBeat = n % beatFrames;
        const double env = std::exp(-double(inBeat) / 900.0);
        // Cycles through four beats at about 0.2, 0.37, 0.53 and 0.7, then starts over.
        const double level = 0.2 + 0.5 * double((n / beatFrames) % 4) / 3.0;
        const double kick = env * std::sin(double(inBeat) * 0.02);
        // The remainder less 48 lies between -48 and 48, so this noise stays within 0.1. With
        // 11025 frames a beat, its decay restarts 6025 frames into the beat, away from the kick.
        const double hat = ((n * 7919) % 97 - 48) / 480.0 * std::exp(-double((n + 5000) % beatFrames) / 300.0);
        out[size_t(2 * i)] = float(level * kick + hat);
        out[size_t(2 * i + 1)] = float(0.6 * level * kick - 0.8 * hat);
    }
    return out;
}

namespace {
// The sound layer on the manual clock, its null device open at `rate` (44.1 kHz) with 4
// channels.
int openNullDevice(int rate = kRate)
{
    snd::InitOptions o;
    o.nullOnly = true;
    o.nullPaced = false;
    o.nullChannels = 4;
    if (!snd::isInitialised())
        snd::init(o);
    const int device = snd::nullOutputIndex();
    snd::openOutputDevice(device, rate);
    return device;
}
} // namespace

// Carries the position from call to call, so the signal continues across blocks of any size.
int NullMaster::Proc(float* buffer, int frames, void* user)
{
    auto* self = static_cast<NullMaster*>(user);
    const std::vector<float> m = music(frames, 11025, self->m_position);
    std::copy(m.begin(), m.end(), buffer);
    self->m_position += frames;
    return frames;
}

NullMaster::NullMaster(int rate)
{
    m_device = openNullDevice(rate);
    m_record.stream = snd::createOutputMixer(m_device, 4);
    m_record.element.type = dj::audio::Master;
    m_record.element.channel = 0;
    m_source = snd::createStream(kRate, 2, &NullMaster::Proc, this);
    snd::mixerAddSource(m_record.stream, m_source, 0);
    // Must precede the next call, which passes on the matrix held in the record.
    m_record.setStereoMatrix(4, 0);
    snd::setSourceMatrix(m_source, m_record.matrix.data(), 4, 2);
    snd::play(m_record.stream);
    snd::setNullCapture(1 << 26);
    // The result is dropped so that the first render starts from an empty capture.
    snd::takeNullCapture();
}

NullMaster::~NullMaster()
{
    snd::setNullCapture(0);
    snd::freeChannel(m_source);
    snd::freeChannel(m_record.stream);
    snd::closeOutputDevice(m_device);
}

void NullMaster::render(long long frames)
{
    // A request for 600 frames renders 256, 256 and 88, so the total is exact.
    while (frames > 0) {
        const int n = int(std::min<long long>(frames, 256));
        snd::renderNull(n);
        frames -= n;
    }
    const std::vector<float> c = snd::takeNullCapture();
    m_capture.insert(m_capture.end(), c.begin(), c.end());
}

std::vector<float> NullMaster::masterCapture()
{
    std::vector<float> out;
    for (size_t i = 0; i + 3 < m_capture.size(); i += 4) {
        out.push_back(m_capture[i]);
        out.push_back(m_capture[i + 1]);
    }
    return out;
}

namespace {
// Kept outside the class because the clock is a plain function without an object. All decks share
// it and constructing one resets it, so use one at a time.
std::atomic<long long> g_rendered{0};
} // namespace

double NullDeck::now()
{
    return double(g_rendered.load()) / double(kRate);
}

NullDeck::NullDeck()
{
    g_rendered.store(0);
    dj::audio::SamplerClock::set(&NullDeck::now);
    m_device = openNullDevice();
    m_out = snd::createOutputMixer(m_device, 4);
    rebuildDeckMixer();
    snd::play(m_out);
    snd::setNullCapture(1 << 26);
    snd::takeNullCapture();
}

// Any handle obtained earlier is dead after this call; use the returned one.
snd::Handle NullDeck::rebuildDeckMixer()
{
    if (m_deck)
        snd::freeChannel(m_deck);
    m_deck = snd::createMixer(kRate, 2);
    snd::mixerAddSource(m_out, m_deck, 0);
    const float matrix[8] = {1, 0, 0, 1, 0, 0, 0, 0}; // rows: outputs 1-4, columns: L, R
    snd::setSourceMatrix(m_deck, matrix, 4, 2);
    return m_deck;
}

NullDeck::~NullDeck()
{
    snd::setNullCapture(0);
    snd::freeChannel(m_deck);
    snd::freeChannel(m_out);
    snd::closeOutputDevice(m_device);
    dj::audio::SamplerClock::set(nullptr);
}

void NullDeck::renderBlock()
{
    snd::renderNull(kBlock);
    // Advanced only after the block is rendered, so code running during the render still reads the
    // block's start.
    g_rendered.fetch_add(kBlock);
    const std::vector<float> c = snd::takeNullCapture();
    for (size_t i = 0; i + 3 < c.size(); i += 4) {
        m_master.push_back(c[i]);
        m_master.push_back(c[i + 1]);
    }
}

// Rounds up to whole blocks: 600 frames render 768.
void NullDeck::render(long long frames)
{
    for (long long done = 0; done < frames; done += kBlock)
        renderBlock();
}

std::vector<long long> onsets(const std::vector<float>& stereo, int channel, float threshold, int quiet)
{
    std::vector<long long> out;
    // Starts as if silence had already lasted long enough, so a sound at frame 0 counts as an
    // onset.
    long long silent = quiet;
    for (size_t i = 0; 2 * i + 1 < stereo.size(); ++i) {
        const float x = std::fabs(stereo[2 * i + size_t(channel)]);
        if (x > threshold) {
            if (silent >= quiet)
                out.push_back((long long)i);
            silent = 0;
        } else {
            ++silent;
        }
    }
    return out;
}

std::vector<float> decodeAll(const QString& path, int* channels, int* rate)
{
    auto d = snd::FileDecoder::open(QFile::encodeName(path).toStdString(), snd::FileDecoder::Options{true});
    if (!d)
        return {};
    if (channels)
        *channels = d->channels();
    if (rate)
        *rate = d->sampleRate();
    std::vector<float> out(size_t(d->lengthFrames()) * size_t(d->channels()));
    const long long got = d->read(out.data(), d->lengthFrames());
    // A short read trims the buffer and a negative result empties it.
    out.resize(size_t(std::max(0LL, got)) * size_t(d->channels()));
    return out;
}

} // namespace samplertest

namespace {
// The sound layer goes down before the program ends, with its threads.
class SoundEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Background encoding gets time to finish before the layer it uses shuts down.
        snd::Encoder::waitForBackground(5000);
        if (snd::isInitialised())
            snd::shutdown();
    }
};
// Registered during static initialisation; GoogleTest owns and deletes the object.
const auto* const kSound = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);
} // namespace
