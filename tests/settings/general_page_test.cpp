// The general page from document in to document out: repair of missing and garbled keys,
// the runtime copies the engine reads, the language choice, the notices 18 and 19, Default
// and Cancel, and the waveform colour themes of "colors.xml".

#include "settings_support.h"

#include "app/app_settings.h"
#include "app/nametables.h"
#include "audio/BassDetectPeaksThread.h"
#include "settings/settings_general_ui.h"
#include "settings/waveform_color_themes.h"

#include <QComboBox>
#include <QFile>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dj;

namespace {

// Puts a theme file on disk for the code under test and hands back its path. An existing
// "colors.xml" in the folder is replaced, so a test can call this repeatedly with one folder. The
// QFile closes when the function returns, which flushes the text before a reader opens it. The
// fixture registers the path before a test body constructs its page, because the page takes its
// themes during construction; the ColorThemes test passes the path straight to the reader instead.
QString writeThemes(const QString& folder, const QByteArray& text)
{
    const QString path = folder + "/colors.xml";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// Five theme elements, of which three are usable: index 0 is "First" with red and green, index 1
// is "Second", and index 2 is the repeated "First". The tests below use these indexes, so adding
// or moving a theme here shifts their expectations.
const QByteArray kThemes = R"(<colors>
 <theme name="First"><c colorRGB="#ff0000"/><c colorRGB="#00ff00"/></theme>
 <theme name=""><c colorRGB="#ffffff"/></theme>
 <theme name="Empty"/>
 <theme name="Second"><c colorRGB="#0000ff"/><!-- a note --><c colorRGB="green"/><c colorRGB="nonsense"/></theme>
 <theme name="First"><c colorRGB="#123456"/></theme>
</colors>)";

// The themes path is set through a free function and outlives the page, so TearDown clears it
// before the temporary folder is deleted with the fixture. SetUp has to run before the page
// exists, which is why tests construct the page in their own body and not as a member here.
class GeneralPage : public ::testing::Test {
protected:
    void SetUp() override { set_color_themes_path(writeThemes(dir.path(), kThemes)); }
    void TearDown() override { set_color_themes_path(QString()); }
    QTemporaryDir dir;
    st::Store fixture;
};

TEST_F(GeneralPage, AnEmptyDocumentGetsEveryKeyAndTheFirstThemeWhichIsSent)
{
    // Plants a colour that no theme contains. The colours belong to the class and not to an
    // object, so without this a value left by an earlier test could satisfy the check further
    // down.
    audio::BassDetectPeaksThread::SetWaveformColors(1, std::array<unsigned, 1>{0xFF010203u}.data());
    settings_general_ui page;
    const struct { const char* key; const char* value; } expected[] = {
        {"max-file-size-decompression", "15"}, {"skin-resizing-fast", "0"}, {"pitch-reset", "1"},
        {"EQ-reset", "1"}, {"FX-reset", "0"}, {"auto-pitch-matching", "0"}, {"auto_cue_first_beat", "1"},
        {"magic_fade_pitch_reset", "1"}, {"sequencer_auto_sync", "1"}, {"auto-headphones", "1"},
        {"cpu-optimization", "1"}, {"song-end-alert", "30"}, {"tonality-standard-notation", "1"},
        {"jog-pitch-bend-sensitivity", "22"}, {"scratch-sensitivity", "50"}, {"cue-sensitivity", "50"},
        {"high_performance", "1"}, {"waveform-color-theme", "First"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(fixture.get(SETTINGS_GENERAL, e.key), e.value) << e.key;
    // The language key is the exception to the table above: it still reads as empty after
    // construction.
    EXPECT_TRUE(fixture.get(SETTINGS_GENERAL, "lang-file-sufix").isEmpty());
    // "#ff0000" carries no alpha, and arrives as 0xFFFF0000, fully opaque.
    EXPECT_EQ(audio::BassDetectPeaksThread::waveformColors(), (QVector<unsigned>{0xFFFF0000u, 0xFF00FF00u}))
        << "the first theme colours the waveforms from the start";
    EXPECT_EQ(global_settings.songEndAlertNow(), 30);
    EXPECT_EQ(global_settings.jogPitchBendSensitivityNow(), 22);
    EXPECT_TRUE(global_settings.sequencerAutoSyncNow());
}

TEST_F(GeneralPage, MissingAndGarbledKeysTakeTheirDefaultWrittenBackAtOnce)
{
    // One stored text is tried under a whole-number key and an on/off key together; nullptr stands
    // for a key that is not there. "1.5" is no whole number, so both keys take their defaults, 30
    // and on. "-4" is one, so the number stays -4 and the flag is on, as for other values that are
    // not zero.
    struct Case { const char* stored; bool repaired; int number; bool flag; };
    const Case cases[] = {
        {nullptr, true, 30, true}, {"", true, 30, true}, {"abc", true, 30, true},
        {"1.5", true, 30, true}, {"2", false, 2, true}, {"0", false, 0, false}, {"-4", false, -4, true},
        {"500", false, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // Starts from an empty document again. Otherwise the value written back in the previous
        // round would still be there and the missing-key case would not be tested.
        fixture.reload("<config/>");
        if (c.stored) {
            fixture.set(SETTINGS_GENERAL, "song-end-alert", c.stored);
            fixture.set(SETTINGS_GENERAL, "pitch-reset", c.stored);
        }
        settings_general_ui page;
        EXPECT_EQ(global_settings.song_end_alert, c.number) << "a stored number is taken as it is";
        EXPECT_EQ(global_settings.pitch_reset, c.flag);
        // Every key is in its stored form after the construction's commit.
        EXPECT_EQ(fixture.get(SETTINGS_GENERAL, "song-end-alert"), QString::number(c.number));
        // An on/off key is normalised even when its text was readable: "2" comes back as "1" here,
        // while the same "2" stays "2" under the number key.
        EXPECT_EQ(fixture.get(SETTINGS_GENERAL, "pitch-reset"), c.flag ? "1" : "0");
    }
    // 500 shows at the slider's end, and stays 500.
    settings_general_ui shown;
    auto* slider = shown.findChild<QSlider*>("slider_song_end_alert");
    ASSERT_NE(slider, nullptr);
    // The last case left 500 in the document. The slider stops at 120, and the next check makes
    // sure that this limited value does not flow back into the setting when the page is merely
    // constructed.
    EXPECT_EQ(slider->value(), 120);
    EXPECT_EQ(global_settings.songEndAlertNow(), 500);
}

TEST_F(GeneralPage, TheDynamicTempoChoiceReachesTheTempoAnalysisOnOk)
{
    settings_general_ui page;
    EXPECT_FALSE(global_settings.dynamicTempoNow()) << "off when the program starts";
    page.open_settings();
    page.findChild<QRadioButton*>("radio_use_dynamic_tempo_yes")->setChecked(true);
    EXPECT_FALSE(global_settings.dynamicTempoNow()) << "only an Ok applies it";
    EXPECT_TRUE(page.apply_settings());
    page.close_settings();
    // The tempo analysis picks its mode from this value for every file.
    EXPECT_TRUE(global_settings.dynamicTempoNow());
    // The way back goes through the same Ok, so the test covers both directions and leaves the
    // choice off.
    page.open_settings();
    page.findChild<QRadioButton*>("radio_use_dynamic_tempo_no")->setChecked(true);
    EXPECT_TRUE(page.apply_settings());
    page.close_settings();
    EXPECT_FALSE(global_settings.dynamicTempoNow());
}

TEST_F(GeneralPage, OkStoresTheControlsAndCancelAndDefaultStoreNothing)
{
    settings_general_ui page;
    // Counts general notices alone; the comparison adds 1 or 0. The connection is made after
    // construction, so what the page announces while it is built is not counted, and it ends with
    // the page, its context object.
    int general = 0;
    QObject::connect(&global_settings, &app_settings::settings_changed, &page,
                     [&](SettingsCategory_enum c) { general += c == SETTINGS_GENERAL; });
    page.open_settings();
    page.findChild<QSlider*>("slider_scratch_sensitivity")->setValue(80);
    page.findChild<QRadioButton*>("radio_clock")->setChecked(true);
    page.cancel_settings();
    page.close_settings();
    EXPECT_EQ(fixture.get(SETTINGS_GENERAL, "scratch-sensitivity"), "50");
    EXPECT_EQ(page.findChild<QSlider*>("slider_scratch_sensitivity")->value(), 50) << "Cancel shows the stored value";
    EXPECT_EQ(general, 0);

    page.open_settings();
    page.findChild<QSlider*>("slider_scratch_sensitivity")->setValue(80);
    page.findChild<QRadioButton*>("radio_clock")->setChecked(true);
    EXPECT_TRUE(page.apply_settings());
    page.close_settings();
    EXPECT_EQ(fixture.get(SETTINGS_GENERAL, "scratch-sensitivity"), "80");
    EXPECT_EQ(fixture.get(SETTINGS_GENERAL, "tonality-standard-notation"), "0");
    EXPECT_EQ(global_settings.scratchSensitivityNow(), 80);
    EXPECT_EQ(general, 1);

    // The whole document is compared, not single keys, so a change to a key that this test does
    // not name would show too.
    const QString before = fixture.store()->documentText();
    page.open_settings();
    page.default_settings();
    EXPECT_EQ(page.findChild<QSlider*>("slider_scratch_sensitivity")->value(), 50);
    EXPECT_TRUE(page.findChild<QRadioButton*>("radio_standard")->isChecked());
    page.cancel_settings();
    page.close_settings();
    EXPECT_EQ(fixture.store()->documentText(), before) << "Default and Cancel change nothing stored";
    // The stored value is now 80 from the Ok above, not the default 50. A slider still at 50 would
    // mean that Cancel had kept what Default put into the controls.
    EXPECT_EQ(page.findChild<QSlider*>("slider_scratch_sensitivity")->value(), 80);
}

TEST_F(GeneralPage, HighPerformanceOffAnnounces18AtTheClickAnd19AfterStoring)
{
    QList<int> codes;
    fixture.set(SETTINGS_GENERAL, "high_performance", "0");
    {
        // The listener must be connected before the page exists, since the notice under test is
        // sent from the constructor. The guard limits the connection to this block; without it the
        // first listener would go on adding codes beside the second one and the later lists would
        // hold duplicates.
        QObject guard;
        QObject::connect(&global_settings, &app_settings::settings_changed, &guard,
                         [&](SettingsCategory_enum c) { codes << int(c); });
        settings_general_ui page;
        EXPECT_EQ(codes, QList<int>{19}) << "construction: no general notice, 19 for a stored off";
    }
    fixture.set(SETTINGS_GENERAL, "high_performance", "1");
    settings_general_ui page;
    // Drops whatever the second page announced while it was built, so the lists below start at the
    // click.
    codes.clear();
    QObject::connect(&global_settings, &app_settings::settings_changed, &page,
                     [&](SettingsCategory_enum c) { codes << int(c); });
    page.open_settings();
    // The click takes effect before Ok: notice 18 is out and the runtime value is already off. Ok
    // then adds 19 and 10 in that order, giving 18, 19, 10.
    page.findChild<QRadioButton*>("_HPNoRadioButton")->setChecked(true);
    EXPECT_EQ(codes, QList<int>{18});
    EXPECT_FALSE(global_settings.highPerformanceNow());
    page.apply_settings();
    page.close_settings();
    EXPECT_EQ(codes, (QList<int>{18, 19, 10}));
    EXPECT_EQ(fixture.get(SETTINGS_GENERAL, "high_performance"), "0");

    codes.clear();
    page.open_settings();
    page.findChild<QRadioButton*>("_HPYesRadioButton")->setChecked(true);
    page.apply_settings();
    page.close_settings();
    EXPECT_EQ(codes, (QList<int>{18, 10})) << "switched on: no 19";
}

TEST_F(GeneralPage, TheLanguageIsAlwaysACodeOfTheTable)
{
    struct Case { const char* stored; int index; };
    // The index is the position in the language box. The last two texts, one shaped like a locale
    // name and one like a path, both end at entry 2.
    const Case cases[] = {{"pt", 10}, {"ja", 8}, {"sv_SE", 2}, {"../../tmp/evil", 2}};
    for (const Case& c : cases) {
        fixture.reload("<config/>");
        fixture.set(SETTINGS_GENERAL, "lang-file-sufix", c.stored);
        settings_general_ui page;
        EXPECT_EQ(page.findChild<QComboBox*>("comboBox")->currentIndex(), c.index) << c.stored;
    }
    settings_general_ui page;
    // Has to be in place before the index changes: the notice is modal and would hold up the test
    // until something clicked its button. The page starts at entry 2, so choosing 5 is a real
    // change, and it is stored without an Ok.
    st::ModalAnswerer answer([](QWidget* box) { st::clickButton(box, "Ok"); });
    page.findChild<QComboBox*>("comboBox")->setCurrentIndex(5);
    EXPECT_EQ(answer.answered(), 1) << "the restart notice";
    EXPECT_EQ(fixture.get(SETTINGS_GENERAL, "lang-file-sufix"), "de");
}

TEST_F(GeneralPage, AnotherThemeAfterOkIsSentAndAnnouncedOnceDefaultSendsTheFirstAtOnce)
{
    settings_general_ui page;
    ASSERT_EQ(page.themes().size(), 3) << "unnamed and empty themes are skipped, names may repeat";
    EXPECT_EQ(page.themes().at(1).colors.size(), 4) << "a comment adds a colour";
    // Entry 1 is the comment between the two colour elements. It takes a place in the list, so
    // "green" is entry 2 and "nonsense" entry 3.
    EXPECT_FALSE(page.themes().at(1).colors.at(1).isValid());
    QList<int> codes;
    QObject::connect(&global_settings, &app_settings::settings_changed, &page,
                     [&](SettingsCategory_enum c) { codes << int(c); });
    page.open_settings();
    page.findChild<QComboBox*>("waveform_theme_combobox")->setCurrentIndex(1);
    page.apply_settings();
    page.close_settings();
    EXPECT_EQ(codes.count(17), 1);
    EXPECT_EQ(fixture.get(SETTINGS_GENERAL, "waveform-color-theme"), "Second");
    // The comment and the colour that does not read reach the scan as opaque black.
    EXPECT_EQ(audio::BassDetectPeaksThread::waveformColors(),
              (QVector<unsigned>{0xFF0000FFu, 0xFF000000u, 0xFF008000u, 0xFF000000u}));

    page.open_settings();
    page.default_settings();
    EXPECT_EQ(audio::BassDetectPeaksThread::waveformColors().first(), 0xFFFF0000u) << "Default sends at once";
    page.cancel_settings();
    page.close_settings();
    EXPECT_EQ(audio::BassDetectPeaksThread::waveformColors().first(), 0xFF0000FFu) << "Cancel sends the stored one";
    // Default and Cancel both send colours to the scan but announce nothing: the count is still
    // the one from the Ok.
    EXPECT_EQ(codes.count(17), 1);
}

TEST(ColorThemes, HostileFilesGiveNoThemes)
{
    QTemporaryDir dir;
    // A hundred elements opened inside one another and none closed.
    QByteArray deep = "<colors><theme name=\"x\">";
    for (int i = 0; i < 100; ++i)
        deep += "<c>";
    EXPECT_TRUE(read_color_themes(writeThemes(dir.path(), deep)).isEmpty()) << "unfinished and deep";
    // The theme has a name and a readable colour, yet nothing of it is returned because the root
    // element is never closed: a file counts as a whole or not at all.
    EXPECT_TRUE(read_color_themes(writeThemes(dir.path(), "<colors><theme name='x'><c colorRGB='#fff'/>")).isEmpty());
    EXPECT_TRUE(read_color_themes(writeThemes(dir.path(), QByteArray(3 << 20, ' ') + "<colors/>")).isEmpty());
    EXPECT_TRUE(read_color_themes(dir.path() + "/missing.xml").isEmpty());
    QByteArray twenty = "<colors><theme name=\"wide\">";
    // Counting from 0x100000 keeps the hex text at six digits, "#100000" to "#100013", so the
    // twenty colours are valid and distinct.
    for (int i = 0; i < 20; ++i)
        twenty += "<c colorRGB=\"#" + QByteArray::number(0x100000 + i, 16) + "\"/>";
    twenty += "</theme></colors>";
    const QList<color_theme> themes = read_color_themes(writeThemes(dir.path(), twenty));
    ASSERT_EQ(themes.size(), 1);
    EXPECT_EQ(themes.first().colors.size(), 20);
    // The reader returns all twenty colours; the limit of 16 is applied by the scan, as the next
    // check shows. The ramp is a temporary, and its pointer holds until this call returns.
    audio::BassDetectPeaksThread::SetWaveformColors(20, color_theme_ramp(themes.first()).constData());
    EXPECT_EQ(audio::BassDetectPeaksThread::waveformColors().size(), 16) << "the scan takes the first 16";
}

} // namespace
