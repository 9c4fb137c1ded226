/*
 * Implements copying, comparison and registration for the track value types. A namespace-scope
 * initialiser calls the registration function while static objects are being set up, and a later
 * explicit call merely repeats it. Copy construction duplicates a whole record, whereas the two
 * hand-written assignments leave certain members of the target untouched, so replacing one by the
 * other changes behaviour. The track assignment builds on the tempo one.
 */
#include "app/bus/audiotypes.h"


namespace dj {

namespace {
// The values travel in queued signals and variants from the first connection on.
const bool g_typesRegistered = (registerAudioValueTypes(), true);
} // namespace

AUDIOBPMResults& AUDIOBPMResults::operator=(const AUDIOBPMResults& other)
{
    bpm = other.bpm;
    bpmOffset = other.bpmOffset;
    beats = other.beats;
    timeSignature = other.timeSignature;
    downbeatIndex = other.downbeatIndex;
    path = other.path;
    return *this;
}

bool AudioMediaInfo::operator==(const AudioMediaInfo& other) const
{
    // QImage compares pixel content, so with the cover last the short circuit reaches that costly
    // test only when all the other fields match.
    return path == other.path && fileName == other.fileName && artist == other.artist
        && title == other.title && album == other.album && genre == other.genre
        && year == other.year && trackNumber == other.trackNumber && composer == other.composer
        && albumArtist == other.albumArtist && bpm == other.bpm && length == other.length
        && bitrate == other.bitrate && sampleRate == other.sampleRate && cover == other.cover;
}

AUDIOTrackInfo& AUDIOTrackInfo::operator=(const AUDIOTrackInfo& other)
{
    if (this == &other)
        return *this;
    AudioMediaInfo::operator=(other);
    // Goes through the tempo record's own assignment, which is what preserves the target's flag
    // here.
    bpmResults = other.bpmResults;
    beats = other.beats;
    timeSignature = other.timeSignature;
    // Copied member by member because assigning keyResults whole would also overwrite its path and
    // flag.
    keyResults.key = other.keyResults.key;
    keyResults.score = other.keyResults.score;
    keyResults.tuning = other.keyResults.tuning;
    bpmOffset = other.bpmOffset;
    analyzed = other.analyzed;
    maxValGain = other.maxValGain;
    return *this;
}

void registerAudioValueTypes()
{
    qRegisterMetaType<AudioCue>("dj::AudioCue");
    qRegisterMetaType<AUDIOLoop>("dj::AUDIOLoop");
    qRegisterMetaType<AUDIOLength>("dj::AUDIOLength");
    qRegisterMetaType<AUDIOKeyResults>("dj::AUDIOKeyResults");
    qRegisterMetaType<BeatInfo>("dj::BeatInfo");
    qRegisterMetaType<AUDIOBPMResults>("dj::AUDIOBPMResults");
    qRegisterMetaType<AudioMediaInfo>("dj::AudioMediaInfo");
    qRegisterMetaType<AUDIOTrackInfo>("dj::AUDIOTrackInfo");
    qRegisterMetaType<AUDIOEffect>("dj::AUDIOEffect");
    qRegisterMetaType<AUDIOEffects>("dj::AUDIOEffects");
    qRegisterMetaType<AUDIOEffectBankActivationStatus>("dj::AUDIOEffectBankActivationStatus");
}

} // namespace dj
