/*
 * Records what arrives at a JACK client's input ports into a ring of interleaved frames. JACK's
 * own thread writes in process() and the test's thread reads in take(), without a lock. written_
 * and read_ are running frame counts that never wrap to the ring's size; their difference is the
 * number of frames held. Connect with follow() or connectTo(), then call start(), waitFor() and
 * take().
 */
#include "jack_capture.h"

#include <jack/jack.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace kt {

JackCapture::JackCapture(int channels, double maxSeconds) : channels_(std::clamp(channels, 1, 64))
{
    jack_status_t status;
    jack_client_t* c = jack_client_open("kelvra-test-capture", JackNoStartServer, &status);
    if (!c)
        return;
    rate_ = int(jack_get_sample_rate(c));
    capacity_ = std::max<int64_t>(1, int64_t(std::clamp(maxSeconds, 1.0, 600.0) * rate_));
    ring_.assign(size_t(capacity_) * size_t(channels_), 0.f);
    for (int i = 0; i < channels_; ++i) {
        const std::string name = "in_" + std::to_string(i + 1);
        jack_port_t* p = jack_port_register(c, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!p) {
            jack_client_close(c);
            return;
        }
        ports_.push_back(p);
    }
    // JACK takes callbacks only while the client is inactive. The ring and the ports are ready by
    // now, since process() may run as soon as the client is activated.
    jack_set_process_callback(c, &JackCapture::process, this);
    jack_set_xrun_callback(c, &JackCapture::xrun, this);
    if (jack_activate(c) != 0) {
        jack_client_close(c);
        ports_.clear();
        return;
    }
    // Set last, so up() is true only for a client that has all its ports and is active.
    client_ = c;
}

JackCapture::~JackCapture()
{
    if (client_) {
        // Ends the calls to process() before the ring and the ports it uses are destroyed.
        jack_deactivate(static_cast<jack_client_t*>(client_));
        jack_client_close(static_cast<jack_client_t*>(client_));
    }
}

int JackCapture::process(unsigned frames, void* user)
{
    auto* self = static_cast<JackCapture*>(user);
    if (!self->keeping_.load(std::memory_order_acquire))
        return 0;
    const int ch = self->channels_;
    const int64_t w = self->written_.load(std::memory_order_relaxed);
    const int64_t r = self->read_.load(std::memory_order_acquire);
    // A full ring drops new frames and keeps the old ones: with 100 frames free, a block of 256
    // stores its first 100.
    const int64_t n = std::min<int64_t>(frames, self->capacity_ - (w - r));
    for (int c = 0; c < ch; ++c) {
        const auto* in = static_cast<const float*>(
            jack_port_get_buffer(static_cast<jack_port_t*>(self->ports_[size_t(c)]), frames));
        for (int64_t i = 0; i < n; ++i)
            self->ring_[size_t((w + i) % self->capacity_) * size_t(ch) + size_t(c)] = in[i];
    }
    // Published after the samples are in place; the acquire in take() pairs with this release.
    self->written_.store(w + n, std::memory_order_release);
    return 0;
}

int JackCapture::xrun(void* user)
{
    static_cast<JackCapture*>(user)->xruns_.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

bool JackCapture::follow()
{
    if (!client_)
        return false;
    auto* c = static_cast<jack_client_t*>(client_);
    // Playback ports are inputs when seen from the server, hence JackPortIsInput.
    const char** playback = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (!playback)
        return false;
    bool all = true;
    for (int i = 0; i < channels_; ++i) {
        bool found = false;
        if (playback[i]) {
            jack_port_t* target = jack_port_by_name(c, playback[i]);
            if (const char** feeders = target ? jack_port_get_all_connections(c, target) : nullptr) {
                for (int k = 0; feeders[k]; ++k) {
                    const int r = jack_connect(c, feeders[k], jack_port_name(static_cast<jack_port_t*>(ports_[size_t(i)])));
                    // EEXIST means the connection is already there, so calling follow() again
                    // still succeeds.
                    found = found || r == 0 || r == EEXIST;
                }
                jack_free(feeders);
            }
        }
        all = all && found;
    }
    jack_free(playback);
    return all;
}

bool JackCapture::connectTo(const QString& client, QString* why)
{
    if (!client_) {
        *why = QStringLiteral("cannot join the JACK server");
        return false;
    }
    auto* c = static_cast<jack_client_t*>(client_);
    // The pattern is a regular expression; the caret and the colon keep "deck" from matching
    // "deck2:out".
    const QByteArray pattern = "^" + client.toUtf8() + ":";
    const char** ports = jack_get_ports(c, pattern.constData(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    std::vector<QByteArray> names;
    for (int i = 0; ports && ports[i]; ++i)
        names.emplace_back(ports[i]);
    if (ports)
        jack_free(ports);
    if (names.size() < size_t(channels_)) {
        *why = QStringLiteral("%1 has %2 output ports on the server").arg(client).arg(names.size());
        return false;
    }
    for (int i = 0; i < channels_; ++i) {
        const int r = jack_connect(c, names[size_t(i)].constData(), jack_port_name(static_cast<jack_port_t*>(ports_[size_t(i)])));
        if (r != 0 && r != EEXIST) {
            *why = QStringLiteral("cannot connect %1").arg(QString::fromUtf8(names[size_t(i)]));
            return false;
        }
    }
    return true;
}

void JackCapture::start()
{
    keeping_.store(false, std::memory_order_release);
    // Moving read_ up to written_ empties the ring without touching its samples.
    read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
    keeping_.store(true, std::memory_order_release);
}

std::vector<float> JackCapture::take()
{
    const int64_t w = written_.load(std::memory_order_acquire);
    int64_t r = read_.load(std::memory_order_relaxed);
    std::vector<float> out;
    out.reserve(size_t(w - r) * size_t(channels_));
    for (; r < w; ++r) {
        // With a capacity of 44100 and two channels, frame 44102 lies in slot 2, at sample 4.
        const size_t at = size_t(r % capacity_) * size_t(channels_);
        out.insert(out.end(), ring_.begin() + long(at), ring_.begin() + long(at) + channels_);
    }
    // Stored after the copy, because process() may overwrite these frames as soon as read_ passes
    // them.
    read_.store(r, std::memory_order_release);
    return out;
}

bool JackCapture::waitFor(double seconds, int timeoutMs)
{
    // Counts from the last take() or start(). A span longer than the ring ends in the time-out,
    // since written_ stands still while the ring is full.
    const int64_t want = read_.load() + int64_t(seconds * rate_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (written_.load(std::memory_order_acquire) < want) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kt
