#pragma once
// The timing boxes of one track of an MP4 file, read by our own box walker: FFmpeg ends a
// track where its edit list ends, and an edit's duration is counted in the movie's time
// scale (often milliseconds), so the end it gives can be off by a fraction of a
// millisecond. The sample table (stts) and the edit's start (the encoder's delay) are
// exact and give the source's length.

#include <cstdint>
#include <optional>
#include <string>

namespace snd {

struct Mp4Timing {
    int64_t movieTimescale = 0;
    int64_t mediaTimescale = 0;
    int64_t mediaDuration = 0;  // sum of the sample durations, media time scale
    int edits = 0;              // entries of the edit list
    int64_t editMediaTime = -1; // where the first edit starts in the media (-1: an empty edit)
    int64_t editDuration = 0;   // its duration, movie time scale
};

// The timing of the track whose header (tkhd) carries `trackId`. Nothing when the file is
// not an MP4 with such a track, or its boxes contradict their sizes.
std::optional<Mp4Timing> readMp4Timing(const std::string& utf8Path, int trackId);

// The frames of a track at `rate` whose edit list trims it by `lead` frames at the start:
// the sample table's length less the lead, where the edit's duration agrees with it to
// within one tick of the movie's time scale; the edit's duration where it ends the track
// earlier than that. -1 when the timing has no single edit or cannot be used.
int64_t mp4ExactLength(const Mp4Timing& t, int rate, int64_t* lead);

} // namespace snd
