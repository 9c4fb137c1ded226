// The mixer page from document in to document out: repair of the plain keys, the stored
// curves (L0.. and R0..), the value sent to the engine (halved, queued into another
// thread), Default and the high-performance notices 18 and 19.

#include "settings_support.h"

#include "app/app_settings.h"
#include "settings/HoverPoints.h"
#include "settings/MixerWidget.h"
#include "settings/mixer_curves.h"
#include "settings/settings_mixer_ui.h"

#include <QComboBox>
#include <QRadioButton>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace dj;

namespace {

// Returns deck A's curve as it is stored, one "x,y" text under each L key, so a test can compare
// what was written instead of what the page shows.
QMap<QString, QString> curveA(const settings_manager* = nullptr)
{
    return settings_manager::instance()->get_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", false, "", "");
}

// Goes through QList because QPolygonF is built from a list. The parentheses of the call also keep
// the commas between the points from splitting the arguments of EXPECT_EQ.
QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

TEST(MixerPage, AFreshProfileStoresEveryKeyAndTheMixCurvesAndSendsThemHalved)
{
    st::Store fixture;
    // Construction alone must fill the store: neither open_settings nor apply_settings is called
    // before the keys are read back.
    settings_mixer_ui page;
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "crossfader_type"), "0");
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "eq_type"), "0");
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "autogain"), "1");
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "gain_lower_limit"), "90");
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "gain_upper_limit"), "80");
    const QMap<QString, QString> a = curveA();
    // The whole map is compared, so a missing key or one too many fails as well. The extra
    // parentheses shield the template and brace commas from the macro.
    EXPECT_EQ(a, (QMap<QString, QString>{{"L0", "0,0"}, {"L1", "120,0"}, {"L2", "166,200"}, {"L3", "200,200"}}));
    EXPECT_EQ(settings_manager::instance()->get_advanced_property(SETTINGS_MIXER, "crossfader_deck_b", false, "", ""),
              (QMap<QString, QString>{{"R0", "0,200"}, {"R1", "33,200"}, {"R2", "80,0"}, {"R3", "200,0"}}));
    const cfg_mixer runtime = global_settings.snapshot().mixer;
    // The editor and the store work on a 0 to 200 square, the runtime values on 0 to 100. Deck A's
    // stored "166,200" becomes (83, 100), and deck B's "33,200" becomes (16.5, 100), so the
    // runtime points need fractions although the stored ones are whole.
    EXPECT_EQ(runtime.curve_a, (QList<QPointF>{{0, 0}, {60, 0}, {83, 100}, {100, 100}}));
    EXPECT_EQ(runtime.curve_b, (QList<QPointF>{{0, 100}, {16.5, 100}, {40, 0}, {100, 0}}));
    EXPECT_TRUE(global_settings.autogainNow());
}

// The receiver of the start-up hand-over, in a thread of its own as the engine is.
class Receiver : public QObject {
public:
    // Atomic because the test thread polls it while the receiver's thread raises it.
    std::atomic<int> count{0};
    cfg_mixer last;
    QThread* thread = nullptr;
    void receive(cfg_mixer values)
    {
        last = values;
        thread = QThread::currentThread();
        // Raised last: once the test sees 1, the plain fields last and thread have already been
        // written and can be read without a lock.
        ++count;
    }
};

// Follows one value from emitMixerValues on the test thread to a slot that runs in the receiver's
// own event loop, with no call of open_settings on the way.
TEST(MixerPage, TheValueReachesAReceiverInAnotherThreadQueuedBeforeAnyPageWasOpened)
{
    st::Store fixture;
    // A queued call stores a copy of its argument until the other thread takes it, so Qt has to
    // know the type.
    qRegisterMetaType<cfg_mixer>("cfg_mixer");
    settings_mixer_ui page;
    QThread engineThread;
    Receiver receiver;
    // The connection is of the automatic kind, which compares threads when the signal is emitted.
    // Without this move, receive would run directly on the test thread and the pointer check below
    // would fail.
    receiver.moveToThread(&engineThread);
    engineThread.start();
    QObject::connect(&page, &settings_mixer_ui::MixerValuesChanged, &receiver, &Receiver::receive);
    page.emitMixerValues();
    ASSERT_TRUE(kt::waitFor([&] { return receiver.count == 1; }, 10000));
    engineThread.quit();
    // The thread has to be finished before engineThread goes out of scope, since destroying a
    // running QThread aborts the program.
    engineThread.wait();
    EXPECT_EQ(receiver.thread, &engineThread);
    EXPECT_EQ(receiver.last.curve_a, (QList<QPointF>{{0, 0}, {60, 0}, {83, 100}, {100, 100}}))
        << "the engine gets the Mix curves, not empty ones";
    EXPECT_EQ(receiver.last.curve_b.size(), 4);
    EXPECT_EQ(receiver.last.crossfader_type, 0);
}

TEST(MixerPage, PlainKeysAreRepairedWhenMissingOrGarbled)
{
    // A null stored means the key is left out. Of autogain only the first character counts: '0'
    // expects off, anything else on. The flag repaired concerns eq_type, which is expected to be 0
    // when it is set and the stored number otherwise.
    struct Case { const char* stored; const char* autogain; bool repaired; };
    const Case cases[] = {
        {nullptr, "1", true}, {"", "1", true}, {"abc", "1", true}, {"1.5", "1", true}, {"2", "2", false},
        {"0", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // A new store for each case, so that a value repaired in one round cannot be found by the
        // next.
        st::Store fixture;
        // Leaving the key out differs from storing "", which writes an empty value; both must end
        // in the factory value.
        if (c.stored) {
            fixture.set(SETTINGS_MIXER, "autogain", c.stored);
            fixture.set(SETTINGS_MIXER, "eq_type", c.stored);
        }
        std::unique_ptr<settings_mixer_ui> page(new settings_mixer_ui);
        // The construction's close writes the checked state back, so a stored 2 reads as on.
        EXPECT_EQ(fixture.get(SETTINGS_MIXER, "autogain"), QString(c.autogain[0] == '0' ? "0" : "1"));
        EXPECT_EQ(page->values().autogain, c.autogain[0] != '0');
        const int eq = page->values().eq_type;
        // A stored "2" is a valid equalizer type and stays 2, while "1.5" is no whole number and
        // gives 0.
        EXPECT_EQ(eq, c.repaired ? 0 : QString(c.stored).toInt());
    }
}

TEST(MixerPage, StoredCurvesAreShownAsStoredPinnedAtBothEndsAndBrokenOnesGiveMix)
{
    // With used set, both editors must show the stored points and the type must be Custom;
    // otherwise the page must fall back to Mix. The type is what the store holds before the page
    // is built.
    struct Case {
        QMap<QString, QString> a, b;
        int type;
        bool used;
    };
    const QList<Case> cases = {
        // three and five points, shown as stored whatever the type
        {{{"L0", "0,0"}, {"L1", "100,50"}, {"L2", "200,200"}},
         {{"R0", "0,200"}, {"R1", "40,100"}, {"R2", "80,0"}, {"R3", "150,0"}, {"R4", "200,0"}}, 2, true},
        // a fraction does not read
        {{{"L0", "0,0"}, {"L1", "33.5,200"}, {"L2", "200,200"}}, {{"R0", "0,200"}, {"R1", "200,0"}}, 2, false},
        // a single point
        {{{"L0", "0,0"}}, {{"R0", "0,200"}, {"R1", "200,0"}}, 2, false},
        // a point without its second number
        {{{"L0", "0,0"}, {"L1", "200"}}, {{"R0", "0,200"}, {"R1", "200,0"}}, 2, false},
        // a type the radio buttons do not know, with good curves: Custom
        {{{"L0", "0,0"}, {"L1", "200,200"}}, {{"R0", "0,200"}, {"R1", "200,0"}}, 9, true},
        // a point outside the editor's square is held at its nearest edge
        {{{"L0", "0,0"}, {"L1", "300,-50"}, {"L2", "200,200"}}, {{"R0", "0,200"}, {"R1", "200,0"}}, 2, true},
    };
    for (const Case& c : cases) {
        // The trace names a case by its second point; the single-point case has none and shows an
        // empty text.
        SCOPED_TRACE(c.a.value("L1").toStdString());
        st::Store fixture;
        fixture.set(SETTINGS_MIXER, "crossfader_type", QString::number(c.type));
        fixture.store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", c.a, false, "", "");
        fixture.store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_b", c.b, false, "", "");
        // Built only after the type and both curves are stored, because the constructor is what
        // reads them here.
        settings_mixer_ui page;
        HoverPoints* a = page.crossFader()->editorA;
        HoverPoints* b = page.crossFader()->editorB;
        if (c.used) {
            // The number of points is kept as stored, three against five in the first case, and
            // not brought to the four of a preset.
            EXPECT_EQ(a->points().size(), c.a.size());
            EXPECT_EQ(b->points().size(), c.b.size());
            EXPECT_EQ(a->pins(0), unsigned(HoverPoints::PinLeft));
            // The right pin follows the last index and not a fixed one: index 2 for three points,
            // index 4 for five.
            EXPECT_EQ(a->pins(int(c.a.size()) - 1), unsigned(HoverPoints::PinRight));
            EXPECT_EQ(b->pins(int(c.b.size()) - 1), unsigned(HoverPoints::PinRight));
            EXPECT_TRUE(page.findChild<QRadioButton*>("radioCustom")->isChecked());
            // Holds for the stored 9 as well as for 2: an unknown type with readable curves
            // becomes 2.
            EXPECT_EQ(page.values().crossfader_type, 2);
            // Each coordinate is limited by itself: 300 comes down to 200 and -50 goes up to 0.
            if (c.a.value("L1") == "300,-50")
                EXPECT_EQ(a->points().at(1), QPointF(200, 0));
        } else {
            // In these cases only deck A's curve is broken, and that is enough to turn the stored
            // type 2 into 0, on the page and, by the end of construction, in the store.
            EXPECT_TRUE(page.findChild<QRadioButton*>("radioMix")->isChecked());
            EXPECT_EQ(a->points(), polygon({{0, 0}, {120, 0}, {166, 200}, {200, 200}}));
            EXPECT_EQ(fixture.get(SETTINGS_MIXER, "crossfader_type"), "0");
        }
    }
}

TEST(MixerPage, AShorterCurveReplacesALongerOneWholeAndCancelStoresNothing)
{
    st::Store fixture;
    fixture.set(SETTINGS_MIXER, "crossfader_type", "2");
    QMap<QString, QString> six, b{{"R0", "0,200"}, {"R1", "200,0"}};
    // Gives L0 to L5 at x = 0, 40, up to 200. Six points are two more than the Scratch preset has,
    // so L4 and L5 would remain if a later save only overwrote the keys it needs.
    for (int i = 0; i < 6; ++i)
        six.insert(QStringLiteral("L%1").arg(i), QStringLiteral("%1,0").arg(i * 40));
    fixture.store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", six, false, "", "");
    fixture.store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_b", b, false, "", "");
    settings_mixer_ui page;
    // Makes sure that building the page has kept the six points; otherwise the Cancel check below
    // would prove nothing.
    ASSERT_EQ(curveA().size(), 6);

    page.open_settings();
    page.findChild<QRadioButton*>("radioScratch")->setChecked(true);
    page.cancel_settings();
    // Closing can write too, so the store is checked only after both Cancel and close.
    page.close_settings();
    EXPECT_EQ(curveA().size(), 6) << "Cancel stores nothing";
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "crossfader_type"), "2");

    page.open_settings();
    page.findChild<QRadioButton*>("radioScratch")->setChecked(true);
    EXPECT_TRUE(page.apply_settings());
    page.close_settings();
    // Equality of the whole map shows that L4 and L5 are gone, not just that L0 to L3 are new.
    EXPECT_EQ(curveA(), (QMap<QString, QString>{{"L0", "0,0"}, {"L1", "100,0"}, {"L2", "171,0"}, {"L3", "200,200"}}));
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "crossfader_type"), "1");
}

TEST(MixerPage, HamsterSwapsTheScratchCurvesAndCustomAlwaysStartsFromItsPreset)
{
    st::Store fixture;
    settings_mixer_ui page;
    page.findChild<QRadioButton*>("radioHamster")->setChecked(true);
    QPolygonF scratchA, scratchB;
    mixer_curves::preset(mixer_curves::Scratch, scratchA, scratchB);
    // Hamster has no points of its own here: editor A shows Scratch's curve for deck B, and editor
    // B the one for deck A.
    EXPECT_EQ(page.crossFader()->editorA->points(), scratchB);
    EXPECT_EQ(page.crossFader()->editorB->points(), scratchA);
    EXPECT_FALSE(page.crossFader()->editorA->editable());

    page.findChild<QRadioButton*>("radioCustom")->setChecked(true);
    EXPECT_TRUE(page.crossFader()->editorA->editable());
    // A change made by hand, which the detour over Scratch must drop.
    page.crossFader()->editorA->movePoint(1, QPointF(90, 90));
    page.findChild<QRadioButton*>("radioScratch")->setChecked(true);
    page.findChild<QRadioButton*>("radioCustom")->setChecked(true);
    // The third point tells the curves apart: 186 belongs to Custom's preset, while Scratch has
    // 171 there. So neither the moved (90, 90) nor the Scratch curve has been carried over.
    EXPECT_EQ(page.crossFader()->editorA->points(), polygon({{0, 0}, {100, 0}, {186, 0}, {200, 200}}));
}

TEST(MixerPage, DefaultWithMixAlreadyCheckedGivesMixAndStoresNothing)
{
    st::Store fixture;
    settings_mixer_ui page;
    page.open_settings();
    ASSERT_TRUE(page.findChild<QRadioButton*>("radioMix")->isChecked());
    // Moves two controls away from their defaults, so that Default has something to put back.
    page.findChild<QComboBox*>("_eqTypeComboBox")->setCurrentIndex(2);
    page.findChild<QRadioButton*>("radio_autogain_no")->setChecked(true);
    // Taken after the two changes, so the comparison at the end covers Default, Cancel and close
    // together.
    const QString before = fixture.store()->documentText();
    page.default_settings();
    // A radio button that is already checked emits no toggled signal when it is checked again, so
    // the type has to be right without one.
    EXPECT_EQ(page.values().crossfader_type, 0) << "the value agrees with the radio shown";
    EXPECT_EQ(page.findChild<QComboBox*>("_eqTypeComboBox")->currentIndex(), 0);
    EXPECT_TRUE(page.findChild<QRadioButton*>("radio_autogain_yes")->isChecked());
    page.cancel_settings();
    page.close_settings();
    EXPECT_EQ(fixture.store()->documentText(), before);
}

TEST(MixerPage, WithMixCheckedAlreadyUnreadableCurvesAndDefaultLeaveTheCurvesShown)
{
    st::Store fixture;
    fixture.set(SETTINGS_MIXER, "crossfader_type", "0");
    // Readable curves that differ from the Mix presets, stored under type 0, so the checks can
    // tell stored points from preset ones.
    const QMap<QString, QString> a{{"L0", "0,0"}, {"L1", "60,20"}, {"L2", "200,200"}};
    const QMap<QString, QString> b{{"R0", "0,200"}, {"R1", "140,20"}, {"R2", "200,0"}};
    fixture.store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", a, false, "", "");
    fixture.store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_b", b, false, "", "");
    settings_mixer_ui page;
    const QPolygonF shownA = polygon({{0, 0}, {60, 20}, {200, 200}});
    ASSERT_TRUE(page.findChild<QRadioButton*>("radioMix")->isChecked());
    ASSERT_EQ(page.crossFader()->editorA->points(), shownA);

    // The stored curve no longer reads: Mix is checked already, so its presets do not come.
    fixture.store()->set_advanced_property(SETTINGS_MIXER, "crossfader_deck_a", {{"L0", "0,0"}}, false, "", "");
    // Reads the one-point curve, which is refused. The editor then keeps the points it had, unlike
    // a page built with type 2 stored, where the fall back to Mix brings the presets.
    page.open_settings();
    EXPECT_TRUE(page.findChild<QRadioButton*>("radioMix")->isChecked());
    EXPECT_EQ(page.crossFader()->editorA->points(), shownA);
    page.default_settings();
    EXPECT_EQ(page.crossFader()->editorA->points(), shownA) << "Default leaves the curves shown";
    EXPECT_EQ(page.values().crossfader_type, 0);

    // With another type checked, Mix comes with its presets.
    page.findChild<QRadioButton*>("radioScratch")->setChecked(true);
    page.default_settings();
    EXPECT_EQ(page.crossFader()->editorA->points(), polygon({{0, 0}, {120, 0}, {166, 200}, {200, 200}}));
}

TEST(MixerPage, TheLowerGainLimitKeepsItsSignOverEveryStart)
{
    st::Store fixture;
    // One store outlives the three pages, so each start reads what the one before it wrote, and a
    // sign turned on the way in or out would show.
    for (int start = 0; start < 3; ++start) {
        settings_mixer_ui page; // construction opens and closes
        page.open_settings();
        page.apply_settings();
        page.close_settings();
        EXPECT_EQ(fixture.get(SETTINGS_MIXER, "gain_lower_limit"), "90") << "start " << start;
    }
    fixture.set(SETTINGS_MIXER, "gain_lower_limit", "-70"); // the negated form of older versions
    settings_mixer_ui page;
    // Construction has already rewritten the stored text without its sign; no apply_settings is
    // needed.
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "gain_lower_limit"), "70");
    EXPECT_EQ(page.values().gain_lower_limit, 70);
}

TEST(MixerPage, HighPerformanceOffForcesLowPerformanceAndNotice19StoresIt)
{
    st::Store fixture;
    settings_mixer_ui page;
    auto* eq = page.findChild<QComboBox*>("_eqTypeComboBox");
    eq->setCurrentIndex(1);
    int mixerNotices = 0;
    // The test emits settings_changed itself with other categories, so only notices for the mixer
    // are counted.
    QObject::connect(&global_settings, &app_settings::settings_changed, &page,
                     [&](SettingsCategory_enum c) { mixerNotices += c == SETTINGS_MIXER; });

    // The flag is changed before the notice goes out, because the page reacts to the notice by
    // what the flag says then.
    global_settings.update([](app_settings_values& v) { v.high_performance = false; });
    emit global_settings.settings_changed(SETTINGS_HP_ENABLED);
    EXPECT_EQ(eq->currentIndex(), 3);
    EXPECT_FALSE(eq->isEnabled());
    // Neither the 1 picked by hand nor the forced 3 has reached the store.
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "eq_type"), "0") << "18 stores nothing";

    // The combo box still stands at the forced 3, and the runtime value is now 3 as well, so no
    // other choice is left to return to. The result is 0, not the 1 picked at the start.
    global_settings.update([](app_settings_values& v) {
        v.high_performance = true;
        v.mixer.eq_type = 3;
    });
    emit global_settings.settings_changed(SETTINGS_HP_ENABLED);
    EXPECT_EQ(eq->currentIndex(), 0) << "Low Performance twice over gives the factory type";
    EXPECT_TRUE(eq->isEnabled());
    EXPECT_EQ(mixerNotices, 0);

    // This notice does store: eq_type becomes 3 in the document and at runtime, although the combo
    // box was last seen at 0, and exactly one mixer notice follows.
    global_settings.update([](app_settings_values& v) { v.high_performance_applied = false; });
    emit global_settings.settings_changed(SETTINGS_EQ_CHOICE_OFF);
    EXPECT_EQ(fixture.get(SETTINGS_MIXER, "eq_type"), "3");
    EXPECT_EQ(global_settings.eqTypeNow(), 3);
    EXPECT_EQ(mixerNotices, 1);
}

TEST(MixerCurves, AttributesRoundTripAndRefuseFractions)
{
    const QPolygonF curve = polygon({{0, 0}, {33, 200}, {166, 0}, {200, 200}});
    const QMap<QString, QString> map = mixer_curves::toAttributes(curve, "R");
    // The key is the prefix plus the index from zero, so the third point stands under R2.
    EXPECT_EQ(map.value("R2"), "166,0");
    QPolygonF back;
    // The result is the number of points read, which lets a caller tell a usable curve from a
    // broken one.
    EXPECT_EQ(mixer_curves::fromAttributes(map, "R", back), 4);
    EXPECT_EQ(back, curve);
    QPolygonF broken;
    // Only L0 reads: "1.5,2" has a fraction and "x,y,z" is no pair of numbers. One point is too
    // few for a curve, the case in which the page falls back to Mix.
    EXPECT_EQ(mixer_curves::fromAttributes({{"L0", "0,0"}, {"L1", "1.5,2"}, {"L2", "x,y,z"}}, "L", broken), 1);
    // Halving 33 gives 16.5, a number the stored form would refuse, so halved curves are for the
    // runtime value and not for the document.
    EXPECT_EQ(mixer_curves::halved(curve).at(1), QPointF(16.5, 100));
}

} // namespace
