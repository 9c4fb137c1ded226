#pragma once
// The output mixer and split records: what the sources that feed the outputs (decks,
// inputs) read of an output. Each output mixer (engine/OutputMixer.h) fills its own
// record: its mixer stream, its element (type and device), its channel matrix and the
// device latency.

#include "app/AudioElement.h"
#include "sound/core/sound.h"

#include <vector>

namespace dj::audio {

struct AudioMixer {
    snd::Handle stream = 0;        // the output mixer stream
    AudioElement element;          // what the output carries and where
    // One row per mixer output channel, two columns (source left, right); empty when
    // the output has no matrix.
    std::vector<float> matrix;
    int matrixRows = 0;
    double latencyMs = 0;          // output latency of the device, milliseconds

    AudioElementType type() const { return element.type; }
    bool hasMatrix() const { return matrixRows > 0 && int(matrix.size()) == matrixRows * 2; }

    // A stereo output on the channels `first` and `first + 1` of a mixer of `channels`.
    void setStereoMatrix(int channels, int first)
    {
        matrixRows = channels;
        matrix.assign(size_t(channels) * 2, 0.0f);
        if (first >= 0 && first + 1 < channels) {
            matrix[size_t(first) * 2 + 0] = 1.0f;
            matrix[size_t(first + 1) * 2 + 1] = 1.0f;
        }
    }
};

// One split of a source into one output mixer.
struct AudioSplitter {
    snd::Handle split = 0;
    AudioMixer* mixer = nullptr;
};

} // namespace dj::audio
