// Sampler slots at the Master output on the manual clock: what a slot refuses to load, a
// one-shot played once and whole, a loop stretched to the deck's tempo starting on the
// deck's beat, a sample recorded from the deck kept, loaded and saved, and a loop cut that
// cannot be written.

#include "sampler_support.h"

#include "app/FileUtils.h"
#include "app/bus/UIDJError.h"
#include "app/bus/audio_enum.h"
#include "audio/sampler/BassRecordStream.h"
#include "audio/sampler/BassSample3.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>

#include <sys/resource.h>

using dj::audio::BassSample3;
using namespace samplertest;

namespace {

struct Reports {
    std::vector<std::pair<int, QVariant>> properties;
    std::vector<QString> errors;
    void attach(BassSample3& s)
    {
        QObject::connect(&s, &BassSample3::sample_property_changed,
                         [this](dj::AUDIOEnum p, int, QVariant v) { properties.emplace_back(int(p), v); });
        QObject::connect(&s, &BassSample3::sample_error,
                         [this](dj::DJErrorEnum, int, QVariant v) { errors.push_back(v.value<dj::UIDJError>().text); });
    }
    int count(dj::AUDIOEnum p) const
    {
        int n = 0;
        for (const auto& e : properties)
            n += e.first == int(p);
        return n;
    }
};

// `seconds` of a hit every quarter second, a level that changes, left and right apart.
std::vector<float> beats(double seconds, int rate, int channels)
{
    const long long frames = (long long)(seconds * rate);
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (long long i = 0; i < frames; ++i) {
        const long long in = i % (rate / 4);
        const float x = float((0.3 + 0.2 * double((i / (rate / 4)) % 3)) * std::exp(-double(in) / 200.0) *
                              std::cos(double(in) * 0.1));
        for (int c = 0; c < channels; ++c)
            out[size_t(i * channels + c)] = x * (c % 2 ? 0.5f : 1.0f);
    }
    return out;
}

} // namespace

// Containers the slot never opens, damaged files, samples over 31 s and more than two
// channels: the load fails with AUDIO_sample_load_failed, only the last two tell the
// user, and the slot stays empty without the path.
TEST(SamplerSlot, RefusedFiles)
{
    QTemporaryDir dir;
    const QString wav = dir.path() + "/ok.wav";
    ASSERT_TRUE(kt::writeTestWav(wav, beats(1.0, 8000, 2), 8000, 2, false));
    const QString mov = dir.path() + "/clip.MOV";
    ASSERT_TRUE(QFile::copy(wav, mov));
    const QString damaged = dir.path() + "/damaged.wav";
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("RIFF\xff\xff\xff\x7fWAVEfmt ", 16) + QByteArray(3000, '\x7f'));
    }
    const QString exact = dir.path() + "/exact.wav";
    ASSERT_TRUE(kt::writeTestWav(exact, beats(31.0, 8000, 1), 8000, 1, false));
    const QString longer = dir.path() + "/longer.wav";
    ASSERT_TRUE(kt::writeTestWav(longer, beats(31.01, 8000, 1), 8000, 1, false));
    const QString six = dir.path() + "/six.wav";
    ASSERT_TRUE(kt::writeTestWav(six, beats(0.5, 8000, 6), 8000, 6, false));

    struct Row { QString path; bool loads; QString error; };
    const Row rows[] = {
        {mov, false, {}},
        {damaged, false, {}},
        {dir.path() + "/missing.wav", false, {}},
        {longer, false, "Audio sample too long!"},
        {six, false, "Audio sample with maximum 2 channels are currently supported!"},
        {exact, true, {}},
    };
    NullDeck rig;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        BassSample3 slot(2, 1);
        slot.mixerHandle = rig.deckMixer();
        ASSERT_TRUE(slot.open(wav, false));
        Reports reports;
        reports.attach(slot);
        EXPECT_EQ(slot.open(r.path, false), r.loads);
        EXPECT_EQ(slot.isLoaded(), r.loads);
        EXPECT_EQ(reports.count(dj::AUDIO_sample_load_failed), r.loads ? 0 : 1);
        EXPECT_EQ(reports.errors, r.error.isEmpty() ? std::vector<QString>{} : std::vector<QString>{r.error});
        if (!r.error.isEmpty()) {
            EXPECT_TRUE(slot.filePath().isEmpty());
        }
        if (r.loads) {
            EXPECT_NEAR(slot.getLength(), 31.0, 1e-3);
            EXPECT_FLOAT_EQ(slot.getVolume(), 0.5f);
            EXPECT_FALSE(slot.getLoop());
        }
    }
}

// A one-shot, mono and stereo, 16-bit and float: at the output exactly once, every
// sample as in the file (the stretcher's unity bypass), its tail included; then the slot
// reports its stop once and plays no more.
TEST(SamplerSlot, OneShotPlaysOnceAndWhole)
{
    QTemporaryDir dir;
    struct Row { int channels; bool asFloat; };
    for (const Row& r : {Row{2, true}, Row{1, false}}) {
        SCOPED_TRACE(r.channels);
        const QString path = dir.path() + QString("/shot%1.wav").arg(r.channels);
        std::vector<float> shot = beats(0.6, kRate, r.channels);
        // A loud last frame: a tail left inside the stretcher shows.
        shot[shot.size() - 1] = 0.9f;
        ASSERT_TRUE(kt::writeTestWav(path, shot, kRate, r.channels, r.asFloat));
        const std::vector<float> file = decodeAll(path);
        NullDeck rig;
        BassSample3 slot(1, 2);
        slot.mixerHandle = rig.deckMixer();
        ASSERT_TRUE(slot.open(path, false));
        ASSERT_TRUE(slot.setVolume(1.0f));
        Reports reports; // from here: a load also reports a stop first
        reports.attach(slot);
        rig.render(1024);
        ASSERT_TRUE(slot.play());
        rig.render(kRate * 2);
        ASSERT_TRUE(kt::waitFor([&] { return reports.count(dj::AUDIO_sample_stopped) >= 1; }));
        kt::spin(60);
        EXPECT_EQ(reports.count(dj::AUDIO_sample_stopped), 1);
        EXPECT_FALSE(slot.isPlaying());

        const std::vector<float> out = rig.master();
        const long long start = 1024;
        const long long frames = (long long)(file.size()) / r.channels;
        for (long long i = 0; i < start; ++i)
            ASSERT_EQ(out[size_t(2 * i)], 0.0f);
        long long wrong = 0;
        for (long long i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c) {
                const float want = file[size_t(i * r.channels + (r.channels == 2 ? c : 0))];
                wrong += std::fabs(out[size_t(2 * (start + i) + c)] - want) > 1e-6f;
            }
        EXPECT_EQ(wrong, 0);
        for (size_t i = size_t(2 * (start + frames)); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.0f) << "played more than once";
    }
}

// A loop of 3.8 beats at the deck's 120 BPM is stretched to 4 beats and waits for the
// deck's beat: started while the deck's last beat lies further back than the wait's window
// (six blocks), it stays silent until the deck reports its next beat, and its hits then fall
// on the deck's beats, pass after pass. Started within the window of a beat, or while the
// deck reports no beat, it starts at once.
TEST(SamplerSlot, LoopStretchedToTheDeckStartsOnItsBeat)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/loop.wav";
    const double beat = 0.5;
    // 3.8 beats; a hit every 0.95 beat, so the stretched hits fall on every beat.
    const int frames = int(3.8 * beat * kRate);
    std::vector<float> loop(size_t(frames) * 2, 0.0f);
    for (int h = 0; h < 4; ++h) {
        const std::vector<float> one = kt::drumHit(1500, 0.8f - 0.15f * float(h), 0.3f);
        const size_t at = size_t(std::lround(h * 0.95 * beat * kRate)) * 2;
        std::copy(one.begin(), one.end(), loop.begin() + long(at));
    }
    ASSERT_TRUE(kt::writeTestWav(path, loop, kRate, 2, true));

    const double block = double(NullDeck::kBlock) / kRate;
    struct Case { const char* what; bool reporting; double back; bool waits; };
    for (const Case c : {Case{"last beat 0.2 s back", true, 0.2, true}, Case{"last beat 0.01 s back", true, 0.01, false},
                         Case{"no beat reported", false, 0.0, false}}) {
        SCOPED_TRACE(c.what);
        const bool reporting = c.reporting;
        NullDeck rig;
        BassSample3 slot(4, 1);
        slot.mixerHandle = rig.deckMixer();
        ASSERT_TRUE(slot.open(path, false));
        dj::AUDIOBPMResults deck;
        deck.bpm = 120;
        slot.setBeatInfo(deck);
        EXPECT_NEAR(slot.stretchRatio(), 4.0 / 3.8, 1e-4);
        slot.setLoop(true);
        slot.setVolume(1.0f);
        rig.render(4096);
        const double started = NullDeck::now();
        double deckBeat = started - c.back;
        if (reporting)
            slot.receiveBeatFromTrack(11, deckBeat);
        ASSERT_TRUE(slot.play());
        while (NullDeck::now() < started + 5.0) {
            if (reporting && NullDeck::now() >= deckBeat + beat) {
                deckBeat += beat;
                slot.receiveBeatFromTrack(12, deckBeat);
            }
            rig.renderBlock();
        }
        slot.stop();

        const auto heard = onsets(rig.master(), 0, 0.05f, 600);
        ASSERT_GE(heard.size(), 8u);
        const double first = double(heard[0]) / kRate;
        const double due = c.waits ? started - c.back + beat : started;
        EXPECT_GE(first, due - 0.005);
        EXPECT_LE(first, due + 2 * block + 0.005);
        for (size_t i = 1; i < heard.size(); ++i)
            EXPECT_NEAR(double(heard[i]) / kRate, first + double(i) * beat, 0.005) << "hit " << i;
    }
}

// A sample recorded from the deck's mixer is the deck's sound and is loaded into the slot
// as its file; saved, it moves under the name given (never over another file); kept but
// never saved, it stays in the loop-samples folder when the slot records again and when
// the slot goes. Only a recording that is not kept (the deck lets go of it) is deleted.
TEST(SamplerSlot, SampleRecordedFromTheDeckIsKeptAndLoaded)
{
    kt::TempHome home;
    NullDeck rig;
    std::vector<float> music = samplertest::music(kRate * 2);
    int position = 0;
    struct Source { std::vector<float>* data; int* at; };
    Source src{&music, &position};
    const snd::Handle player = snd::createStream(
        kRate, 2,
        [](float* out, int n, void* user) {
            auto* s = static_cast<Source*>(user);
            std::copy_n(s->data->begin() + long(*s->at) * 2, size_t(n) * 2, out);
            *s->at += n;
            return n;
        },
        &src);
    snd::mixerAddSource(rig.deckMixer(), player, 0);
    dj::audio::BassRecordStream recorder;
    QString saved;
    for (bool save : {true, false}) {
        auto slot = std::make_unique<BassSample3>(3, 1);
        slot->mixerHandle = rig.deckMixer();
        Reports reports;
        reports.attach(*slot);
        const long long from = (long long)(rig.master().size() / 2);
        ASSERT_TRUE(recorder.recordSampleStart(slot.get(), rig.deckMixer()));
        EXPECT_FALSE(recorder.recordSampleStart(slot.get(), rig.deckMixer())) << "one recording at a time";
        rig.render(kRate / 2);
        const QString recording = slot->recordPath();
        ASSERT_TRUE(recording.startsWith(dj::get_loop_samples_directory()));
        ASSERT_TRUE(recorder.recordSampleStop(slot.get(), false));
        EXPECT_EQ(slot->filePath(), recording);
        EXPECT_TRUE(slot->recordPath().isEmpty()) << "a kept recording is no longer a recording to delete";
        ASSERT_TRUE(slot->isLoaded());
        EXPECT_TRUE(QFileInfo::exists(recording));
        EXPECT_EQ(reports.count(dj::AUDIO_loaded_file), 1);
        EXPECT_NEAR(slot->getLength(), 0.5, 0.01);
        // The file holds what the deck played, sample for sample.
        const std::vector<float> got = decodeAll(recording);
        const std::vector<float> master = rig.master();
        ASSERT_GE(got.size(), size_t(kRate / 2) * 2 - 2 * NullDeck::kBlock);
        long long wrong = 0;
        for (size_t i = 0; i < got.size(); ++i)
            wrong += std::fabs(got[i] - master[size_t(from) * 2 + i]) > 1e-6f;
        EXPECT_EQ(wrong, 0);
        if (save) {
            const QString taken = home.path() + "/taken.wav";
            QFile(taken).open(QIODevice::WriteOnly);
            EXPECT_FALSE(slot->saveSample(taken)) << "never over another file";
            EXPECT_EQ(slot->filePath(), recording);
            // The kept recording, saved under its own name, loses the name's first
            // character; saved under that name again it is no longer a recording and stays.
            ASSERT_TRUE(slot->saveSample(recording));
            const QString shortened = QFileInfo(recording).path() + "/" + QFileInfo(recording).fileName().mid(1);
            EXPECT_EQ(slot->filePath(), shortened);
            EXPECT_TRUE(slot->recordPath().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(recording));
            EXPECT_TRUE(slot->saveSample(shortened));
            EXPECT_EQ(slot->filePath(), shortened);
            const QString recordingNow = shortened;
            saved = home.path() + "/rec_take.wav";
            ASSERT_TRUE(slot->saveSample(saved));
            EXPECT_EQ(slot->filePath(), saved);
            EXPECT_EQ(slot->displayName(), QString("rec_take"));
            EXPECT_FALSE(QFileInfo::exists(recordingNow));
            slot.reset();
            EXPECT_TRUE(QFileInfo::exists(saved)) << "a saved recording stays";
            EXPECT_EQ(decodeAll(saved), got);
        } else {
            // The slot records again: the kept one stays, the new one is the slot's file.
            ASSERT_TRUE(recorder.recordSampleStart(slot.get(), rig.deckMixer()));
            rig.render(kRate / 4);
            ASSERT_TRUE(recorder.recordSampleStop(slot.get(), false));
            QString again = slot->filePath();
            EXPECT_NE(again, recording);
            EXPECT_TRUE(QFileInfo::exists(recording));
            // The second one saved under its own name loses its first character too.
            ASSERT_TRUE(slot->saveSample(again));
            again = QFileInfo(again).path() + "/" + QFileInfo(again).fileName().mid(1);
            EXPECT_EQ(slot->filePath(), again);
            slot.reset();
            EXPECT_TRUE(QFileInfo::exists(recording)) << "a kept recording stays when its slot goes";
            EXPECT_TRUE(QFileInfo::exists(again));
            // One the deck lets go of before it is kept is deleted.
            auto other = std::make_unique<BassSample3>(2, 1);
            other->mixerHandle = rig.deckMixer();
            ASSERT_TRUE(recorder.recordSampleStart(other.get(), rig.deckMixer()));
            const QString dropped = other->recordPath();
            rig.render(kRate / 4);
            ASSERT_TRUE(recorder.recordSampleStop(other.get(), true));
            EXPECT_FALSE(QFileInfo::exists(dropped));
        }
    }
    snd::freeChannel(player);
}

// A loop cut that cannot be written (the file-size limit stands in for a full disk) leaves
// nothing half-written: the same span cut before keeps its whole file, and a span never cut
// leaves no file.
TEST(SamplerSlot, ALoopCutThatCannotBeWrittenLeavesTheEarlierCutWhole)
{
    kt::TempHome home;
    const QString source = home.path() + "/groove.wav";
    ASSERT_TRUE(kt::writeTestWav(source, beats(10.0, kRate, 2), kRate, 2, false));
    NullDeck rig;
    BassSample3 slot(1, 1);
    slot.mixerHandle = rig.deckMixer();
    ASSERT_TRUE(slot.openLoop(source, 2.0, 6.0));
    const QString cut = BassSample3::loopFileName(source, 2.0, 6.0);
    QFile before(cut);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray whole = before.readAll();
    before.close();
    ASSERT_GT(whole.size(), 4 * kRate * 4 - 1);

    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool again = slot.openLoop(source, 2.0, 6.0);
    const bool other = slot.openLoop(source, 3.0, 7.5);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_FALSE(again);
    EXPECT_FALSE(other);
    QFile after(cut);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == whole) << "the earlier cut is whole";
    EXPECT_FALSE(QFileInfo::exists(BassSample3::loopFileName(source, 3.0, 7.5)));
    EXPECT_EQ(QDir(QFileInfo(cut).path()).entryList(QDir::Files), QStringList{QFileInfo(cut).fileName()})
        << "nothing written aside is left";
}
