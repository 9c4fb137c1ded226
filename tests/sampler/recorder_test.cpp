// The mix recorder on the null device: what it writes equals what the Master output
// played, across file splits; failures stop the recording with their error and leave
// files that play; conversions to Ogg Vorbis read what the recorder wrote.

#include "sampler_support.h"

#include "app/app_settings.h"
#include "app/bus/UIDJError.h"
#include "app/bus/engine_reports.h"
#include "app/bus/sampler_reports.h"
#include "audio/sampler/BassRecordStream.h"
#include "audio/sampler/BassRecordThread.h"
#include "app/settings_manager.h"
#include "settings/settings_record_ui.h"
#include "sound/decode/wav.h"
#include "testkit/testkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using dj::audio::BassRecordStream;
using dj::audio::BassRecordThread;
using namespace samplertest;

namespace {

struct Events {
    std::vector<std::pair<int, QVariant>> notices;
    std::vector<QString> errors;
    void attach(BassRecordStream& r)
    {
        QObject::connect(&r, &BassRecordStream::send_audio_property_changed,
                         [this](dj::AUDIOEnum p, int, QVariant v) { notices.emplace_back(int(p), v); });
        QObject::connect(&r, &BassRecordStream::recorder_property_changed,
                         [this](dj::DJErrorEnum, int, QVariant v) { errors.push_back(v.value<dj::UIDJError>().text); });
    }
    bool has(int property) const
    {
        for (const auto& n : notices)
            if (n.first == property)
                return true;
        return false;
    }
};

void useSettings(const QString& folder, double splitKB, int format = 0, const QString& encoder = QString())
{
    dj::cfg_record r;
    r.directory = folder;
    r.file_name = QStringLiteral("rec");
    r.file_size = splitKB;
    r.format = format;
    r.encoder = encoder;
    r.bitrate = 128;
    r.quality = 5;
    dj::global_settings.setRecordSettings(r);
}

// A settings store of its own over a temporary home whose "record-encoder" names the program.
struct EncoderInStore {
    explicit EncoderInStore(const QString& program)
    {
        if (dj::settings_manager::exists())
            dj::settings_manager::instance()->release();
        dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, "record-encoder", program);
    }
    ~EncoderInStore() { dj::settings_manager::instance()->release(); }
    kt::TempHome home;
};

std::vector<float> concatenated(const QStringList& files)
{
    std::vector<float> all;
    for (const QString& f : files) {
        const std::vector<float> part = decodeAll(f);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace

// Names: date, counter, the base name up to its first dot, the format's suffix; the
// encoder gets an argument list, never one string.
TEST(RecorderNames, FileNamesAndEncoderArguments)
{
    QTemporaryDir dir;
    const QDateTime when(QDate(2012, 3, 5), QTime(21, 4, 9));
    struct Row { QString name; int format; QString tail; QString stored; };
    const Row rows[] = {
        {"rec", 0, "2012-03-05_21h04m09s_0rec.wav", "rec.wav"},
        {"rec.mp3", 0, "2012-03-05_21h04m09s_0rec.wav", "rec.wav"},
        {"live.set.wav", 0, "2012-03-05_21h04m09s_0live.wav", "live.set.wav"},
        {"rec", 1, "2012-03-05_21h04m09s_0rec.mp3", "rec.mp3"},
        {"rec.wav", 7, "2012-03-05_21h04m09s_0rec.wav", "rec.wav"},
        {"take", 7, "2012-03-05_21h04m09s_0take.", "take"},
    };
    for (const Row& r : rows) {
        dj::cfg_record s;
        s.directory = dir.path();
        s.file_name = r.name;
        s.format = r.format;
        QString stored;
        const QString path = BassRecordThread::fileNameFor(s, when, 0, &stored);
        EXPECT_EQ(path, dir.path() + "/" + r.tail) << r.name.toStdString();
        EXPECT_EQ(stored, r.stored) << r.name.toStdString();
    }
    dj::cfg_record missing;
    missing.directory = dir.path() + "/gone";
    EXPECT_TRUE(BassRecordThread::fileNameFor(missing, when, 0).isEmpty());
    EXPECT_EQ(BassRecordThread::encoderArguments("/usr/bin/lame", "192", "/a b/\"x\"; rm.mp3"),
              (QStringList{"/usr/bin/lame", "-b", "192", "-", "/a b/\"x\"; rm.mp3"}));
}

// Two channels of the Master output, sample for sample, across splits: a file takes whole
// batches while it stays within the split size, so exactly the split size stays in one
// file and a frame more begins the next.
TEST(Recorder, WavEqualsTheMasterAcrossASplit)
{
    QTemporaryDir dir;
    const double splitKB = 64; // 65536 bytes = 8192 frames
    const long long limitFrames = 8192;
    useSettings(dir.path(), splitKB);
    NullMaster master;
    for (long long frames : {limitFrames, 2 * limitFrames + 1}) {
        BassRecordStream recorder;
        Events events;
        events.attach(recorder);
        recorder.SetMixer(master.mixer());
        ASSERT_TRUE(recorder.encodeStart());
        snd::takeNullCapture();
        std::vector<float> played;
        long long left = frames;
        while (left > 0) {
            const int n = int(std::min<long long>(left, 1000));
            snd::renderNull(n);
            // One render is one batch of the recorder thread at most.
            ASSERT_TRUE(kt::waitFor([&] { return recorder.queuedBytes() == 0; }, 10000));
            const std::vector<float> c = snd::takeNullCapture();
            for (size_t i = 0; i + 3 < c.size(); i += 4) {
                played.push_back(c[i]);
                played.push_back(c[i + 1]);
            }
            left -= n;
        }
        recorder.encodeStop();
        ASSERT_TRUE(kt::waitFor([&] { return events.has(dj::AUDIO_record_finished); }, 10000));
        const QStringList files = recorder.recordedFiles();
        if (frames == limitFrames)
            EXPECT_EQ(files.size(), 1);
        else
            EXPECT_GE(files.size(), 3);
        for (int i = 0; i < files.size(); ++i)
            EXPECT_LE(decodeAll(files[i]).size(), size_t(limitFrames) * 2) << "file " << i;
        EXPECT_EQ(concatenated(files), played);
        EXPECT_TRUE(events.errors.empty());
        // The start was announced with the first file; the end carries no path.
        ASSERT_GE(events.notices.size(), 3u);
        EXPECT_EQ(events.notices.front().second.value<dj::AudioRecord>().path, files.first());
        EXPECT_EQ(events.notices.front().second.value<dj::AudioRecord>().recording, 1);
    }
}

// Each continuation file is named from the settings as they are when it begins.
TEST(Recorder, AContinuationTakesTheSettingsOfItsStart)
{
    QTemporaryDir dir;
    useSettings(dir.path(), 64); // 8192 frames a file
    NullMaster master;
    BassRecordStream recorder;
    Events events;
    events.attach(recorder);
    recorder.SetMixer(master.mixer());
    ASSERT_TRUE(recorder.encodeStart());
    snd::renderNull(4096);
    dj::cfg_record r = dj::global_settings.recordSettings();
    r.file_name = QStringLiteral("later.take");
    dj::global_settings.setRecordSettings(r);
    for (int i = 0; i < 6; ++i) {
        snd::renderNull(2048);
        ASSERT_TRUE(kt::waitFor([&] { return recorder.queuedBytes() == 0; }, 10000));
    }
    recorder.encodeStop();
    ASSERT_TRUE(kt::waitFor([&] { return events.has(dj::AUDIO_record_finished); }, 10000));
    const QStringList files = recorder.recordedFiles();
    ASSERT_GE(files.size(), 2);
    EXPECT_TRUE(files[0].endsWith("_0rec.wav")) << files[0].toStdString();
    EXPECT_TRUE(files[1].endsWith("_1later.wav")) << files[1].toStdString();
}

// A first file that cannot start starts no recording: its error is said, nothing is
// announced, and the next "record" starts a recording (it does not stop an empty one).
TEST(Recorder, AFirstFileThatCannotStartStartsNoRecording)
{
    QTemporaryDir dir;
    NullMaster master;
    BassRecordStream recorder;
    Events events;
    events.attach(recorder);
    recorder.SetMixer(master.mixer());
    useSettings(dir.filePath("gone"), 4194303);
    EXPECT_FALSE(recorder.encodeStart());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(events.errors, std::vector<QString>{"Recording Error: destination folder not valid!"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.notices.empty());
    useSettings(dir.path(), 4194303);
    ASSERT_TRUE(recorder.encodeStart());
    EXPECT_TRUE(recorder.isRecording());
    recorder.encodeStop();
    ASSERT_TRUE(kt::waitFor([&] { return events.has(dj::AUDIO_record_finished); }, 10000));
}

namespace {

// Records `frames` frames and stops; the recorder's events are kept.
QStringList recordSome(NullMaster& master, Events& events, BassRecordStream& recorder, long long frames)
{
    events.attach(recorder);
    recorder.SetMixer(master.mixer());
    if (!recorder.encodeStart())
        return {};
    for (long long left = frames, n = 1; left > 0; left -= 1024, ++n) {
        snd::renderNull(1024);
        snd::takeNullCapture();
        if (n % 16 == 0)
            kt::waitFor([&] { return recorder.queuedBytes() == 0 || !recorder.isRecording(); }, 10000);
    }
    kt::spin(50);
    recorder.encodeStop();
    kt::waitFor([&] { return events.has(dj::AUDIO_record_finished); }, 20000);
    return recorder.recordedFiles();
}

} // namespace

// MP3 through the real lame decodes to the recorded length within a frame plus the
// encoder's delay; an Ogg of split WAVs decodes to their summed length, and the WAVs
// go only once the conversion reported them finished.
TEST(Recorder, Mp3ThroughLameAndOggOfASplitRecording)
{
    QTemporaryDir dir;
    NullMaster master;
    if (QFileInfo("/usr/bin/lame").isExecutable()) {
        EncoderInStore store("/usr/bin/lame");
        useSettings(dir.path(), 4194303, 1, "/usr/bin/lame");
        BassRecordStream recorder;
        Events events;
        const long long frames = 3 * kRate;
        const QStringList files = recordSome(master, events, recorder, frames);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(events.errors.empty());
        EXPECT_TRUE(files.first().endsWith("_0rec.mp3"));
        int channels = 0;
        const long long decoded = (long long)decodeAll(files.first(), &channels).size() / std::max(1, channels);
        EXPECT_NEAR(double(decoded), double(frames), 1152.0 + 2 * 1105.0);
    }

    useSettings(dir.path(), 256); // 256 KB = 32768 frames a file
    BassRecordStream recorder;
    Events events;
    const long long frames = 50000;
    const QStringList files = recordSome(master, events, recorder, frames);
    ASSERT_GE(files.size(), 2);
    const size_t recorded = concatenated(files).size();
    EXPECT_GE(recorded, size_t(frames) * 2);
    // Recordings and their Ogg file: owner and group read and write, others nothing.
    const auto ownerAndGroup = [](const QString& path) {
        const QFileDevice::Permissions p = QFile::permissions(path);
        const QFileDevice::Permissions rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
        return (p & rw) == rw && !(p & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOwner));
    };
    for (const QString& f : files)
        EXPECT_TRUE(ownerAndGroup(f)) << f.toStdString();
    // An Ogg file of that name is there already: it stays, the conversion takes another name.
    const QString taken = files.first().chopped(4) + ".ogg";
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier file");
    }
    recorder.encodeVorbisStart(false);
    QString ogg;
    bool wavsThereAtFinish = false;
    QObject::connect(&recorder, &BassRecordStream::send_audio_property_changed, [&](dj::AUDIOEnum p, int, QVariant v) {
        if (p != dj::AUDIO_encode_progress)
            return;
        const auto d = v.value<dj::AudioEncodeData>();
        if (d.state == 2) {
            ogg = d.file;
            wavsThereAtFinish = std::all_of(files.begin(), files.end(), [](const QString& f) { return QFile::exists(f); });
            recorder.removeConvertedFiles(d.file);
        }
    });
    ASSERT_TRUE(kt::waitFor([&] { return !ogg.isEmpty(); }, 30000));
    EXPECT_TRUE(wavsThereAtFinish);
    EXPECT_EQ(ogg, files.first().chopped(4) + " (2).ogg");
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("an earlier file"));
    }
    EXPECT_TRUE(ownerAndGroup(ogg));
    // The reference decoder reads every frame, the comment and the end of the stream.
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(QFile::encodeName(ogg).constData(), &vf), 0);
    EXPECT_EQ(ov_pcm_total(&vf, -1), ogg_int64_t(recorded / 2));
    EXPECT_STREQ(vorbis_comment_query(ov_comment(&vf, -1), "ENCODER", 0), "TEST");
    ov_clear(&vf);
    for (const QString& f : files)
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
}

// The MP3 encoder and its bit rate are the settings store's when a recording starts: a change
// in the store or on the record page takes effect at the next recording, and a stored but
// empty path is refused in the page's own words.
TEST(Recorder, TheEncoderAndItsBitRateAreReadWhenARecordingStarts)
{
    kt::TempHome home;
    if (dj::settings_manager::exists())
        dj::settings_manager::instance()->release();
    QTemporaryDir dir;
    const QString log = dir.filePath("encoders.log");
    const auto encoder = [&](const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\necho \"%1 $1 $2\" >> \"%2\"\ncat > \"$4\"\n").arg(name, log).toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    };
    const auto lastUse = [&] {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        return QString::fromUtf8(lines.last());
    };
    const auto store = [](const char* key, const QString& value) {
        dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, QLatin1String(key), value);
    };
    NullMaster master;
    const auto record = [&](Events& events) {
        BassRecordStream recorder;
        return recordSome(master, events, recorder, kRate / 4);
    };

    // The copy of the settings taken at start-up names one program, the store another.
    useSettings(dir.path(), 4194303, 1, encoder("startup"));
    store("record-encoder", encoder("stored"));
    store("record-bitrate", QStringLiteral("192"));
    {
        Events events;
        ASSERT_EQ(record(events).size(), 1);
        EXPECT_TRUE(events.errors.empty());
        EXPECT_EQ(lastUse(), QStringLiteral("stored -b 192"));
    }

    // The record page's Ok.
    {
        dj::audio::settings_record_ui page;
        page.open_settings();
        page.mp3Button()->setChecked(true);
        page.encoderField()->setText(encoder("paged"));
        page.bitrateList()->setCurrentIndex(page.bitrateList()->findText(QStringLiteral("256 Kbs")));
        ASSERT_TRUE(page.apply_settings());
        page.close_settings();
    }
    {
        Events events;
        ASSERT_EQ(record(events).size(), 1);
        EXPECT_TRUE(events.errors.empty());
        EXPECT_EQ(lastUse(), QStringLiteral("paged -b 256"));
    }

    store("record-encoder", QString());
    {
        Events events;
        record(events);
        ASSERT_FALSE(events.errors.empty());
        EXPECT_EQ(events.errors.front(), QStringLiteral("Recording Error: Encoder plugin is not correctly set!"));
    }
    dj::settings_manager::instance()->release();
    dj::global_settings.resetToDefaults();
}

// A recording the Vorbis encoder refuses (384 kHz, which the settings allow): every attempt
// ends without a report and leaves no Ogg file behind, and the recording stays.
TEST(Recorder, ARefusedConversionLeavesNoFileOfItsOwn)
{
    QTemporaryDir dir;
    useSettings(dir.path(), 4194303);
    constexpr int kHighRate = 384000;
    NullMaster master(kHighRate);
    BassRecordStream recorder;
    Events events;
    const QStringList files = recordSome(master, events, recorder, kHighRate / 2);
    ASSERT_EQ(files.size(), 1);
    const auto info = snd::readWavInfo(QFile::encodeName(files.first()).toStdString());
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->rate, kHighRate);
    const auto reports = [&] {
        int n = 0;
        for (const auto& [property, value] : events.notices)
            n += property == dj::AUDIO_encode_progress ? 1 : 0;
        return n;
    };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        recorder.encodeVorbisStart(false);
        EXPECT_TRUE(recorder.isConverting());
        ASSERT_TRUE(kt::waitFor([&] { return !recorder.isConverting(); }, 20000));
        EXPECT_EQ(reports(), 0);
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.ogg")}, QDir::Files).isEmpty());
        EXPECT_TRUE(QFile::exists(files.first()));
    }
}

// An encoder that goes away early, and a full disk: the recording stops with its error
// shown, and the file keeps what reached it and plays.
TEST(Recorder, DyingEncoderAndFullDiskLeavePlayableFiles)
{
    QTemporaryDir dir;
    NullMaster master;
    if (QFileInfo("/usr/bin/lame").isExecutable()) {
        const QString script = dir.filePath("shortlame");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nhead -c 300000 | /usr/bin/lame --quiet \"$1\" \"$2\" - \"$4\"\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EncoderInStore store(script);
        useSettings(dir.path(), 4194303, 1, script);
        BassRecordStream recorder;
        Events events;
        const QStringList files = recordSome(master, events, recorder, 4 * kRate);
        ASSERT_EQ(files.size(), 1);
        ASSERT_FALSE(events.errors.empty());
        EXPECT_TRUE(events.errors.front().startsWith("Recording Error:"));
        EXPECT_GT(decodeAll(files.first()).size(), size_t(kRate)); // about 0.85 s reached lame
    }

    // A 1 MB tmpfs when this test may mount one, else a file-size limit.
    const QString small = dir.filePath("small");
    QDir().mkpath(small);
    const bool mounted = ::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=1m") == 0;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    if (!mounted) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    useSettings(small, 4194303);
    BassRecordStream recorder;
    Events events;
    const QStringList files = recordSome(master, events, recorder, 6 * kRate);
    if (mounted)
        ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
    else
        setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_EQ(files.size(), 1);
    ASSERT_FALSE(events.errors.empty());
    EXPECT_TRUE(events.errors.front().startsWith("Recording Error:"));
    if (!mounted) {
        const auto info = snd::readWavInfo(QFile::encodeName(files.first()).toStdString());
        ASSERT_TRUE(info.has_value());
        EXPECT_GT(info->dataBytes, 500000);
        EXPECT_GT(decodeAll(files.first()).size(), size_t(60000));
    }
}

// Killed in the middle of a recording: the file plays up to its last header update.
TEST(Recorder, KillMidRecordingLeavesAPlayableFile)
{
    if (qEnvironmentVariableIsSet("SAMPLER_KILL_CHILD")) {
        useSettings(qEnvironmentVariable("SAMPLER_KILL_CHILD"), 4194303);
        NullMaster master;
        BassRecordStream recorder;
        recorder.SetMixer(master.mixer());
        ASSERT_TRUE(recorder.encodeStart());
        for (;;) {
            snd::renderNull(4410);
            snd::takeNullCapture();
            QThread::msleep(100); // real time, so that the header is brought up to date
        }
    }
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SAMPLER_KILL_CHILD", dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Recorder.KillMidRecordingLeavesAPlayableFile"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(kt::waitFor([&] {
        const QStringList f = QDir(dir.path()).entryList({"*.wav"}, QDir::Files);
        return !f.isEmpty() && QFileInfo(dir.filePath(f.first())).size() > 44 + 8 * kRate;
    }, 30000));
    QThread::msleep(1500);
    child.kill();
    child.waitForFinished();
    const QStringList f = QDir(dir.path()).entryList({"*.wav"}, QDir::Files);
    ASSERT_EQ(f.size(), 1);
    const QString path = dir.filePath(f.first());
    const auto info = snd::readWavInfo(QFile::encodeName(path).toStdString());
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->sizeUnknown);
    EXPECT_GT(info->dataBytes, 8 * kRate);
    EXPECT_EQ(decodeAll(path).size() * 4, size_t(info->dataBytes));
}
