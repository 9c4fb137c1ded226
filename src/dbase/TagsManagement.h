#pragma once
// Reading and writing the tags of one audio file through TagLib, each format through its
// own container: ID3v2 (with ID3v1 as fall-back) for MP3, Vorbis comments for Ogg, the
// ID3v2 tag of AAC, WAV and AIFF files, MP4 items and ASF attributes. The media data
// (length, bit rate, sample rate) come from the sound layer's decoder.
//
// No state is kept between files: make one object per file, on the caller's own thread.

#include "app/bus/audiotypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

namespace TagLib {
class ByteVector;
class String;
namespace ID3v2 { class Tag; }
namespace ASF { class Tag; }
namespace MP4 { class Tag; }
namespace Ogg { class XiphComment; }
} // namespace TagLib

namespace dj {
namespace audio {

class TagsManagement {
public:
    // Positions in the supported-extension list, which select the reader and the writer.
    enum Suffix : int { Mp3 = 0, Ogg = 1, Aac = 2, Wav = 3, Aiff = 4, Aif = 5, Aifc = 6, M4a = 7, Wma = 8 };

    // Largest embedded or file cover picture that is decoded, in bytes and in pixels.
    static constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMaxPicturePixels = 6000LL * 6000LL;

    TagsManagement() = default;
    ~TagsManagement() = default;

    // Fills `info` from the file: path, file name, the tag texts, the BPM (0 unless 40 to
    // 300) and, with `readCover`, the first embedded picture; without it the decoder gives
    // length, bit rate and sample rate. True when a tag was found and read; false when the
    // file has no readable tag (the texts then stay as they were).
    bool readTags(QString path, dj::AudioMediaInfo* info, bool readCover);

    // The readers: true when the file opened as that format with a non-empty tag.
    bool getId3v2(QString path, dj::AudioMediaInfo* info);
    bool getId3v1(QString path, dj::AudioMediaInfo* info);
    bool getWAV(QString path, dj::AudioMediaInfo* info);
    bool getAiff(QString path, dj::AudioMediaInfo* info);
    bool getMp4(QString path, dj::AudioMediaInfo* info);
    bool getAsf(QString path, dj::AudioMediaInfo* info);
    bool getOgg(QString path, dj::AudioMediaInfo* info);
    bool getAac(QString path, dj::AudioMediaInfo* info);

    // The nine texts of an ID3v2 tag; false for a null or empty tag.
    bool setTagsId3v2(TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info);
    TagLib::String getStringForFrame(TagLib::ByteVector frameId, TagLib::ID3v2::Tag* tag);
    // The text of the frame, decoded by its declared encoding; null when there is none.
    QString getTagValueinQString(TagLib::ByteVector frameId, TagLib::ID3v2::Tag* tag);
    TagLib::String formatSeconds(int minutes, int seconds);

    // Writes title, artist, BPM, genre, album, comment, composer, album artist, track number
    // and year (indexed by TrackColumn) into the file. The file is rewritten beside itself
    // and renamed over the original, so a failure leaves the old file whole. True when the
    // tag was saved.
    bool writeTags(QString path, QVector<QString> values);
    bool setTags(QString path, int suffixIndex, QVector<QString> values);
    void setId3v2(TagLib::ID3v2::Tag* tag, TagLib::String bpm, TagLib::String albumArtist,
                  TagLib::String composer);
    void setAsf(TagLib::ASF::Tag* tag, TagLib::String bpm, TagLib::String albumArtist, TagLib::String composer);
    void setMp4(TagLib::MP4::Tag* tag, TagLib::String bpm, TagLib::String albumArtist, TagLib::String composer);

    // The position of the path's suffix (lower-cased) in the supported-extension list, -1 when none.
    static int suffixIndex(const QString& path);
    // Decodes picture bytes after checking their size and dimensions; null when they are
    // too large or do not decode.
    static QImage decodePicture(const QByteArray& bytes);
    // The same for a picture file.
    static QImage loadPictureFile(const QString& path);
    // Writes the nine tag texts of `info` into a track's columns, the title falling back to
    // the file's name without its last suffix.
    static void setTagColumns(QVector<QString>& columns, const dj::AudioMediaInfo& info, const QString& path);
    // The leading whole number of a text ("3/12" gives 3); false when it has none.
    static bool leadingNumber(const QString& text, unsigned int& out);

private:
    bool m_readCover = false;
};

} // namespace audio
} // namespace dj
