/*
 * Records what a program plays on a JACK server and measures the result. connect() opens a client,
 * sizes the buffer for a minute of stereo and links the program's first two output ports to its
 * own inputs; start() and stop() then open and close a gate that the process callback checks in
 * each cycle. The callback runs on JACK's thread and shares the buffer, the gate and the frame
 * counter with the caller. countHits and peakOf work on the interleaved samples that stop()
 * returns.
 */
#include "jack_capture_support.h"

#include <jack/jack.h>

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace e2e {

struct JackCapture::Impl {
    jack_client_t* client = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    // Written by the server's process thread only while recording; the frames written
    // are published by `frames`.
    std::vector<float> buffer;
    std::atomic<bool> recording{false};
    // Counts frames, not samples: frame i lies at buffer[2 * i] and buffer[2 * i + 1].
    std::atomic<size_t> frames{0};

    // Runs on the real-time thread, so it neither allocates nor locks. When the buffer is full the
    // remaining frames are dropped and the counter stays at its limit.
    static int process(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        if (!self->recording.load(std::memory_order_acquire))
            return 0;
        const auto* left = static_cast<const float*>(jack_port_get_buffer(self->in[0], n));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(self->in[1], n));
        size_t at = self->frames.load(std::memory_order_relaxed);
        const size_t room = self->buffer.size() / 2;
        for (jack_nframes_t i = 0; i < n && at < room; ++i, ++at) {
            self->buffer[2 * at] = left[i];
            self->buffer[2 * at + 1] = right[i];
        }
        // The release store pairs with the acquire load in stop(), so the samples are visible to
        // whoever sees the new count.
        self->frames.store(at, std::memory_order_release);
        return 0;
    }
};

JackCapture::JackCapture() : d(std::make_unique<Impl>()) {}

JackCapture::~JackCapture()
{
    // Deactivating ends the callbacks before Impl, which they use, is destroyed. This also closes
    // a client that a failed connect() left open.
    if (d->client) {
        jack_deactivate(d->client);
        jack_client_close(d->client);
    }
}

bool JackCapture::connect(const QString& program, QString* why)
{
    jack_status_t status;
    // No server name is passed, so JACK_DEFAULT_SERVER decides which server is joined.
    d->client = jack_client_open("kelvra-e2e-ear", JackNoStartServer, &status);
    if (!d->client) {
        *why = QStringLiteral("cannot join the JACK server (status %1)").arg(int(status));
        return false;
    }
    m_rate = int(jack_get_sample_rate(d->client));
    // Allocated before activation, since the callback may run from then on: at 44100 Hz this is
    // 5292000 floats, or 2646000 frames.
    d->buffer.assign(size_t(m_rate) * 60 * 2, 0.0f);
    d->in[0] = jack_port_register(d->client, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    d->in[1] = jack_port_register(d->client, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(d->client, &Impl::process, d.get());
    // JACK connects ports only for an active client, so activation has to precede the jack_connect
    // calls below.
    if (!d->in[0] || !d->in[1] || jack_activate(d->client) != 0) {
        *why = QStringLiteral("cannot register the ear's ports");
        return false;
    }
    // JACK names ports "client:port"; the anchor and the colon keep out clients whose names merely
    // contain or begin with this one.
    const QByteArray pattern = "^" + program.toUtf8() + ":";
    const char** ports = jack_get_ports(d->client, pattern.constData(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    std::vector<QByteArray> names;
    for (int i = 0; ports && ports[i]; ++i)
        names.emplace_back(ports[i]);
    // The names were copied above, so the list can be freed here, ahead of the early returns.
    if (ports)
        jack_free(ports);
    if (names.size() < 2) {
        *why = QStringLiteral("the program has %1 output ports on the server").arg(names.size());
        return false;
    }
    // The Master output is the first pair.
    for (int c = 0; c < 2; ++c)
        if (jack_connect(d->client, names[size_t(c)].constData(), jack_port_name(d->in[c])) != 0) {
            *why = QStringLiteral("cannot connect %1").arg(QString::fromUtf8(names[size_t(c)]));
            return false;
        }
    return true;
}

// Earlier samples are dropped by resetting the counter alone; the buffer is not cleared, and
// stop() hands out only the frames counted.
void JackCapture::start()
{
    d->recording.store(false, std::memory_order_release);
    d->frames.store(0, std::memory_order_release);
    d->recording.store(true, std::memory_order_release);
}

std::vector<float> JackCapture::stop()
{
    d->recording.store(false, std::memory_order_release);
    const size_t n = d->frames.load(std::memory_order_acquire);
    return std::vector<float>(d->buffer.begin(), d->buffer.begin() + std::ptrdiff_t(2 * n));
}

int countHits(const std::vector<float>& stereo, int rate)
{
    // 10 ms of frames: 441 at 44100 Hz, so 882 interleaved samples. An incomplete window at the
    // end is ignored.
    const size_t window = size_t(std::max(1, rate / 100));
    std::vector<double> level;
    for (size_t i = 0; i + 2 * window <= stereo.size(); i += 2 * window) {
        double sum = 0;
        for (size_t j = i; j < i + 2 * window; ++j)
            sum += double(stereo[j]) * stereo[j];
        level.push_back(std::sqrt(sum / double(2 * window)));
    }
    const double loudest = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
    // The thresholds are relative to the loudest window, so without this floor faint noise would
    // be counted as hits.
    if (loudest < 1e-3)
        return 0;
    // Starting at 6 lets a hit in the very first window count. With a loudest level of 0.3, a hit
    // needs more than 0.1 after six windows below 0.03: 0.3, 0.2, six times 0.02, 0.3 gives 2
    // hits, but with five quiet windows only 1.
    int hits = 0, quiet = 6;
    for (double l : level) {
        if (l > loudest / 3 && quiet >= 6)
            ++hits;
        // A window between the two thresholds restarts the quiet count too.
        quiet = l < loudest / 10 ? quiet + 1 : 0;
    }
    return hits;
}

// Takes both channels together; empty input gives 0.
float peakOf(const std::vector<float>& stereo)
{
    float peak = 0;
    for (float v : stereo)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

} // namespace e2e
