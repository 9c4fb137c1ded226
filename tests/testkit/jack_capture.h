#pragma once
// A JACK client of the test's own that records what the program plays on a JACK server's
// playback ports: one input port per playback port, connected to whatever feeds that
// playback port, so the capture holds what a listener at each port hears; or connected
// straight to a client's own output ports, as a recorder plugged into them. For the tests
// that start a kt::JackServer (or another private server named in JACK_DEFAULT_SERVER).

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kt {

class JackCapture {
public:
    // Opens a client with `channels` input ports, keeping up to `maxSeconds` of audio.
    explicit JackCapture(int channels, double maxSeconds = 60);
    ~JackCapture();
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    bool up() const { return client_ != nullptr; }
    int rate() const { return rate_; }
    // Connects input c to every port that feeds the server's playback port c + 1; true
    // when each input found at least one.
    bool follow();
    // Connects input c to output port c + 1 of the client named `client` (its ports in the
    // order the server lists them); false, with the reason in `why`, when the server, the
    // ports or a connection are not there.
    bool connectTo(const QString& client, QString* why);
    // Forgets what was kept and keeps from now on.
    void start();
    // The interleaved frames kept since start() (all channels), and goes on keeping.
    std::vector<float> take();
    // Waits (serving no events) until `seconds` have been kept since start().
    bool waitFor(double seconds, int timeoutMs = 20000);
    // The xruns the server reported to its clients since this client joined it (a cycle in
    // which some client, or the server itself, did not finish in time).
    int64_t serverXruns() const { return xruns_.load(std::memory_order_acquire); }

private:
    static int process(unsigned frames, void* self);
    static int xrun(void* self);

    void* client_ = nullptr;
    std::vector<void*> ports_;
    int channels_ = 0;
    int rate_ = 0;
    std::vector<float> ring_;
    int64_t capacity_ = 0;
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> read_{0};
    std::atomic<bool> keeping_{false};
    std::atomic<int64_t> xruns_{0};
};

} // namespace kt
