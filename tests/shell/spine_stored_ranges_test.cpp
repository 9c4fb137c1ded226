// Values a hand-edited (or damaged) config.xml holds: the program starts over a document of
// out-of-range values (not a number, infinite, 1e308, negative, huge integers, empty), holds
// the engine's and the decks' values to their ranges, plays within full scale and writes
// those values back in range; the settings pages take a whole number as it reads and the
// factory value for any other text.

#include "program_rig.h"

#include "app/app_settings.h"
#include "app/nametables.h"
#include "app/settings_manager.h"
#include "audio/BassControl.h"
#include "audio/deck/BassStream.h"
#include "testkit/testkit.h"
#include "view/button_view.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Row {
    const char* name;
    const char* real;   // every stored real number
    const char* whole;  // every stored whole number
    double pitchRange;  // the pitch range in percent this row's "pitch-range" gives
};

void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.name;
}

// The settings document of a row: every numeric value the start-up reads.
QByteArray document(const Row& r)
{
    const QString real = QString::fromLatin1(r.real), whole = QString::fromLatin1(r.whole);
    QString xml = QStringLiteral("<config>\n<audio>\n");
    xml += QStringLiteral("<master-volume>%1</master-volume>\n<headphone-volume>%1</headphone-volume>\n").arg(real);
    xml += QStringLiteral("<pitch-range>%1</pitch-range>\n").arg(whole);
    xml += QStringLiteral("<audio-elements-num>%1</audio-elements-num>\n<outputs-samplerate>%2</outputs-samplerate>\n")
               .arg(whole, real);
    xml += QStringLiteral("<samples-num>4</samples-num>\n<sample1-1 file=\"\" volume=\"%1\" loop=\"1\"/>\n").arg(whole);
    xml += QStringLiteral("<FX-effect-1 slot0=\"%1 %2 %2\" slot1=\"0 %2 %2\"/>\n").arg(whole, real);
    xml += QStringLiteral("</audio>\n<general>\n");
    for (const char* key : {"max-file-size-decompression", "song-end-alert", "jog-pitch-bend-sensitivity",
                            "scratch-sensitivity", "cue-sensitivity"})
        xml += QStringLiteral("<%1>%2</%1>\n").arg(QLatin1String(key), whole);
    xml += QStringLiteral("<vumeter-scale-factor>%1</vumeter-scale-factor>\n").arg(real);
    xml += QStringLiteral("</general>\n<mixer>\n");
    for (const char* key : {"crossfader_type", "eq_type", "gain_lower_limit", "gain_upper_limit"})
        xml += QStringLiteral("<%1>%2</%1>\n").arg(QLatin1String(key), whole);
    xml += QStringLiteral("<crossfader_deck_a L0=\"0,0\" L1=\"%1,%1\" L2=\"200,200\"/>\n").arg(whole);
    xml += QStringLiteral("<crossfader_deck_b R0=\"0,%1\" R1=\"100,0\" R2=\"200,0\"/>\n").arg(whole);
    xml += QStringLiteral("</mixer>\n<browser>\n<track-cover>%1</track-cover>\n<color-intensity>%2</color-intensity>\n"
                          "<pre-listen-time>%1</pre-listen-time>\n</browser>\n</config>\n")
               .arg(whole, real);
    return xml.toUtf8();
}

// The number a key of the written document holds, NaN when it is none.
double written(const QString& category, const QString& key)
{
    QFile f(dj::settings_manager::documentPath());
    QDomDocument doc;
    if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
        return NAN;
    bool ok = false;
    const double v =
        doc.documentElement().firstChildElement(category).firstChildElement(key).text().toDouble(&ok);
    return ok ? v : NAN;
}

bool within(double v, double lo, double hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

class StoredRanges : public ::testing::TestWithParam<Row> {};

TEST_P(StoredRanges, EveryStoredValueReachesTheProgramInItsRange)
{
    const Row& row = GetParam();
    kt::TempHome home;
    const QString folder = home.path() + QStringLiteral("/Documents/KELVRA 18");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(folder + QStringLiteral("/config.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(document(row));
    }
    const QString track = QDir(home.path()).filePath(QStringLiteral("loud.wav"));
    ASSERT_TRUE(rig::writeMusicWav(track, 20));

    {
        // A huge record count must not hold the start-up.
        rig::Program program;
        ASSERT_TRUE(program.started());
        auto* engine = program.engine();

        // The engine's levels and pitch range.
        float master = -1, phones = -1;
        double pitchMax = 0;
        float fade[3][2];
        rig::onEngine([&] {
            master = engine->getMasterVolume();
            phones = engine->getHeadphoneVolume();
            pitchMax = program.deck(1)->pitchProperty()->max;
            for (int i = 0; i < 3; ++i)
                engine->getFadeValues1(float(i * 50), fade[i][0], fade[i][1]);
        });
        EXPECT_TRUE(within(master, 0, 1)) << master;
        EXPECT_TRUE(within(phones, 0, 1)) << phones;
        if (QByteArray(row.real).isEmpty()) {
            EXPECT_EQ(master, 1.0f);
            EXPECT_EQ(phones, 0.5f);
        }
        EXPECT_EQ(pitchMax, row.pitchRange);
        for (auto& f : fade) {
            EXPECT_TRUE(within(f[0], 0, 1)) << f[0];
            EXPECT_TRUE(within(f[1], 0, 1)) << f[1];
        }

        // The pages' runtime settings: a whole number as it reads, else the factory value.
        bool whole = false;
        const int n = QString::fromLatin1(row.whole).toInt(&whole, 10);
        auto page = [&](int factory) { return whole ? n : factory; };
        const dj::app_settings_values v = dj::global_settings.snapshot();
        EXPECT_EQ(v.max_file_size_decompression, page(15));
        EXPECT_EQ(v.song_end_alert, page(30));
        EXPECT_EQ(v.jog_pitch_bend_sensitivity, page(22));
        EXPECT_EQ(v.scratch_sensitivity, page(50));
        EXPECT_EQ(v.cue_sensitivity, page(50));
        EXPECT_EQ(v.mixer.gain_upper_limit, page(80));
        EXPECT_EQ(v.browser.track_cover, page(2));
        for (const QPointF& p : v.mixer.curve_a + v.mixer.curve_b)
            EXPECT_TRUE(within(p.x(), 0, 100) && within(p.y(), 0, 100)) << p.x() << "," << p.y();
        // An intensity is a finite number the slider's hundredths can say.
        EXPECT_TRUE(within(v.browser.color_intensity, -1.0e6, 1.0e6)) << v.browser.color_intensity;
        EXPECT_TRUE(std::find(std::begin(dj::prelisten_time), std::end(dj::prelisten_time),
                              int(v.browser.prelisten_time)) != std::end(dj::prelisten_time))
            << v.browser.prelisten_time;
        EXPECT_TRUE(within(v.sound_params.sample_rate, 8000, 384000)) << v.sound_params.sample_rate;

        // Music played from the skin stays within full scale on Master.
        ASSERT_TRUE(program.drop(1, track));
        ASSERT_TRUE(program.waitLoaded(1));
        const QList<dj::view::button_view*> play = program.buttons(dj::UI_play_pause, 1);
        ASSERT_FALSE(play.isEmpty());
        program.click(play.first());
        ASSERT_TRUE(rig::waitFor([&] {
            bool on = false;
            rig::onEngine([&] { on = program.deck(1)->isPlaying(); });
            return on;
        }, 5000));
        const std::vector<float> out = program.renderMaster(44100 * 4);
        float peak = 0;
        bool finite = true;
        for (float s : out) {
            finite = finite && std::isfinite(s);
            peak = std::max(peak, std::fabs(s));
        }
        EXPECT_TRUE(finite);
        EXPECT_LE(peak, 1.0f);
        if (QByteArray(row.real).isEmpty())
            EXPECT_GT(peak, 0.05f) << "the deck is not heard";
    }

    // What the program wrote back is in range too.
    EXPECT_TRUE(within(written(QStringLiteral("audio"), QStringLiteral("master-volume")), 0, 1));
    EXPECT_TRUE(within(written(QStringLiteral("audio"), QStringLiteral("headphone-volume")), 0, 1));
    bool whole = false;
    const int n = QString::fromLatin1(row.whole).toInt(&whole, 10);
    EXPECT_EQ(written(QStringLiteral("general"), QStringLiteral("song-end-alert")), whole ? n : 30);
    EXPECT_EQ(written(QStringLiteral("general"), QStringLiteral("scratch-sensitivity")), whole ? n : 50);
    EXPECT_TRUE(within(written(QStringLiteral("audio"), QStringLiteral("pitch-range")), 0, 9));
}

// An empty "pitch-range" gives the widest range; one that is not a whole number gives the
// first; a whole number beyond the table is held at its end.
INSTANTIATE_TEST_SUITE_P(HandEdited, StoredRanges,
                         ::testing::Values(Row{"nan", "nan", "nan", 6}, Row{"inf", "inf", "-inf", 6},
                                           Row{"huge", "1e308", "1e308", 6},
                                           Row{"negative", "-3.5", "-7", 6},
                                           Row{"hugeInts", "99999999999999999999", "2147483647", 100},
                                           Row{"empty", "", "", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
