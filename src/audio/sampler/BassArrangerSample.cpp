/*
 * Decodes a file into one block of stereo floats at the sequencer's rate and hands it to the
 * render thread through an atomic pointer. open does the slow work on the caller's thread and
 * publishes the result through replace, which also retires the old block. The pattern row is a set
 * of atomics, so it can change while the sequencer thread reads it.
 */
#include "audio/sampler/BassArrangerSample.h"

#include "app/trace.h"
#include "app/bus/UIDJError.h"
#include "sound/core/sound.h"
#include "sound/decode/decoder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

namespace dj::audio {

namespace {
const char* const kRefused[] = {"mpg", "mp4", "m4v", "asf", "wmv", "mov", "cda"};
}

BassArrangerSample::BassArrangerSample(int id, int rate) : m_id(id), m_rate(rate > 0 ? rate : 44100) {}

BassArrangerSample::~BassArrangerSample()
{
    close();
}

void BassArrangerSample::setRate(int rate)
{
    if (rate > 0)
        m_rate = rate;
}

void BassArrangerSample::replace(Sound* sound)
{
    // The pointer is swapped before the cut count rises. StreamProc reads the count first and the
    // pointer later, so a pull that has seen the new count can no longer start a voice on the old
    // block; the other way round, such a voice would outlive the cut.
    Sound* old = m_sound.exchange(sound, std::memory_order_acq_rel);
    m_cut.fetch_add(1, std::memory_order_acq_rel);
    if (!old)
        return;
    // A pull under way may still read the old memory: it goes after that pull.
    snd::quiesce();
    delete old;
}

void BassArrangerSample::stop()
{
    m_cut.fetch_add(1, std::memory_order_acq_rel);
}

void BassArrangerSample::close()
{
    replace(nullptr);
    m_path.clear();
    m_name.clear();
    m_seconds = 0;
}

// The slot is emptied first, so every failure below leaves it unloaded, without path or name, and
// not with its former sound.
bool BassArrangerSample::open(const QString& path)
{
    close();
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* refused : kRefused)
        if (suffix == QLatin1String(refused))
            return false;
    snd::Error error = snd::Error::Ok;
    auto decoder = snd::FileDecoder::open(QFile::encodeName(path).toStdString(), snd::FileDecoder::Options{true}, &error);
    if (!decoder)
        return false;
    if (decoder->lengthSeconds() > kMaxSeconds) {
        UIDJError e;
        e.code = DJErrorEnum(5);
        e.text = tr("Audio sample too long!");
        e.priority = 80;
        e.channel = m_id + 1000;
        emit sample_error(DJErrorEnum(5), m_id + 1000, QVariant::fromValue(e));
        return false;
    }
    const int channels = decoder->channels();
    if (channels < 1 || decoder->sampleRate() <= 0) {
        PrintBassError(QStringLiteral("open"), QStringLiteral("BassArrangerSample2"), __LINE__);
        return false;
    }
    std::vector<float> raw;
    try {
        raw.assign(size_t(decoder->lengthFrames()) * size_t(channels), 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A read error counts as zero frames and fails the load; a short read is accepted and the
    // sound simply ends earlier.
    const long long got = std::max<long long>(0, decoder->read(raw.data(), decoder->lengthFrames()));
    if (got <= 0)
        return false;
    if (got < decoder->lengthFrames())
        qDebug() << "open" << " got" << got << "expected:" << decoder->lengthFrames();
    // Stereo at the sequencer's rate (linear interpolation when the rates differ).
    auto sound = std::make_unique<Sound>();
    const double step = double(decoder->sampleRate()) / double(m_rate);
    // Counts the output frames whose source position stays within what was read: 5 frames at step
    // 2 give floor(4 / 2) + 1 = 3, taken from positions 0, 2 and 4.
    const long long out = std::max<long long>(1, (long long)std::floor(double(got - 1) / step) + 1);
    sound->frames.assign(size_t(out) * 2, 0.0f);
    for (long long i = 0; i < out; ++i) {
        const double x = double(i) * step;
        const long long a = std::min<long long>((long long)x, got - 1);
        // At the last frame there is no right neighbour, so it is blended with itself.
        const long long b = std::min<long long>(a + 1, got - 1);
        const float f = float(x - double(a));
        for (int c = 0; c < 2; ++c) {
            // Mono feeds both sides; of more than two channels the first two are used.
            const int src = std::min(c, channels - 1);
            const float va = raw[size_t(a) * size_t(channels) + size_t(src)];
            const float vb = raw[size_t(b) * size_t(channels) + size_t(src)];
            sound->frames[size_t(i) * 2 + size_t(c)] = va + (vb - va) * f;
        }
    }
    sound->count = out;
    m_path = path;
    const QString file = QFileInfo(path).fileName();
    // The name ends at the first dot: "kick.v2.wav" becomes "kick".
    m_name = file.section(QLatin1Char('.'), 0, 0);
    m_seconds = double(got) / double(decoder->sampleRate());
    replace(sound.release());
    return true;
}

void BassArrangerSample::setStep(int step, bool on)
{
    if (step >= 0 && step < 16)
        m_steps[size_t(step)].store(on);
}

bool BassArrangerSample::stepOn(int step) const
{
    return step >= 0 && step < 16 && m_steps[size_t(step)].load();
}

} // namespace dj::audio
