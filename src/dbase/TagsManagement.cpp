// Tag reading.

#include "dbase/TagsManagement.h"

#include "app/FileUtils.h"

#include "app/formats.h"
#include "app/nametables.h"
#include "dbase/TagsManagement_p.h"
#include "sound/decode/decoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cstdio>
#include <memory>

namespace dj {
namespace audio {

using namespace tagsdetail;

namespace tagsdetail {

QString toQString(const TagLib::String& s)
{
    if (s.isEmpty())
        return QString(QLatin1String(""));
    // The size goes along with the data, so the conversion covers the whole string rather than
    // stopping at a terminator.
    const std::string utf8 = s.to8Bit(true);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The reverse of toQString. The encoding has to be named, because TagLib takes a plain char
// pointer as Latin-1 by default, which would split each non-ASCII letter into several characters.
TagLib::String toTString(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return TagLib::String(utf8.constData(), TagLib::String::UTF8);
}

QByteArray fileName(const QString& path)
{
    return QFile::encodeName(path);
}

// TagLib::File is abstract, so this subclass stubs tag(), audioProperties() and save() and serves
// only as a byte source. getAac builds the ID3v2 tag on top of it itself.
RawId3v2File::RawId3v2File(TagLib::FileName name) : TagLib::File(name) {}

TagLib::Tag* RawId3v2File::tag() const { return nullptr; }

TagLib::AudioProperties* RawId3v2File::audioProperties() const { return nullptr; }

bool RawId3v2File::save() { return false; }

// Gives three kinds of answer: -1 when the file is not open or the tag claims to reach past the
// end of the file, 0 when no ID3v2 header stands at the start, otherwise the size of the whole
// tag. getAac goes on only for a positive result.
qint64 RawId3v2File::leadingTagSize()
{
    if (!isOpen())
        return -1;
    seek(0);
    const TagLib::ByteVector head = readBlock(TagLib::ID3v2::Header::size());
    if (head.size() < TagLib::ID3v2::Header::size() || !head.startsWith(TagLib::ID3v2::Header::fileIdentifier()))
        return 0;
    TagLib::ID3v2::Header header(head);
    // The complete size counts the 10-byte header, and a footer if present, on top of the size
    // stored in the header: a stored 2038 without a footer gives 2048.
    const qint64 size = qint64(header.completeTagSize());
    return size <= qint64(length()) ? size : -1;
}

} // namespace tagsdetail

namespace {

// Uses the fields that all TagLib tag classes share. Composer, album artist and BPM are not among
// them, so the callers whose format has these read them separately.
void fillTexts(const TagLib::Tag* tag, dj::AudioMediaInfo* info)
{
    info->title = toQString(tag->title());
    info->artist = toQString(tag->artist());
    info->album = toQString(tag->album());
    info->genre = toQString(tag->genre());
    // TagLib reports a missing year as 0, so the text becomes "0" and not an empty one; the track
    // number below behaves the same way.
    info->year = QString::number(tag->year());
    info->comment = toQString(tag->comment());
    info->trackNumber = QString::number(tag->track());
}

float parseBpm(const TagLib::String& text)
{
    bool ok = false;
    const float v = toQString(text).trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

// Takes the first TBPM frame. Without one, info->bpm keeps the value it had.
void id3v2Bpm(TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info)
{
    const TagLib::ID3v2::FrameList bpm = tag->frameList("TBPM");
    if (!bpm.isEmpty())
        info->bpm = parseBpm(bpm.front()->toString());
}

void id3v2Picture(TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info)
{
    const TagLib::ID3v2::FrameList pics = tag->frameList("APIC");
    if (pics.isEmpty())
        return;
    // The list holds base-class frame pointers, so the cast both reaches picture() and skips a
    // frame that TagLib did not build as an attached picture. The first picture is taken whatever
    // its declared picture type.
    if (auto* p = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(pics.front())) {
        const TagLib::ByteVector data = p->picture();
        info->cover = TagsManagement::decodePicture(QByteArray(data.data(), int(data.size())));
    }
}

// Tags may hold several values for one field; "Ann" and "Bob" become "Ann, Bob".
QString joined(const TagLib::StringList& list)
{
    QStringList parts;
    for (const TagLib::String& s : list)
        parts << toQString(s);
    return parts.join(QStringLiteral(", "));
}

// Tries the keys in order of preference, and the first one with values wins; values under
// different keys are not merged. Keys must be given in upper case, since TagLib stores the field
// names that way and the map lookup is case-sensitive.
QString xiphField(const TagLib::Ogg::XiphComment* c, std::initializer_list<const char*> keys)
{
    const TagLib::Ogg::FieldListMap& fields = c->fieldListMap();
    for (const char* key : keys) {
        const auto it = fields.find(key);
        if (it != fields.end() && !it->second.isEmpty())
            return joined(it->second);
    }
    return QString(QLatin1String(""));
}

// Shared by the three Ogg variants in getOgg, which all carry the same comment type. Unlike
// id3v2Bpm, it overwrites the BPM with 0 when the field is missing or not a number.
bool readXiph(TagLib::Ogg::XiphComment* c, dj::AudioMediaInfo* info, bool picture)
{
    if (!c || c->isEmpty())
        return false;
    fillTexts(c, info);
    info->composer = xiphField(c, {"COMPOSER"});
    info->albumArtist = xiphField(c, {"ALBUMARTIST", "ALBUM ARTIST"});
    const QString bpm = xiphField(c, {"BPM", "TEMPO"});
    bool ok = false;
    const float v = bpm.trimmed().toFloat(&ok);
    info->bpm = ok ? v : 0.0f;
    if (picture) {
        const TagLib::List<TagLib::FLAC::Picture*> pictures = c->pictureList();
        if (!pictures.isEmpty()) {
            const TagLib::ByteVector data = pictures.front()->data();
            info->cover = TagsManagement::decodePicture(QByteArray(data.data(), int(data.size())));
        }
    }
    return true;
}

// The media data from the sound layer: length, bit rate (file size over length) and rate.
void readMediaData(const QString& path, dj::AudioMediaInfo* info)
{
    snd::Error error = snd::Error::Ok;
    const std::unique_ptr<snd::FileDecoder> decoder =
        snd::FileDecoder::open(path.toStdString(), snd::FileDecoder::Options{true}, &error);
    // When no decoder opens the file, length, sample rate and bit rate keep their earlier values,
    // and the result of readTags is not affected.
    if (!decoder)
        return;
    const double seconds = decoder->lengthSeconds();
    info->length = seconds;
    info->sampleRate = float(decoder->sampleRate());
    const double bytes = double(decoder->fileSize());
    // Gives kilobits per second, rounded: bytes * 8 / 1000 / seconds equals bytes / (seconds *
    // 125). 4,810,000 bytes over 120 s give 4,810,000 / 15,000 = 320.67, stored as 321. A zero
    // length or a negative size gives 0, which also avoids the division by zero.
    info->bitrate = seconds > 0 && bytes >= 0 ? double(int(bytes / (seconds * 125.0) + 0.5)) : 0.0;
}

} // namespace

int TagsManagement::suffixIndex(const QString& path)
{
    // Searching the bare file name keeps a dot in a directory name from being taken for the start
    // of a suffix.
    const QString name = QFileInfo(path).fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot < 0)
        return -1;
    // The result is compared with the Suffix values in readTags, so the order of the extension
    // list and that enum must stay in step.
    return int(dj::dbase::getTrackStringList().indexOf(name.mid(dot + 1).toLower()));
}

// The columns are written by index, so the vector must already be large enough for every
// TrackColumn used here.
void TagsManagement::setTagColumns(QVector<QString>& c, const dj::AudioMediaInfo& info, const QString& path)
{
    using namespace dj::dbase;
    // completeBaseName drops only the last suffix: "Intro.v2.mp3" gives the title "Intro.v2".
    c[Title] = info.title.isEmpty() ? QFileInfo(path).completeBaseName() : info.title;
    c[Artist] = info.artist;
    c[Album] = info.album;
    c[Genre] = info.genre;
    c[Year] = info.year;
    c[Comment] = info.comment;
    c[Tracknumber] = info.trackNumber;
    c[Composer] = info.composer;
    c[AlbumArtist] = info.albumArtist;
}

bool TagsManagement::leadingNumber(const QString& text, unsigned int& out)
{
    const QString t = text.trimmed();
    qsizetype n = 0;
    // Nine digits at most, so the largest value, 999,999,999, fits an unsigned int; longer numbers
    // are cut to their first nine digits. The test for codes below 128 is needed because isDigit
    // also accepts the digits of other scripts.
    while (n < t.size() && n < 9 && t.at(n).isDigit() && t.at(n).unicode() < 128)
        ++n;
    // `out` is left unchanged when the text does not start with a digit.
    if (n == 0)
        return false;
    out = t.left(n).toUInt();
    return true;
}

QImage TagsManagement::decodePicture(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes)
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader takes the dimensions from the picture's header, so an oversized picture is
    // refused before memory for its pixels is allocated. A format that cannot report its size up
    // front is refused too. The product is computed in 64 bits, because two large int dimensions
    // could overflow: 6000 x 6000 still passes, 6001 x 6000 does not.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

QImage TagsManagement::loadPictureFile(const QString& path)
{
    // A cover path comes from a record (an imported database among them): a device or a
    // FIFO named there is never read.
    QByteArray bytes;
    // The byte limit is handed to the read itself, and decodePicture then applies the same checks
    // as for embedded pictures.
    if (!FileUtils::readRegularFile(path, kMaxPictureBytes, &bytes))
        return QImage();
    return decodePicture(bytes);
}

bool TagsManagement::readTags(QString path, dj::AudioMediaInfo* info, bool readCover)
{
    if (!info)
        return false;
    // The format readers look at this member instead of taking a parameter, so it must be set
    // before the switch. A reader called directly uses the value left by the last readTags, or
    // false on a new object.
    m_readCover = readCover;
    // Path and file name are filled in before the file is examined, so they are set even when the
    // call returns false.
    info->path = path;
    info->fileName = QFileInfo(path).fileName();
    // TagLib reads a device such as /dev/zero for ever and blocks on a FIFO: only a
    // regular file is handed to it (and to the decoder).
    if (!FileUtils::isRegularFile(path))
        return false;
    bool found = false;
    switch (suffixIndex(path)) {
    case Ogg:
        found = getOgg(path, info);
        break;
    case Aac:
        found = getAac(path, info);
        break;
    case Wav:
        found = getWAV(path, info);
        break;
    case Aiff:
    case Aif:
    case Aifc:
        found = getAiff(path, info);
        break;
    case M4a:
        found = getMp4(path, info);
        break;
    case Wma:
        found = getAsf(path, info);
        break;
    default:
        // Handles MP3 as well as suffixes without a case of their own, including -1 for none.
        // ID3v1 is read only when getId3v2 fails; the two tags are never combined.
        found = getId3v2(path, info) || getId3v1(path, info);
        break;
    }
    // Runs whether or not a tag was found, so an untagged file still gets its length and bit rate.
    // A cover request skips it and spares opening the decoder.
    if (!readCover)
        readMediaData(path, info);
    // A "nan" tempo text counts as none: it would reach the decks' tempo arithmetic.
    if (info->bpm < 40.0f || info->bpm > 300.0f || !(info->bpm == info->bpm))
        info->bpm = 0.0f;
    return found;
}

bool TagsManagement::setTagsId3v2(TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info)
{
    if (!tag || tag->isEmpty())
        return false;
    info->title = getTagValueinQString("TIT2", tag);
    info->artist = getTagValueinQString("TPE1", tag);
    info->album = getTagValueinQString("TALB", tag);
    info->genre = getTagValueinQString("TCON", tag);
    info->year = QString::number(tag->year());
    info->comment = getTagValueinQString("COMM", tag);
    info->trackNumber = QString::number(tag->track());
    info->composer = getTagValueinQString("TCOM", tag);
    info->albumArtist = getTagValueinQString("TPE2", tag);
    return true;
}

// Goes through TagLib's accessors where they do more than return the frame's text: genre() turns a
// numeric reference such as "(17)" into "Rock", and comment() prefers a COMM frame without a
// description. Ids not listed here give an empty string.
TagLib::String TagsManagement::getStringForFrame(TagLib::ByteVector id, TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return TagLib::String();
    if (id == "TIT2")
        return tag->title();
    if (id == "TPE1")
        return tag->artist();
    if (id == "TALB")
        return tag->album();
    if (id == "TCON")
        return tag->genre();
    if (id == "COMM")
        return tag->comment();
    if (id == "TCOM" || id == "TPE2") {
        const TagLib::ID3v2::FrameList frames = tag->frameList(id);
        return frames.isEmpty() ? TagLib::String() : frames.front()->toString();
    }
    return TagLib::String();
}

QString TagsManagement::getTagValueinQString(TagLib::ByteVector id, TagLib::ID3v2::Tag* tag)
{
    // TagLib decodes each frame by its declared encoding (Latin-1, UTF-8, UTF-16 with or
    // without byte-order mark); the text only changes form here.
    if (!tag || tag->frameList(id).isEmpty())
        return QString();
    return toQString(getStringForFrame(id, tag));
}

TagLib::String TagsManagement::formatSeconds(int minutes, int seconds)
{
    char text[16];
    // The remainders keep each number to two digits, so the text fits the buffer: 4 and 7 give
    // "04:07". Seconds are not carried over into minutes.
    std::snprintf(text, sizeof text, "%02i:%02i", minutes % 100, seconds % 100);
    return TagLib::String(text);
}

bool TagsManagement::getId3v2(QString path, dj::AudioMediaInfo* info)
{
    // The false argument tells TagLib not to parse the audio properties, which readMediaData
    // supplies; the other readers do the same.
    TagLib::MPEG::File file(fileName(path).constData(), false);
    if (!file.isValid())
        return false;
    // Here false means that no empty tag is created when the file has none, hence the null check.
    // The tag belongs to `file` and dies with it, so everything needed is copied into `info`
    // before returning.
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
    if (!tag || tag->isEmpty())
        return false;
    setTagsId3v2(tag, info);
    id3v2Bpm(tag, info);
    if (m_readCover)
        id3v2Picture(tag, info);
    return true;
}

bool TagsManagement::getId3v1(QString path, dj::AudioMediaInfo* info)
{
    TagLib::MPEG::File file(fileName(path).constData(), false);
    if (!file.isValid())
        return false;
    TagLib::ID3v1::Tag* tag = file.ID3v1Tag(false);
    if (!tag || tag->isEmpty())
        return false;
    fillTexts(tag, info);
    return true;
}

bool TagsManagement::getWAV(QString path, dj::AudioMediaInfo* info)
{
    TagLib::RIFF::WAV::File file(fileName(path).constData(), false);
    if (!file.isValid())
        return false;
    // ID3v2Tag() hands out a tag object even when the file contains none, so hasID3v2Tag() is
    // asked first.
    TagLib::ID3v2::Tag* tag = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
    if (!tag || tag->isEmpty())
        return false;
    // For WAV the two modes are exclusive: a cover request fills only the picture and leaves texts
    // and BPM as they were, while the other readers fill the texts in both modes.
    if (m_readCover) {
        id3v2Picture(tag, info);
    } else {
        setTagsId3v2(tag, info);
        id3v2Bpm(tag, info);
    }
    return true;
}

bool TagsManagement::getAiff(QString path, dj::AudioMediaInfo* info)
{
    TagLib::RIFF::AIFF::File file(fileName(path).constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return false;
    TagLib::ID3v2::Tag* tag = file.tag();
    // setTagsId3v2 also does the check for a null or empty tag.
    if (!setTagsId3v2(tag, info))
        return false;
    id3v2Bpm(tag, info);
    if (m_readCover)
        id3v2Picture(tag, info);
    return true;
}

bool TagsManagement::getAac(QString path, dj::AudioMediaInfo* info)
{
    RawId3v2File file(fileName(path).constData());
    // Checked before the tag is parsed, so a header that claims more bytes than the file holds is
    // turned away here.
    if (file.leadingTagSize() <= 0)
        return false;
    // Parses the tag at offset 0 through `file`, which must outlive it; the order of declaration
    // ensures that.
    TagLib::ID3v2::Tag tag(&file, 0);
    if (!setTagsId3v2(&tag, info))
        return false;
    id3v2Bpm(&tag, info);
    if (m_readCover)
        id3v2Picture(&tag, info);
    return true;
}

bool TagsManagement::getMp4(QString path, dj::AudioMediaInfo* info)
{
    TagLib::MP4::File file(fileName(path).constData(), false);
    if (!file.isValid())
        return false;
    TagLib::MP4::Tag* tag = file.tag();
    if (!tag || tag->isEmpty())
        return false;
    fillTexts(tag, info);
    if (tag->contains("\251wrt"))
        info->composer = joined(tag->item("\251wrt").toStringList());
    if (tag->contains("aART"))
        info->albumArtist = joined(tag->item("aART").toStringList());
    if (tag->contains("tmpo"))
        info->bpm = float(tag->item("tmpo").toInt());
    if (m_readCover && tag->contains("covr")) {
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        if (!covers.isEmpty()) {
            const TagLib::ByteVector data = covers.front().data();
            info->cover = decodePicture(QByteArray(data.data(), int(data.size())));
        }
    }
    return true;
}

bool TagsManagement::getAsf(QString path, dj::AudioMediaInfo* info)
{
    TagLib::ASF::File file(fileName(path).constData(), false);
    if (!file.isValid())
        return false;
    TagLib::ASF::Tag* tag = file.tag();
    if (!tag || tag->isEmpty())
        return false;
    fillTexts(tag, info);
    // Copies the first value of an attribute into `out` and returns true; otherwise `out` keeps
    // its content. That is why `a` can be reused below, but may be read only after a successful
    // call.
    auto first = [tag](const char* name, TagLib::ASF::Attribute& out) {
        if (!tag->contains(name))
            return false;
        const TagLib::ASF::AttributeList list = tag->attribute(name);
        if (list.isEmpty())
            return false;
        out = list.front();
        return true;
    };
    TagLib::ASF::Attribute a;
    if (first("WM/Composer", a))
        info->composer = toQString(a.toString());
    if (first("WM/AlbumArtist", a))
        info->albumArtist = toQString(a.toString());
    if (first("WM/BeatsPerMinute", a))
        info->bpm = parseBpm(a.toString());
    if (m_readCover && first("WM/Picture", a)) {
        const TagLib::ASF::Picture picture = a.toPicture();
        // toPicture() gives an invalid picture when the attribute's data cannot be parsed as one.
        if (picture.isValid()) {
            const TagLib::ByteVector data = picture.picture();
            info->cover = decodePicture(QByteArray(data.data(), int(data.size())));
        }
    }
    return true;
}

// The suffix does not tell which codec the Ogg container holds, so Vorbis, Opus and FLAC are tried
// in turn. The first type that opens as valid decides the result, even when its comment is empty.
// The inner blocks close each file before the next attempt opens it.
bool TagsManagement::getOgg(QString path, dj::AudioMediaInfo* info)
{
    const QByteArray name = fileName(path);
    {
        TagLib::Ogg::Vorbis::File file(name.constData(), false);
        if (file.isValid())
            return readXiph(file.tag(), info, m_readCover);
    }
    {
        TagLib::Ogg::Opus::File file(name.constData(), false);
        if (file.isValid())
            return readXiph(file.tag(), info, m_readCover);
    }
    TagLib::Ogg::FLAC::File file(name.constData(), false);
    if (file.isValid())
        return readXiph(file.tag(), info, m_readCover);
    return false;
}

} // namespace audio
} // namespace dj
