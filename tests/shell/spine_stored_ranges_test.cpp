// Values a hand-edited (or damaged) config.xml holds are held to their ranges before they
// reach the engine, the decks, the mixer or the pages' runtime settings: the program starts
// over a document of out-of-range values (not a number, infinite, 1e308, negative, huge
// integers, empty), plays within full scale, and writes values in range back.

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

        // The pages' runtime settings.
        const dj::app_settings_values v = dj::global_settings.snapshot();
        EXPECT_TRUE(within(v.max_file_size_decompression, 0, 31)) << v.max_file_size_decompression;
        EXPECT_TRUE(within(v.song_end_alert, 0, 120)) << v.song_end_alert;
        EXPECT_TRUE(within(v.jog_pitch_bend_sensitivity, 0, 100)) << v.jog_pitch_bend_sensitivity;
        EXPECT_TRUE(within(v.scratch_sensitivity, 0, 100)) << v.scratch_sensitivity;
        EXPECT_TRUE(within(v.cue_sensitivity, 0, 100)) << v.cue_sensitivity;
        EXPECT_TRUE(within(v.mixer.crossfader_type, 0, 3)) << v.mixer.crossfader_type;
        EXPECT_TRUE(within(v.mixer.eq_type, 0, 3)) << v.mixer.eq_type;
        EXPECT_TRUE(within(v.mixer.gain_lower_limit, 0, 100)) << v.mixer.gain_lower_limit;
        EXPECT_TRUE(within(v.mixer.gain_upper_limit, 0, 100)) << v.mixer.gain_upper_limit;
        for (const QPointF& p : v.mixer.curve_a + v.mixer.curve_b)
            EXPECT_TRUE(within(p.x(), 0, 100) && within(p.y(), 0, 100)) << p.x() << "," << p.y();
        EXPECT_TRUE(within(v.browser.color_intensity, 0, 1)) << v.browser.color_intensity;
        EXPECT_TRUE(within(v.browser.track_cover, 0, 2)) << v.browser.track_cover;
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
    EXPECT_TRUE(within(written(QStringLiteral("general"), QStringLiteral("song-end-alert")), 0, 120));
    EXPECT_TRUE(within(written(QStringLiteral("general"), QStringLiteral("scratch-sensitivity")), 0, 100));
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
