#pragma once
// An ear on the test's JACK server: a client of its own whose two input ports are connected
// to the program's first two output ports (the Master output), recording what the program
// plays there, as a recording device plugged into the mixer's master would.

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace e2e {

class JackCapture {
public:
    JackCapture();
    ~JackCapture();
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    // Joins the server and connects to the output ports of the client named `program`;
    // false (with the reason) when the server or the ports are not there.
    bool connect(const QString& program, QString* why);
    int sampleRate() const { return m_rate; }

    // Records from now on (what was recorded before is dropped), at most a minute.
    void start();
    // Ends the recording: the Master output's two channels, interleaved.
    std::vector<float> stop();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    int m_rate = 0;
};

// Hits in interleaved stereo: 10 ms windows whose level rises above a third of the
// loudest window after at least 60 ms below a tenth of it.
int countHits(const std::vector<float>& stereo, int rate);
// The largest magnitude of any sample.
float peakOf(const std::vector<float>& stereo);

} // namespace e2e
