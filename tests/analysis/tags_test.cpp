// Reading and writing tags per format and text encoding, the BPM range, cover pictures,
// the media data, and broken or hostile files. Runs under LANG=C.UTF-8 and LANG=C too.

#include "analysis_support.h"

#include "app/nametables.h"
#include "dbase/TagsManagement.h"
#include "dbase/wav_tempo.h"
#include "testkit/testkit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <sys/stat.h>

#include <cstring>

using namespace at;
using dj::audio::TagsManagement;

namespace {

// The text is spelled as UTF-8 bytes so that it does not depend on the compiler's source encoding.
// A hex escape runs on while hex digits follow, so the space after \xa9 is what ends it here. This
// text fits a Latin-1 frame, while kWide needs a Unicode encoding.
const QString kCafe = QString::fromUtf8("Caf\xc3\xa9 Noir");                 // Latin-1 "é"
const QString kWide = QString::fromUtf8("\xe6\x9d\xb1\xe4\xba\xac Nights");  // outside Latin-1

// The UTF8 argument is needed because TagLib otherwise takes a char pointer as Latin-1, which
// would turn the two bytes of "é" into two characters.
TagLib::String T(const QString& s)
{
    return TagLib::String(s.toUtf8().constData(), TagLib::String::UTF8);
}

// Callers take constData() of the returned temporary, so the pointer is valid just within the
// expression that opens the file.
QByteArray name(const QString& p)
{
    return QFile::encodeName(p);
}

// The loop lasts two seconds, which is what the length checks of 2.0 below rely on. Callers take
// an empty path to mean that the encoding failed.
QString audio(Files& f, Encoder e, const QString& base)
{
    return f.make(drumLoop(120, 2.0).audio, e, base);
}

// A new TagsManagement is made for each call, so no state is carried from one read to the next.
// With cover set, the picture is asked for; found may be left null by callers who do not need the
// result.
dj::AudioMediaInfo read(const QString& path, bool cover = false, bool* found = nullptr)
{
    dj::AudioMediaInfo info;
    const bool r = TagsManagement().readTags(path, &info, cover);
    if (found)
        *found = r;
    return info;
}

// Gives the encoded bytes of a one-colour image. PNG keeps the colour exactly but JPEG may shift
// it a little, so the tests compare a channel with a threshold of 200 instead of 255.
QByteArray picture(QRgb colour, const char* format = "PNG", QSize size = QSize(24, 16))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Copies a file through ffmpeg, without re-encoding, with the given metadata.
bool ffmpegTag(const QString& in, const QString& out, const QStringList& metadata, const QStringList& extra = {})
{
    // Here -y lets ffmpeg replace an existing output without asking, and -c copy passes the audio
    // through, so a difference after reading comes from the tags.
    QStringList args = {"-hide_banner", "-loglevel", "error", "-y", "-i", in, "-c", "copy"};
    for (const QString& m : metadata)
        args << "-metadata" << m;
    // ffmpeg applies options to the file named after them, so the extra ones must stand before the
    // output path.
    args << extra << out;
    return kt::runTool("ffmpeg", args) == 0;
}

// ----- ID3v2 text encodings ----------------------------------------------------------------

struct Id3Case {
    const char* what;
    // Chooses the tag version on saving: 3 gives ID3v2.3 and any other value gives ID3v2.4.
    int version;
    // Set on the frames themselves, so it has to suit the version: UTF-8 and UTF-16BE belong to
    // 2.4, while 2.3 knows Latin-1 and UTF-16 with a byte order mark.
    TagLib::String::Type encoding;
    QString title;
};

TEST(Tags, Id3v2TextInEveryEncoding)
{
    Files f;
    const QString base = audio(f, Encoder::Mp3Lame, "base");
    ASSERT_FALSE(base.isEmpty());
    const Id3Case cases[] = {
        {"2.3 UTF-16 with BOM", 3, TagLib::String::UTF16, kWide},
        {"2.4 UTF-16 big-endian", 4, TagLib::String::UTF16BE, kWide},
        {"2.4 UTF-8", 4, TagLib::String::UTF8, kWide},
        {"2.4 UTF-8 within Latin-1", 4, TagLib::String::UTF8, kCafe},
        {"2.4 Latin-1", 4, TagLib::String::Latin1, kCafe},
        {"2.3 Latin-1", 3, TagLib::String::Latin1, kCafe},
    };
    int n = 0;
    for (const Id3Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the base, so no frame of an earlier encoding is
        // left in the file.
        const QString path = f.path(QString("enc%1.mp3").arg(n++));
        ASSERT_TRUE(QFile::copy(base, path));
        {
            // The inner block closes TagLib's file before the reader opens the same path.
            TagLib::MPEG::File file(name(path).constData());
            TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
            for (const char* id : {"TIT2", "TPE1", "TCOM", "TPE2", "TBPM"}) {
                // addFrame hands the frame to the tag, which deletes it, so it must not be deleted
                // here.
                auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, c.encoding);
                // The frame id is added to the text so that swapped fields are noticed: the artist
                // must read "... TPE1" and not "... TPE2".
                frame->setText(std::string(id) == "TBPM" ? TagLib::String("128.5") : T(c.title + " " + id));
                tag->addFrame(frame);
            }
            tag->setYear(1999);
            tag->setTrack(7);
            // StripOthers removes an ID3v1 tag, so the texts read back can come from nowhere but
            // the ID3v2 frames just written.
            ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                                  c.version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4));
        }
        bool found = false;
        const dj::AudioMediaInfo info = read(path, false, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(info.title, c.title + " TIT2");
        EXPECT_EQ(info.artist, c.title + " TPE1");
        EXPECT_EQ(info.composer, c.title + " TCOM");
        EXPECT_EQ(info.albumArtist, c.title + " TPE2");
        // 128.5 has an exact float value, so plain equality works here.
        EXPECT_EQ(info.bpm, 128.5f);
        EXPECT_EQ(info.year, "1999");
        EXPECT_EQ(info.trackNumber, "7");
        EXPECT_EQ(info.fileName, QFileInfo(path).fileName());
        EXPECT_NEAR(info.length, 2.0, 0.05);
        EXPECT_EQ(info.sampleRate, 44100.f);
        EXPECT_NEAR(info.bitrate, 192, 40);
    }
}

TEST(Tags, Id3v1AloneAndBehindId3v2)
{
    Files f;
    const QString base = audio(f, Encoder::Mp3Shine, "v1");
    ASSERT_FALSE(base.isEmpty());
    {
        TagLib::MPEG::File file(name(base).constData());
        TagLib::ID3v1::Tag* v1 = file.ID3v1Tag(true);
        v1->setTitle(T(kCafe));
        v1->setArtist("Old Artist");
        v1->setYear(1987);
        // Saving ID3v1 alone and stripping the rest also removes a tag the encoder may have
        // written, which could otherwise supply a title of its own.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers));
    }
    dj::AudioMediaInfo info = read(base);
    EXPECT_EQ(info.title, kCafe) << "ID3v1 text is Latin-1 whatever the locale";
    EXPECT_EQ(info.artist, "Old Artist");
    EXPECT_EQ(info.year, "1987");
    // ID3v1 has no field for a composer or a tempo, so these come back empty and 0.
    EXPECT_TRUE(info.composer.isEmpty());
    EXPECT_EQ(info.bpm, 0.f);

    {
        TagLib::MPEG::File file(name(base).constData());
        file.ID3v2Tag(true)->setTitle("New Title");
        // DoNotDuplicate stops TagLib from filling the new ID3v2 tag with the ID3v1 artist.
        // Without it the artist would be present in both tags and the check below for an empty one
        // would fail.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4,
                              TagLib::File::DoNotDuplicate));
    }
    info = read(base);
    EXPECT_EQ(info.title, "New Title");
    EXPECT_TRUE(info.artist.isEmpty()) << "only the ID3v2 tag is read when it has text";
}

// ----- other containers ----------------------------------------------------------------

struct FormatCase {
    Encoder encoder;
    // AIFF and ADTS need -write_id3v2 1 because ffmpeg leaves the ID3v2 tag out of them by
    // default.
    QStringList extra; // ffmpeg options for the copy
};

TEST(Tags, EachFormatThroughItsOwnContainer)
{
    // Tags written by ffmpeg (another writer than TagLib) are read back per format. (Its
    // WAV files carry an INFO list, which is no tag of the WAV reader's.)
    const FormatCase cases[] = {
        {Encoder::M4aAac, {}},       {Encoder::Wma2, {}},       {Encoder::OggVorbis, {}},
        {Encoder::AiffFfmpeg, {"-write_id3v2", "1"}},
        {Encoder::AacAdts, {"-write_id3v2", "1"}}, {Encoder::Mp3Lame, {}},
    };
    Files f;
    for (const FormatCase& c : cases) {
        // An encoder that is not available skips its format and leaves the others tested.
        if (!canEncode(c.encoder))
            continue;
        SCOPED_TRACE(nameOf(c.encoder).toStdString());
        const QString plain = audio(f, c.encoder, "plain-" + nameOf(c.encoder));
        ASSERT_FALSE(plain.isEmpty());
        // ffmpeg cannot write over its own input, so the tagged copy gets a separate name.
        const QString tagged = f.path("tagged-" + nameOf(c.encoder) + "." + suffixOf(c.encoder));
        // The title fits Latin-1 and the artist does not, so one file tests both kinds of text in
        // its container.
        ASSERT_TRUE(ffmpegTag(plain, tagged,
                              {"title=" + kCafe, "artist=" + kWide, "album=Third Album", "genre=House",
                               "date=2004", "track=5"},
                              c.extra));
        bool found = false;
        const dj::AudioMediaInfo info = read(tagged, false, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(info.title, kCafe);
        EXPECT_EQ(info.artist, kWide);
        EXPECT_EQ(info.album, "Third Album");
        EXPECT_EQ(info.genre, "House");
        // ffmpeg keeps a WMA file's year as "date", not as the "WM/Year" the ASF tag reads.
        if (c.encoder != Encoder::Wma2)
            EXPECT_EQ(info.year, "2004");
        EXPECT_EQ(info.trackNumber, "5");
        // The tolerance leaves room for the padding that lossy encoders add at the start and end.
        EXPECT_NEAR(info.length, 2.0, 0.1);
    }
    // A WAV file with only its INFO list gives no tag texts.
    if (canEncode(Encoder::Wav16)) {
        const QString plain = audio(f, Encoder::Wav16, "plain-info");
        const QString tagged = f.path("info-only.wav");
        ASSERT_TRUE(ffmpegTag(plain, tagged, {"title=Info Title", "artist=Info Artist"}));
        // Starts as the opposite of what is expected, so the check passes only if read() really
        // sets it.
        bool found = true;
        const dj::AudioMediaInfo info = read(tagged, false, &found);
        EXPECT_FALSE(found);
        EXPECT_TRUE(info.title.isEmpty());
    }
    // oggenc writes Vorbis comments of its own.
    if (canEncode(Encoder::OggEnc)) {
        const QString src = f.path("src.wav");
        ASSERT_TRUE(encode(drumLoop(120, 2.0).audio, Encoder::Wav16, src));
        const QString ogg = f.path("oggenc.ogg");
        // With --utf8 oggenc takes its arguments as UTF-8 already, so the title does not pass
        // through the locale's encoding. Tempo and composer have no option of their own and go in
        // as raw comments through -c.
        ASSERT_EQ(kt::runTool("oggenc", {"--quiet", "--utf8", "-t", kCafe, "-a", "Someone", "-c", "BPM=126", "-c",
                                         "COMPOSER=Writer", "-o", ogg, src}),
                  0);
        const dj::AudioMediaInfo info = read(ogg);
        EXPECT_EQ(info.title, kCafe);
        EXPECT_EQ(info.bpm, 126.f);
        EXPECT_EQ(info.composer, "Writer");
    }
}

TEST(Tags, Mp4AndAsfItems)
{
    Files f;
    const QString m4a = audio(f, Encoder::M4aAac, "items");
    {
        TagLib::MP4::File file(name(m4a).constData());
        TagLib::MP4::Tag* tag = file.tag();
        tag->setTitle("Mp4 Title");
        // The MP4 tempo is a whole-number item, unlike the text tempos of ID3v2 and ASF, so the
        // reader has to fetch it as an integer.
        tag->setItem("tmpo", TagLib::MP4::Item(124));
        // An MP4 item can hold several strings; the reader joins these two with a comma and a
        // space into "One, Two".
        TagLib::StringList composers;
        composers.append("One");
        composers.append("Two");
        // The octal escape is byte 0xA9, which begins the name of this MP4 atom. An octal escape
        // takes three digits at most, so the "w" stays a letter.
        tag->setItem("\251wrt", composers);
        tag->setItem("aART", TagLib::StringList("The Band"));
        TagLib::MP4::CoverArtList covers;
        const QByteArray red = picture(qRgb(255, 0, 0), "JPG");
        covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, TagLib::ByteVector(red.constData(), red.size())));
        tag->setItem("covr", covers);
        ASSERT_TRUE(file.save());
    }
    dj::AudioMediaInfo info = read(m4a);
    EXPECT_EQ(info.bpm, 124.f);
    EXPECT_EQ(info.composer, "One, Two");
    EXPECT_EQ(info.albumArtist, "The Band");
    EXPECT_TRUE(info.cover.isNull()) << "no picture without the cover flag";
    info = read(m4a, true);
    ASSERT_FALSE(info.cover.isNull());
    // A pixel inside the 24 x 16 image is taken, with a threshold because the picture was stored
    // as JPEG.
    EXPECT_GT(qRed(info.cover.pixel(5, 5)), 200);
    EXPECT_EQ(info.length, 0.0) << "the cover reader does not decode";

    const QString wma = audio(f, Encoder::Wma1, "asf");
    {
        TagLib::ASF::File file(name(wma).constData());
        TagLib::ASF::Tag* tag = file.tag();
        tag->setTitle("Asf Title");
        tag->setAttribute("WM/Composer", TagLib::String("Writer"));
        tag->setAttribute("WM/AlbumArtist", TagLib::String("Band"));
        // The tempo is stored as text here, so 131 shows that the reader parses the attribute's
        // string.
        tag->setAttribute("WM/BeatsPerMinute", TagLib::String("131"));
        ASSERT_TRUE(file.save());
    }
    info = read(wma);
    EXPECT_EQ(info.title, "Asf Title");
    EXPECT_EQ(info.composer, "Writer");
    EXPECT_EQ(info.albumArtist, "Band");
    EXPECT_EQ(info.bpm, 131.f);
}

TEST(Tags, BpmOutsideFortyToThreeHundredIsNone)
{
    Files f;
    const QString base = audio(f, Encoder::Mp3Lame, "bpm");
    // Both limits belong to the range: 40 and 300 are kept, while 39.9 and 300.1 give 0. "nan"
    // needs its own case because comparisons with it are false, so a test for too low or too high
    // alone would let it through.
    const std::pair<const char*, float> cases[] = {{"128.5", 128.5f}, {"40", 40.f},  {"300", 300.f},
                                                   {"39.9", 0.f},     {"300.1", 0.f}, {"0", 0.f},
                                                   {"fast", 0.f},     {"1e30", 0.f}, {"nan", 0.f}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        TagLib::MPEG::File file(name(base).constData());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        // The same file serves every round, so the previous tempo frame has to go first. Otherwise
        // the tag would hold two of them and the old value could be the one read.
        tag->removeFrames("TBPM");
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TBPM", TagLib::String::Latin1);
        frame->setText(text);
        tag->addFrame(frame);
        tag->setTitle("x");
        ASSERT_TRUE(file.save());
        EXPECT_EQ(read(base).bpm, expected);
    }
}

TEST(Tags, TheFirstPictureAndBoundedDecoding)
{
    Files f;
    const QString path = audio(f, Encoder::Mp3Lame, "pictures");
    // Each call appends one picture frame and saves, so the order of the calls is the order of the
    // pictures in the tag. A failed ASSERT inside leaves just the lambda, and the test itself goes
    // on.
    auto addPicture = [&](const QByteArray& bytes, TagLib::ID3v2::AttachedPictureFrame::Type type) {
        TagLib::MPEG::File file(name(path).constData());
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setPicture(TagLib::ByteVector(bytes.constData(), bytes.size()));
        frame->setType(type);
        frame->setMimeType("image/png");
        file.ID3v2Tag(true)->addFrame(frame);
        ASSERT_TRUE(file.save());
    };
    // The blue back cover goes in before the green front cover, so a reader that preferred the
    // front cover would return green and fail the check for blue.
    addPicture(picture(qRgb(0, 0, 255)), TagLib::ID3v2::AttachedPictureFrame::BackCover);
    addPicture(picture(qRgb(0, 255, 0)), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    dj::AudioMediaInfo info = read(path, true);
    ASSERT_FALSE(info.cover.isNull());
    EXPECT_GT(qBlue(info.cover.pixel(1, 1)), 200) << "the first picture, whatever its type";
    EXPECT_EQ(info.length, 0.0);

    // A picture whose header claims 60000 x 60000 pixels is refused before it is decoded.
    QByteArray huge = picture(qRgb(1, 2, 3));
    // In a PNG, 8 bytes of signature, 4 of length and 4 of chunk name come before the width, so it
    // starts at byte 16 and the height at byte 20. Both are big-endian: 0xEA60 is 60000. At four
    // bytes a pixel such an image would need about 14.4 GB.
    huge[16] = char(0x00); huge[17] = char(0x00); huge[18] = char(0xEA); huge[19] = char(0x60); // width
    huge[20] = char(0x00); huge[21] = char(0x00); huge[22] = char(0xEA); huge[23] = char(0x60); // height
    EXPECT_TRUE(TagsManagement::decodePicture(huge).isNull());
    // Bytes that are no image at all must give a null image as well.
    EXPECT_TRUE(TagsManagement::decodePicture(QByteArray(1000, 'x')).isNull());
    EXPECT_FALSE(TagsManagement::decodePicture(picture(qRgb(9, 9, 9), "JPG")).isNull());

    // A WAV file gives only its picture to the cover reader.
    const QString wav = audio(f, Encoder::Wav16, "wavpic");
    {
        TagLib::RIFF::WAV::File file(name(wav).constData());
        // The title is there to show the difference between the two reads: with the cover flag the
        // picture comes back and the title stays empty, without it the reverse.
        file.ID3v2Tag()->setTitle("Wav Title");
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        const QByteArray red = picture(qRgb(255, 0, 0));
        frame->setPicture(TagLib::ByteVector(red.constData(), red.size()));
        file.ID3v2Tag()->addFrame(frame);
        ASSERT_TRUE(file.save());
    }
    info = read(wav, true);
    EXPECT_FALSE(info.cover.isNull());
    EXPECT_TRUE(info.title.isEmpty());
    info = read(wav);
    EXPECT_TRUE(info.cover.isNull());
    EXPECT_EQ(info.title, "Wav Title");
}

// ----- writing ---------------------------------------------------------------------------

// Gives an MP3 file an ID3v2 tag (as a tagged file from a shop or a ripper has one): the
// writer writes only the tags a file has.
bool withId3v2(const QString& path)
{
    // A file TagLib cannot parse gives false, so the calling test stops at its ASSERT instead of
    // blaming the writer.
    TagLib::MPEG::File file(name(path).constData());
    if (!file.isValid())
        return false;
    // An existing tag is kept as it is, with its frames.
    if (file.hasID3v2Tag())
        return true;
    // The title is needed because TagLib does not store an ID3v2 tag without frames.
    file.ID3v2Tag(true)->setTitle("Untitled");
    return file.save(TagLib::MPEG::File::ID3v2);
}

// Builds the row that writeTags takes, indexed by column. Year, track and tempo are passed as text
// so that tests can hand in values that are no numbers; columns not set here stay empty.
QVector<QString> columns(const QString& title, const QString& year, const QString& track, const QString& bpm)
{
    // The vector gets its full size first, since assigning through an index does not make it grow.
    QVector<QString> v(dj::dbase::kTrackColumnCount);
    v[dj::dbase::Title] = title;
    v[dj::dbase::Artist] = kWide;
    v[dj::dbase::Bpm] = bpm;
    v[dj::dbase::Genre] = "Techno";
    v[dj::dbase::Album] = kCafe;
    v[dj::dbase::Comment] = "A comment";
    v[dj::dbase::Composer] = "Composer " + kWide;
    v[dj::dbase::AlbumArtist] = "Album Artist";
    v[dj::dbase::Tracknumber] = track;
    v[dj::dbase::Year] = year;
    return v;
}

TEST(TagWriting, WriteAndReadBackInEveryFormat)
{
    Files f;
    const Encoder encoders[] = {Encoder::Mp3Lame,   Encoder::Mp3Shine, Encoder::Wav16,   Encoder::M4aAac,
                                Encoder::Wma2,      Encoder::OggVorbis, Encoder::OggEnc, Encoder::AiffSox,
                                Encoder::AacAdts};
    for (Encoder e : encoders) {
        if (!canEncode(e))
            continue;
        SCOPED_TRACE(nameOf(e).toStdString());
        const QString path = audio(f, e, "write-" + nameOf(e));
        ASSERT_FALSE(path.isEmpty());
        // Without this an MP3 that came from the encoder untagged would be refused by the writer,
        // and the assertion on writeTags below would fail.
        if (QFileInfo(path).suffix() == "mp3")
            ASSERT_TRUE(withId3v2(path));
        // Title and album fit Latin-1 while artist and composer do not, so each format has to
        // store both kinds of text.
        ASSERT_TRUE(TagsManagement().writeTags(path, columns(kCafe, "2001", "3/12", "124")));
        bool found = false;
        dj::AudioMediaInfo info = read(path, false, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(info.title, kCafe);
        EXPECT_EQ(info.artist, kWide);
        EXPECT_EQ(info.album, kCafe);
        EXPECT_EQ(info.genre, "Techno");
        EXPECT_EQ(info.comment, "A comment");
        EXPECT_EQ(info.year, "2001");
        EXPECT_EQ(info.trackNumber, "3") << "3/12 writes track 3";
        EXPECT_EQ(info.bpm, 124.f);
        EXPECT_EQ(info.composer, "Composer " + kWide);
        EXPECT_EQ(info.albumArtist, "Album Artist");
        EXPECT_NEAR(info.length, 2.0, 0.1) << "the audio is still whole";

        // A year or track that is not a number leaves the field; an empty BPM removes it.
        ASSERT_TRUE(TagsManagement().writeTags(path, columns("Second", "unknown", "n/a", "")));
        // 2001 and 3 can only come from the first write, which shows that the second changed the
        // title and left these two alone. A removed tempo reads as 0.
        info = read(path);
        EXPECT_EQ(info.title, "Second");
        EXPECT_EQ(info.year, "2001");
        EXPECT_EQ(info.trackNumber, "3");
        EXPECT_EQ(info.bpm, 0.f);

        // Nothing is left beside the file.
        EXPECT_EQ(QDir(f.dir()).entryList({".kelvra-tags-*"}, QDir::Files | QDir::Hidden).size(), 0);
    }
}

// An MP4 file's tempo is a signed 16-bit item: what it can hold is written as a whole number,
// negative ones too; a tempo beyond it leaves the item as it was instead of a number it would
// read back as.
TEST(TagWriting, Mp4TempoIsWrittenWhereItsItemCanHoldIt)
{
    if (!canEncode(Encoder::M4aAac))
        GTEST_SKIP() << "no AAC encoder";
    Files f;
    const QString path = audio(f, Encoder::M4aAac, "tempo");
    struct Case {
        const char* bpm;
        // The marker lies far outside the 16-bit range, so it cannot be mistaken for a stored
        // tempo. In the table, 124 means that the item was left as it was, and text that is not a
        // number gives 0. 32767.4 rounds down to 32767 and fits, but 32767.5 would round to 32768,
        // one too many. Stored in 16 bits, 40000 would read back as -25536.
        int tmpo; // -1000000: no item
    } cases[] = {{"127.6", 128},      {"-5", -5},         {"32767.4", 32767}, {"-32768", -32768},
                 {"32767.5", 124},    {"40000", 124},     {"70000", 124},     {"-32769", 124},
                 {"inf", 124},        {"fast", 0},        {"nan", 0},         {"", -1000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        {
            TagLib::MP4::File file(name(path).constData());
            ASSERT_TRUE(file.isValid());
            // Every case starts from 124 again, so a value left by the case before cannot pass for
            // an untouched item.
            file.tag()->setItem("tmpo", TagLib::MP4::Item(124));
            ASSERT_TRUE(file.save());
        }
        ASSERT_TRUE(TagsManagement().writeTags(path, columns("T", "2001", "1", QString::fromLatin1(c.bpm))));
        // The file is opened again after the write, because an earlier TagLib object would still
        // hold the old items. Reading the item directly shows the stored number itself, without
        // the reader's own treatment of tempos.
        TagLib::MP4::File file(name(path).constData());
        ASSERT_TRUE(file.isValid());
        // A missing item and a stored 0 are different results, so the empty text is checked with
        // contains() and not by its number.
        if (c.tmpo == -1000000)
            EXPECT_FALSE(file.tag()->contains("tmpo"));
        else
            EXPECT_EQ(file.tag()->item("tmpo").toInt(), c.tmpo);
    }
}

TEST(TagWriting, AnMp3GetsNoTagItDidNotHave)
{
    Files f;
    for (Encoder e : {Encoder::Mp3Shine, Encoder::Mp3Lame}) {
        if (!canEncode(e))
            continue;
        SCOPED_TRACE(nameOf(e).toStdString());
        // Without any tag: nothing is written.
        const QString bare = audio(f, e, "bare-" + nameOf(e));
        {
            TagLib::MPEG::File file(name(bare).constData());
            // The encoder may have added a tag of its own, so all tags are stripped to make the
            // file truly bare.
            ASSERT_TRUE(file.strip(TagLib::MPEG::File::AllTags));
        }
        QFile before(bare);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray original = before.readAll();
        before.close();
        // The write reports false, and the byte comparison below shows that the refusal came
        // before any change to the file.
        EXPECT_FALSE(TagsManagement().writeTags(bare, columns("Fresh", "2020", "1", "90")));
        QFile after(bare);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), original);

        // With only an ID3v1 tag: its seven fields; BPM, album artist and composer go nowhere.
        const QString old = audio(f, e, "v1-" + nameOf(e));
        {
            TagLib::MPEG::File file(name(old).constData());
            ASSERT_TRUE(file.strip(TagLib::MPEG::File::AllTags));
        }
        {
            TagLib::MPEG::File file(name(old).constData());
            // With ID3v1 as the file's one tag, the write has to succeed without adding an ID3v2
            // tag that could carry the tempo or composer.
            file.ID3v1Tag(true)->setTitle("Old");
            ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1));
        }
        ASSERT_TRUE(TagsManagement().writeTags(old, columns("Fresh", "2020", "4", "90")));
        const dj::AudioMediaInfo info = read(old);
        EXPECT_EQ(info.title, "Fresh");
        EXPECT_EQ(info.year, "2020");
        EXPECT_EQ(info.trackNumber, "4");
        // The row held the tempo 90 and a composer. Reading 0 and an empty text shows that neither
        // found a place in the file.
        EXPECT_EQ(info.bpm, 0.f);
        EXPECT_TRUE(info.composer.isEmpty());
    }
}

TEST(TagWriting, AFailedWriteLeavesTheFileAsItWas)
{
    Files f;
    const QString path = f.path("song.mp3");
    ASSERT_TRUE(encode(drumLoop(120, 2.0).audio, Encoder::Mp3Lame, path));
    ASSERT_TRUE(withId3v2(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Taken after the tag was added, so these bytes are the state just before the write under
    // test.
    const QByteArray original = file.readAll();
    file.close();
    // The original is never written in place: a second name of the same file still holds
    // the old bytes after a write, so a crash at any point leaves one whole file.
    const QString link = f.path("old-name.mp3");
    // A hard link gives the same file a second name. Bytes changed in place would show under both
    // names, whereas a new file moved onto the first name leaves the second with the old content.
    ASSERT_EQ(::link(name(path).constData(), name(link).constData()), 0);
    ASSERT_TRUE(TagsManagement().writeTags(path, columns("X", "1", "1", "100")));
    QFile old(link);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), original);
    EXPECT_EQ(read(path).title, "X");

    // Permission bits do not hold root back, so as root the write would succeed and the check
    // would mean nothing.
    if (::geteuid() != 0) {
        // Where no new file can be made beside it, nothing is written.
        const QString dir = f.path("locked");
        ASSERT_TRUE(QDir().mkpath(dir));
        // Copied from the link because the first name already holds the new tags; this copy
        // therefore equals the bytes saved in "original".
        ASSERT_TRUE(QFile::copy(link, dir + "/song.mp3"));
        ::chmod(name(dir).constData(), 0555);
        // Mode 0555 lets the directory be read and entered but takes no new entries. The mode is
        // set back afterwards so that the directory can be emptied again.
        EXPECT_FALSE(TagsManagement().writeTags(dir + "/song.mp3", columns("Y", "1", "1", "100")));
        ::chmod(name(dir).constData(), 0755);
        QFile kept(dir + "/song.mp3");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), original);
    }

    // Suffixes without a writer, and files that are not what their suffix says.
    EXPECT_FALSE(TagsManagement().writeTags(f.path("x.flac"), columns("X", "1", "1", "1")));
    // A path that does not exist makes the write return false instead of creating a file.
    EXPECT_FALSE(TagsManagement().writeTags(f.path("missing.mp3"), columns("X", "1", "1", "1")));
    QFile junk(f.path("junk.m4a"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4000, 'j'));
    junk.close();
    // The suffix chooses the MP4 writer, but the content is no MP4. The write must fail and leave
    // all 4000 bytes as they were.
    EXPECT_FALSE(TagsManagement().writeTags(junk.fileName(), columns("X", "1", "1", "1")));
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), QByteArray(4000, 'j'));
}

// ----- hostile input ---------------------------------------------------------------------

TEST(Tags, BrokenFilesGiveNoTagsAndTheFileName)
{
    Files f;
    const QString good = audio(f, Encoder::Mp3Lame, "good");
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    // Returns the path of a file that is closed by then, so the list of paths can be built from
    // these calls directly.
    auto write = [&](const QString& n, const QByteArray& data) {
        QFile out(f.path(n));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return out.fileName();
    };
    // An ID3v2.3 header whose size bytes each carry seven bits, all set, claims 268435455 bytes.
    // The length 10 is passed because the zero bytes would otherwise end the string early.
    QByteArray lying("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10);
    // The frame claims 2147483647 bytes while 64 follow, so a reader that trusted the size would
    // allocate or read far too much.
    lying += QByteArray("TIT2\x7f\xff\xff\xff\x00\x00", 10) + QByteArray(64, 'a');
    // The noise comes from a fixed formula, so a failure can be repeated with the same bytes.
    QByteArray random(30000, 0);
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 2654435761u) >> 24);
    // The list mixes a missing and an empty file, false sizes in front of good audio, noise under
    // several suffixes, an MP3 cut to 700 bytes and an MP3 named as a WAV file.
    const QStringList paths = {f.path("missing.mp3"), write("empty.mp3", {}),  write("lying.mp3", lying + bytes),
                               write("random.m4a", random), write("random.ogg", random), write("random.wma", random),
                               write("random.aac", lying), write("cut.mp3", bytes.left(700)),
                               write("random.aiff", random), write("renamed.wav", bytes)};
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        bool found = true;
        const dj::AudioMediaInfo info = read(p, true, &found);
        EXPECT_FALSE(found);
        // Name and path are filled in even when nothing could be read, so a broken or missing file
        // can still be listed.
        EXPECT_EQ(info.fileName, QFileInfo(p).fileName());
        EXPECT_EQ(info.path, p);
        // The first read asked for the cover. This one goes through the ordinary reading with the
        // same bytes and just has to return.
        read(p, false);
    }
}

TEST(Tags, SuffixAndPathForms)
{
    Files f;
    // Directory and file name both hold non-ASCII letters, so the path works only if it is
    // converted in the same way for writing and reading.
    const QString dir = f.path(QString::fromUtf8("Dossier \xc3\xa9t\xc3\xa9"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // The capital suffix has to be matched without regard to case for the MP3 writer to be chosen.
    const QString upper = dir + QString::fromUtf8("/Chanson \xc3\xa0 moi.MP3");
    ASSERT_TRUE(encode(drumLoop(120, 2.0).audio, Encoder::Mp3Lame, upper));
    ASSERT_TRUE(withId3v2(upper));
    ASSERT_TRUE(TagsManagement().writeTags(upper, columns(kCafe, "1999", "2", "100")));
    EXPECT_EQ(read(upper).title, kCafe) << "a non-ASCII path in the file-system encoding";
    const QString flac = dir + "/other.flac";
    // The content is still an MP3 with its ID3v2 tag; just the name says otherwise.
    ASSERT_TRUE(QFile::copy(upper, flac));
    EXPECT_EQ(read(flac).title, kCafe) << "a suffix outside the list goes through ID3v2";
    // The dot belongs to the directory "b.c" and the file "d" has no suffix, so the search must
    // not look back past the last slash.
    EXPECT_EQ(TagsManagement::suffixIndex("a/b.c/d"), -1);
    EXPECT_EQ(TagsManagement::suffixIndex("x.AIFC"), 6);
}

} // namespace

// The ACID tempo of a WAV file: found after any number of chunks before it; an "acid" chunk
// too short to hold a tempo gives none (its 20th byte on belongs to the next chunk).
TEST(Tags, TheAcidTempoAfterManyChunksAndNoneFromAShortChunk)
{
    kt::TempHome home;
    // Builds a small WAV file: the filler chunks, an "acid" chunk of the given size, then "data".
    // It has no format chunk, as finding the tempo does not depend on one.
    auto wav = [&](const QString& name, int chunksBefore, quint32 acidSize) {
        QByteArray body = "WAVE";
        // RIFF sizes are little-endian, lowest byte first: 24 becomes 18 00 00 00 in hex.
        auto le32 = [](quint32 v) {
            QByteArray b(4, '\0');
            for (int i = 0; i < 4; ++i)
                b[i] = char((v >> (8 * i)) & 0xff);
            return b;
        };
        // The size field says 1 but two bytes follow, because RIFF chunks are padded to an even
        // length. A reader that skipped one byte would be out of step from the first filler on.
        // Each takes 10 bytes, so 6000 of them put the tempo some 60000 bytes into the file.
        for (int i = 0; i < chunksBefore; ++i)
            body += QByteArray("junk") + le32(1) + QByteArray(2, 'j'); // odd size, padded
        float tempo = 127.5f;
        QByteArray acid(int(acidSize), '\0');
        QByteArray raw(4, '\0');
        std::memcpy(raw.data(), &tempo, 4);
        // The tempo fills bytes 20 to 23 of the chunk, so 24 is the smallest size that holds it.
        // Replacing four bytes by four keeps the chunk at its stated size.
        if (acidSize >= 24)
            acid.replace(20, 4, raw);
        // With a size of 8, the chunk's data is followed by 4 bytes of name and 4 of size, which
        // makes 16. The first copy of the tempo then lies at 16 to 19 and the second at 20 to 23,
        // just where a reader that ignored the chunk's size would look.
        body += QByteArray("acid") + le32(acidSize) + acid;
        // What follows a short chunk would read as a tempo of 127.5 at its 20th byte.
        body += QByteArray("data") + le32(8) + raw + raw;
        const QString path = home.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The RIFF size counts what follows it, including "WAVE", which is why the body is built
        // first. The file is closed as the lambda returns, before the path is used.
        f.write(QByteArray("RIFF") + le32(quint32(body.size())) + body);
        return path;
    };
    EXPECT_FLOAT_EQ(dj::dbase::getWavAcidBpm(wav("many.wav", 6000, 24)), 127.5f);
    EXPECT_FLOAT_EQ(dj::dbase::getWavAcidBpm(wav("plain.wav", 0, 24)), 127.5f);
    // The tempo after the short chunk is really there in the bytes, so 0 shows that the chunk's
    // own size was respected.
    EXPECT_FLOAT_EQ(dj::dbase::getWavAcidBpm(wav("short.wav", 0, 8)), 0.0f);
}
