// Tag writing: the edited columns of a track into its file, on a copy beside the file that
// replaces it once TagLib has saved it.

#include "dbase/TagsManagement.h"

#include "app/nametables.h"
#include "dbase/TagsManagement_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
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

#include <cmath>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace dj {
namespace audio {

using namespace tagsdetail;

namespace {

// Columns in the form the tag writers take. The two flags are needed because 0 in year or track is
// itself a value, the one that clears the field, so it cannot also mean "leave alone".
struct Values {
    TagLib::String title, artist, album, genre, comment, bpm, albumArtist, composer;
    QString bpmText;
    unsigned int year = 0, track = 0;
    bool yearSet = false, trackSet = false;
};

// A number column: empty clears the field (0), a leading number ("3/12") is written, any
// other text leaves the field as it is.
void numberColumn(const QString& text, unsigned int& value, bool& set)
{
    if (text.trimmed().isEmpty()) {
        value = 0;
        set = true;
        return;
    }
    set = TagsManagement::leadingNumber(text, value);
}

Values convert(const QVector<QString>& v)
{
    Values out;
    out.title = toTString(v[dj::dbase::Title]);
    out.artist = toTString(v[dj::dbase::Artist]);
    out.album = toTString(v[dj::dbase::Album]);
    out.genre = toTString(v[dj::dbase::Genre]);
    out.comment = toTString(v[dj::dbase::Comment]);
    out.bpmText = v[dj::dbase::Bpm].trimmed();
    out.bpm = toTString(out.bpmText);
    out.albumArtist = toTString(v[dj::dbase::AlbumArtist]);
    out.composer = toTString(v[dj::dbase::Composer]);
    numberColumn(v[dj::dbase::Year], out.year, out.yearSet);
    numberColumn(v[dj::dbase::Tracknumber], out.track, out.trackSet);
    return out;
}

void setBasic(TagLib::Tag* tag, const Values& v)
{
    tag->setTitle(v.title);
    tag->setArtist(v.artist);
    tag->setAlbum(v.album);
    tag->setGenre(v.genre);
    tag->setComment(v.comment);
    if (v.yearSet)
        tag->setYear(v.year);
    if (v.trackSet)
        tag->setTrack(v.track);
}

void setXiph(TagLib::Ogg::XiphComment* c, const Values& v)
{
    setBasic(c, v);
    const std::pair<const char*, const TagLib::String*> fields[] = {
        {"BPM", &v.bpm}, {"ALBUMARTIST", &v.albumArtist}, {"COMPOSER", &v.composer}};
    for (const auto& [key, value] : fields) {
        // A Vorbis comment can hold a key several times. The true in addField replaces the values
        // present, so a second save does not add a second BPM.
        if (value->isEmpty())
            c->removeFields(key);
        else
            c->addField(key, *value, true);
    }
}

// A read-only descriptor is enough for fsync on Linux; O_DIRECTORY makes the open fail when the
// name is no directory.
bool fsyncPath(const QByteArray& name, bool directory)
{
    const int fd = ::open(name.constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies the file beside itself, lets `edit` save its tag into the copy, and renames the
// copy over the file. The original is never opened for writing.
bool rewriteBeside(const QString& path, const std::function<bool(const QByteArray&)>& edit)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // Resolves symbolic links, so that rename replaces the real file and a link pointing to it
    // stays a link.
    const QString target = info.canonicalFilePath();
    QFile source(target);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // The copy lies in the target's directory because rename works only within one file system,
    // where it swaps the file in one step. Until setAutoRemove(false) below, an early return
    // deletes the copy.
    QTemporaryFile copy(QFileInfo(target).absoluteDir().filePath(QStringLiteral(".kelvra-tags-XXXXXX")));
    if (!copy.open())
        return false;
    QByteArray chunk;
    // read gives an empty array both at the end and on an error, so the error is checked after the
    // loop; otherwise a half-read source would pass as a full copy.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (copy.write(chunk) != chunk.size())
            return false;
    }
    if (source.error() != QFileDevice::NoError || !copy.flush())
        return false;
    // A temporary file starts with access for its owner only, so it gets the source's permissions
    // before it takes its place. A source without write permission thus normally gives a copy that
    // TagLib opens read-only, and the writers return false.
    copy.setPermissions(source.permissions());
    copy.close();
    source.close();
    const QByteArray copyName = QFile::encodeName(copy.fileName());
    // The contents reach the disk before the rename; the other way round, a power loss could leave
    // the track's name on a file whose data was not yet written.
    if (!edit(copyName) || !fsyncPath(copyName, false))
        return false;
    if (::rename(copyName.constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    copy.setAutoRemove(false);
    // Makes the rename itself durable. The result does not count, because the file has already
    // been replaced by now.
    fsyncPath(QFile::encodeName(QFileInfo(target).absolutePath()), true);
    return true;
}

bool writeMpeg(const QByteArray& name, const Values& v, TagsManagement& tags)
{
    // The false skips the audio properties, which a tag writer does not need. The copy is closed
    // on return, before rewriteBeside syncs and renames it.
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid() || file.readOnly())
        return false;
    // The tags the file has are written; a file without any gets none.
    TagLib::ID3v2::Tag* v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
    // ID3v1Tag() may give a pointer even when the file holds no such tag, so hasID3v1Tag()
    // decides.
    TagLib::ID3v1::Tag* v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr;
    if (!v2 && !v1)
        return false;
    if (v2) {
        setBasic(v2, v);
        tags.setId3v2(v2, v.bpm, v.albumArtist, v.composer);
    }
    if (v1)
        setBasic(v1, v);
    return file.save();
}

bool writeWav(const QByteArray& name, const Values& v, TagsManagement& tags)
{
    TagLib::RIFF::WAV::File file(name.constData(), false);
    if (!file.isValid() || file.readOnly())
        return false;
    // Unlike writeMpeg, this does not ask whether the file has a tag yet: TagLib hands out one to
    // fill either way, so an untagged WAV gains an ID3v2 tag.
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    if (!tag)
        return false;
    setBasic(tag, v);
    tags.setId3v2(tag, v.bpm, v.albumArtist, v.composer);
    return file.save();
}

bool writeAiff(const QByteArray& name, const Values& v, TagsManagement& tags)
{
    TagLib::RIFF::AIFF::File file(name.constData(), false);
    if (!file.isValid() || file.readOnly())
        return false;
    TagLib::ID3v2::Tag* tag = file.tag();
    if (!tag)
        return false;
    setBasic(tag, v);
    tags.setId3v2(tag, v.bpm, v.albumArtist, v.composer);
    return file.save();
}

bool writeAac(const QByteArray& name, const Values& v, TagsManagement& tags)
{
    RawId3v2File file(name.constData());
    if (!file.isOpen() || file.readOnly())
        return false;
    const qint64 old = file.leadingTagSize();
    // With -1 the length to replace is unknown, so nothing is written; 0 goes on to a new tag.
    if (old < 0)
        return false;
    std::unique_ptr<TagLib::ID3v2::Tag> tag(old > 0 ? new TagLib::ID3v2::Tag(&file, 0) : new TagLib::ID3v2::Tag());
    setBasic(tag.get(), v);
    tags.setId3v2(tag.get(), v.bpm, v.albumArtist, v.composer);
    // An existing ID3v2.3 tag is rendered as 2.3 again; a new tag, or one of another version,
    // becomes 2.4.
    const TagLib::ID3v2::Version version =
        old > 0 && tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    // Puts the rendered tag in place of the first old bytes: at 2048 those bytes go and the audio
    // follows the new tag, at 0 the tag is put in front. insert writes to the file at once, so no
    // save follows.
    file.insert(tag->render(version), 0, (unsigned long)old);
    return file.isValid();
}

// The contents decide between the three formats, tried in the order Vorbis, Opus, FLAC. The first
// that accepts the file settles the result, even when its save fails. The inner blocks close one
// TagLib file before the next opens the same copy.
bool writeOgg(const QByteArray& name, const Values& v)
{
    {
        TagLib::Ogg::Vorbis::File file(name.constData(), false);
        if (file.isValid()) {
            if (file.readOnly() || !file.tag())
                return false;
            setXiph(file.tag(), v);
            return file.save();
        }
    }
    {
        TagLib::Ogg::Opus::File file(name.constData(), false);
        if (file.isValid()) {
            if (file.readOnly() || !file.tag())
                return false;
            setXiph(file.tag(), v);
            return file.save();
        }
    }
    TagLib::Ogg::FLAC::File file(name.constData(), false);
    if (!file.isValid() || file.readOnly() || !file.tag())
        return false;
    setXiph(file.tag(), v);
    return file.save();
}

bool writeMp4(const QByteArray& name, const Values& v, TagsManagement& tags)
{
    TagLib::MP4::File file(name.constData(), false);
    if (!file.isValid() || file.readOnly() || !file.tag())
        return false;
    setBasic(file.tag(), v);
    tags.setMp4(file.tag(), v.bpm, v.albumArtist, v.composer);
    return file.save();
}

bool writeAsf(const QByteArray& name, const Values& v, TagsManagement& tags)
{
    TagLib::ASF::File file(name.constData(), false);
    if (!file.isValid() || file.readOnly() || !file.tag())
        return false;
    setBasic(file.tag(), v);
    tags.setAsf(file.tag(), v.bpm, v.albumArtist, v.composer);
    return file.save();
}

} // namespace

bool TagsManagement::writeTags(QString path, QVector<QString> values)
{
    const int index = suffixIndex(path);
    if (index < 0)
        return false;
    return setTags(path, index, values);
}

bool TagsManagement::setTags(QString path, int suffix, QVector<QString> values)
{
    // A list too short to hold the Year column is refused before convert indexes into it.
    if (values.size() <= dj::dbase::Year)
        return false;
    const Values v = convert(values);
    // The lambdas refer to v and to this object without copying them; that holds because
    // rewriteBeside runs edit before setTags returns.
    std::function<bool(const QByteArray&)> edit;
    switch (suffix) {
    case Mp3:
        edit = [&](const QByteArray& name) { return writeMpeg(name, v, *this); };
        break;
    case Ogg:
        edit = [&](const QByteArray& name) { return writeOgg(name, v); };
        break;
    case Aac:
        edit = [&](const QByteArray& name) { return writeAac(name, v, *this); };
        break;
    case Wav:
        edit = [&](const QByteArray& name) { return writeWav(name, v, *this); };
        break;
    case Aiff:
    case Aif:
    case Aifc:
        edit = [&](const QByteArray& name) { return writeAiff(name, v, *this); };
        break;
    case M4a:
        edit = [&](const QByteArray& name) { return writeMp4(name, v, *this); };
        break;
    case Wma:
        edit = [&](const QByteArray& name) { return writeAsf(name, v, *this); };
        break;
    default:
        return false;
    }
    return rewriteBeside(path, edit);
}

void TagsManagement::setId3v2(TagLib::ID3v2::Tag* tag, TagLib::String bpm, TagLib::String albumArtist,
                              TagLib::String composer)
{
    if (!tag)
        return;
    const std::pair<const char*, const TagLib::String*> frames[] = {
        {"TBPM", &bpm}, {"TPE2", &albumArtist}, {"TCOM", &composer}};
    for (const auto& [id, value] : frames) {
        // For an empty value the removal is the whole job; otherwise it keeps addFrame from
        // leaving two frames with the same id in the tag.
        tag->removeFrames(id);
        if (value->isEmpty())
            continue;
        // Declared Latin-1; TagLib writes a text outside Latin-1 in Unicode.
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
        frame->setText(*value);
        // The tag takes ownership of the frame, so it is not deleted here.
        tag->addFrame(frame);
    }
}

void TagsManagement::setAsf(TagLib::ASF::Tag* tag, TagLib::String bpm, TagLib::String albumArtist,
                            TagLib::String composer)
{
    if (!tag)
        return;
    tag->setAttribute("WM/BeatsPerMinute", bpm);
    tag->setAttribute("WM/AlbumArtist", albumArtist);
    tag->setAttribute("WM/Composer", composer);
}

void TagsManagement::setMp4(TagLib::MP4::Tag* tag, TagLib::String bpm, TagLib::String albumArtist,
                            TagLib::String composer)
{
    if (!tag)
        return;
    // "tmpo" holds a whole number: an empty BPM removes it, a fraction is rounded, a text
    // that is not a number gives 0. The item is a signed 16-bit number: a tempo it cannot
    // hold leaves it as it was (written, 40000 would read back as -25536 and 70000 as 4464).
    const QString text = toQString(bpm).trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (text.isEmpty())
        tag->removeItem("tmpo");
    else if (!ok || std::isnan(value)) // "nan" reads as a number, but names none
        tag->setItem("tmpo", TagLib::MP4::Item(0));
    else if (value > -32768.5 && value < 32767.5)
        tag->setItem("tmpo", TagLib::MP4::Item(int(std::lround(value))));
    tag->setItem("aART", TagLib::StringList(albumArtist));
    tag->setItem("\251wrt", TagLib::StringList(composer));
}

} // namespace audio
} // namespace dj
