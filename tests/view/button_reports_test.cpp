// The skin button's effect and sampler side: what the effect and sampler slot menus list
// and send, and how effect and sampler reports light the buttons.

#include "view_support.h"

#include "app/FileUtils.h"
#include "app/bus/deck_reports.h"
#include "model/button.h"
#include "view/button_view.h"
#include "audio/deck/EffectBank.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dj;
using view_test::Recorder;
using view_test::mouse;

namespace {

// The shared button with a lit look in slot (3, 1).
std::unique_ptr<model::button> buttonModel(UIActionEnum action, int channel, control_value value = {})
{
    // An ordinary button becomes checkable through its lit look, and Qt ignores setChecked() on a
    // button that is not checkable. The state tests below depend on this.
    auto m = view_test::buttonModel(action, channel, value);
    m->selected = view_test::slot(3, 1);
    return m;
}

// Fields other than kind and number keep their defaults, so a test can tell from extra whether the
// button filled it in.
control_value valueOf(UIValueEnum kind, double number)
{
    control_value v;
    v.kind = kind;
    v.number = number;
    return v;
}

// Builds a report in which an effect's id is its position in names. The entries of slotList and
// current are such positions too: with names A, B, C, a slotList of {2, 1} puts C in slot 1 and B
// in slot 2.
AUDIOEffectBankReport bank(const QStringList& names, QVector<int> slotList, int current, QVector<bool> on = {})
{
    AUDIOEffectBankReport r;
    for (int i = 0; i < names.size(); ++i) {
        AUDIOEffect e;
        e.id = i;
        e.name = names[i];
        // Effects past the end of the on list count as off, so tests that don't care about the
        // state can leave it out.
        e.on = i < on.size() && on[i];
        r.effects << e;
    }
    r.slotList = slotList;
    r.current = current;
    return r;
}

// The loop and recording lists must be at least as long as playing, which sets the number of
// samples. There are names for four samples at most.
AUDIOSamples sampler(QVector<bool> playing, QVector<bool> loop, QVector<bool> recording, int slot)
{
    AUDIOSamples s;
    const QStringList names{"Kick", "Snare", "Hat", "Ride"};
    for (int i = 0; i < playing.size(); ++i) {
        AUDIOSample e;
        // Slots count from 1 while the lists count from 0.
        e.slot = i + 1;
        e.name = names[i];
        e.playing = playing[i];
        e.loop = loop[i];
        e.recording = recording[i];
        s.samples << e;
    }
    s.slot = slot;
    return s;
}

// Answers the next modal menu: the entry with that text, or a dismissal for an empty
// text. Records the entries it saw and which were checked.
struct MenuAnswer {
    QStringList seen;
    QStringList checked;
    // Must be called before the click: the menu runs its own event loop inside the click, and the
    // queued timer fires there. Called afterwards, it would come too late to answer anything.
    void next(const QString& choose)
    {
        QTimer::singleShot(0, [this, choose] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failed assertion leaves just this lambda, not the test, so the expectations after
            // the click still run.
            ASSERT_NE(menu, nullptr);
            seen.clear();
            checked.clear();
            QAction* pick = nullptr;
            for (QAction* a : menu->actions()) {
                seen << a->text();
                if (a->isChecked())
                    checked << a->text();
                if (a->text() == choose)
                    pick = a;
            }
            // A text that matches no entry also lands here, so a misspelt choice shows up as a
            // dismissal.
            if (!pick) {
                menu->close();
                return;
            }
            // Return triggers the active entry, so the choice goes through the menu's own key
            // handling as it would for a user.
            menu->setActiveAction(pick);
            QTest::keyClick(menu, Qt::Key_Return);
        });
    }
};

struct Fixture : ::testing::Test {
    QImage tex = view_test::texture();
    QWidget host;
    Recorder rec;
    MenuAnswer answer;
    std::unique_ptr<view::button_view> make(const model::button& m)
    {
        auto b = std::make_unique<view::button_view>(&host, &m, &tex);
        QObject::connect(b.get(), &view::button_view::do_action, &rec, &Recorder::take);
        return b;
    }
    // When the press opens a menu or dialog, this returns after that has closed, and the release
    // is then delivered late. Tests therefore also cover a release that follows a modal menu.
    void click(view::button_view* b)
    {
        mouse(b, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        mouse(b, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    }
};

using EffectMenu = Fixture;
using SlotMenu = Fixture;
using EffectAndSampleStates = Fixture;

// The button's number is a slot counted from 1, so slot 2 reads entry 1 of the slot list, which is
// effect 1, B.
TEST_F(EffectMenu, ListsEffectsNotInUseElsewhereAndSendsTheChosenIndex)
{
    auto b = make(*buttonModel(UI_effect_select, 1, valueOf(VALUE_set, 2)));
    // Effects A, B, "No Effect", C; slots 0, 1, 2, 2; the button's slot 2 holds B.
    b->received_audio_property_changed(AUDIO_effects, 1,
        QVariant::fromValue(bank({"A", "B", "No Effect", "C"}, {0, 1, 2, 2}, 0)));

    answer.next("C");
    click(b.get());
    // A is left out because slot 1 holds it. "No Effect" stays although slots 3 and 4 both hold
    // it, and C is free.
    EXPECT_EQ(answer.seen, (QStringList{"B", "No Effect", "C"}));
    EXPECT_TRUE(answer.checked.isEmpty());
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_EQ(rec.sent[0].action, UI_effect_select);
    EXPECT_EQ(rec.sent[0].value.kind, VALUE_set);
    // The number sent is the position in the bank, 3 for C, and not its place in the shortened
    // menu, which is 2.
    EXPECT_EQ(rec.sent[0].value.extra.toInt(), 3);

    // Dismissed: the slot's own effect is sent, and the next click opens the menu again.
    answer.next(QString());
    click(b.get());
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_EQ(rec.sent[1].value.extra.toInt(), 1);
    answer.next("B");
    click(b.get());
    EXPECT_EQ(rec.sent.size(), 3) << "the click after a menu was lost";
    EXPECT_FALSE(b->isHeld());
}

// Covers slot numbers outside the reported list, and increment and decrement bindings, which open
// no menu.
TEST_F(EffectMenu, ShortSlotListsAndStepButtons)
{
    struct Case {
        const char* name;
        control_value value;
        QVector<int> slotList;
        int current;
        QStringList listed; // empty: no menu expected
        // The effect index expected in extra, after a dismissal where a menu opens and straight
        // from the click where none does.
        int sent;
    };
    const Case cases[] = {
        // A slot list shorter than four: only the slots present count.
        {"two slots", valueOf(VALUE_set, 1), {1, 2}, 0, {"A", "B", "No Effect", "C"}, 1},
        // A slot beyond the list: the first effect is the slot's own.
        {"slot past the list", valueOf(VALUE_set, 7), {0, 1}, 0, {"A", "No Effect", "C"}, 0},
        // A step button sends the current effect when its slot is listed, else 0.
        {"step in a listed slot", valueOf(VALUE_increment, 2), {0, 1}, 3, {}, 3},
        {"step past the list", valueOf(VALUE_decrement, 3), {0, 1}, 3, {}, 0},
    };
    // In the first row slot 1 holds B, so a dismissal sends 1. In the second, slot 7 is absent and
    // effect 0 stands in, while B is hidden because slot 2 holds it. The step rows differ in
    // whether their slot, 2 or 3, lies within a list of two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.sent.clear();
        auto b = make(*buttonModel(UI_effect_select, 2, c.value));
        b->received_audio_property_changed(AUDIO_effects, 2,
            QVariant::fromValue(bank({"A", "B", "No Effect", "C"}, c.slotList, c.current)));
        // An answer is queued just where a menu is expected, since the timer asserts that one is
        // open.
        if (!c.listed.isEmpty())
            answer.next(QString());
        click(b.get());
        // Without a menu, answer.seen still holds the entries of an earlier case, so it is not
        // compared.
        if (!c.listed.isEmpty()) {
            EXPECT_EQ(answer.seen, c.listed);
        }
        ASSERT_EQ(rec.sent.size(), 1);
        EXPECT_EQ(rec.sent[0].value.extra.toInt(), c.sent);
    }
    // Without an effect list the binding goes out unchanged and no menu opens.
    rec.sent.clear();
    auto plain = make(*buttonModel(UI_effect_select, 1, valueOf(VALUE_set, 2)));
    click(plain.get());
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_FALSE(rec.sent[0].value.extra.isValid());
}

// Two payload types arrive under the same property: the bank report with its slots, and a plain
// effect list. The report's channel must match the button's bank before either counts.
TEST_F(EffectMenu, ReportOfAnotherBankOrAsABareListIsReadAsItStands)
{
    auto b = make(*buttonModel(UI_effect_select, 1, valueOf(VALUE_set, 1)));
    b->received_audio_property_changed(AUDIO_effects, 2, QVariant::fromValue(bank({"X"}, {0}, 0)));
    click(b.get());
    ASSERT_EQ(rec.sent.size(), 1);
    EXPECT_FALSE(rec.sent[0].value.extra.isValid()) << "bank 2's report reached bank 1's button";

    // The engine's own payload: every effect is offered while no slot list comes with it.
    AUDIOEffects list;
    // No id is set here, so the index expected for Flanger, 1, is its position in the list.
    for (const char* n : {"Echo", "Flanger"}) {
        AUDIOEffect e;
        e.name = QString::fromLatin1(n);
        list << e;
    }
    b->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(list));
    answer.next("Flanger");
    click(b.get());
    EXPECT_EQ(answer.seen, (QStringList{"Echo", "Flanger"}));
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_EQ(rec.sent[1].value.extra.toInt(), 1);
}

// Channel 1000 belongs to deck 1, whose sampler reports arrive on channel 1.
TEST_F(SlotMenu, ListsTheSlotsAndSendsTheChosenOne)
{
    control_value v = valueOf(VALUE_set, 1);
    auto b = make(*buttonModel(UI_sample_select, 1000, v));
    click(b.get());
    ASSERT_EQ(rec.sent.size(), 1) << "without slots the binding goes out unchanged";
    EXPECT_EQ(rec.sent[0].value.number, 1);

    b->received_audio_property_changed(AUDIO_samples, 1,
        QVariant::fromValue(sampler({false, true, false}, {false, false, false}, {false, false, false}, 2)));
    answer.next("3: Hat");
    click(b.get());
    EXPECT_EQ(answer.seen, (QStringList{"1: Kick", "2: Snare", "3: Hat"}));
    // In this report slot 2 is both the playing slot and the reported one, so the check mark
    // agrees with either.
    EXPECT_EQ(answer.checked, QStringList{"2: Snare"}) << "the playing slot is checked";
    ASSERT_EQ(rec.sent.size(), 2);
    EXPECT_EQ(rec.sent[1].action, UI_sample_select);
    EXPECT_EQ(rec.sent[1].channel, 1000);
    EXPECT_EQ(rec.sent[1].value.kind, VALUE_set);
    // The number sent is the slot shown before the colon, counted from 1, and it replaces the
    // binding's own 1.
    EXPECT_EQ(rec.sent[1].value.number, 3);

    // Dismissed: nothing goes out, and the next click is taken.
    answer.next(QString());
    click(b.get());
    // This differs from the effect menu, where a dismissal still sends the slot's own effect.
    EXPECT_EQ(rec.sent.size(), 2);
    answer.next("1: Kick");
    click(b.get());
    ASSERT_EQ(rec.sent.size(), 3);
    EXPECT_EQ(rec.sent[2].value.number, 1);
}

// The binding's number picks what a button shows: 0 the current effect, 1 and up a slot. Rows that
// expect a change start in the opposite state, so a report that had no effect would fail them.
TEST_F(EffectAndSampleStates, EffectButtonsShowTheirSlotsEffect)
{
    struct Case {
        double number;
        bool before;
        bool after;
    };
    // Effects 0..2 with only effect 1 on; slots hold 2 and 1; the current effect is 1.
    const Case cases[] = {
        {0, false, true},  // the current effect
        {1, true, false},  // slot 1: effect 2, off
        {2, false, true},  // slot 2: effect 1, on
        {-1, true, false}, // a negative number unlights
        {5, true, true},   // a slot past the list changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        auto b = make(*buttonModel(UI_toggle_effect, 1, valueOf(VALUE_set, c.number)));
        b->setChecked(c.before);
        b->received_audio_property_changed(AUDIO_effects, 1,
            QVariant::fromValue(bank({"A", "B", "C"}, {2, 1}, 1, {false, true, false})));
        EXPECT_EQ(b->isChecked(), c.after);
    }
    // A current effect outside the list leaves the button as it is.
    auto b = make(*buttonModel(UI_toggle_effect, 1, valueOf(VALUE_set, 0)));
    b->setChecked(true);
    // The bank has one effect and current is 4, so there is no effect whose state button 0 could
    // show.
    b->received_audio_property_changed(AUDIO_effects, 1, QVariant::fromValue(bank({"A"}, {0}, 4)));
    EXPECT_TRUE(b->isChecked());
}

// A sampler button's channel is 1000 for deck 1 plus its slot, so 1002 is slot 2. The play row
// tells two readings apart: channel 1003 names slot 3, which is silent, but its number 1 names
// slot 1, which plays.
TEST_F(EffectAndSampleStates, SamplerButtonsShowTheirSlot)
{
    struct Case {
        const char* name;
        UIActionEnum action;
        int channel;
        double number;
        // The deck the report is sent for, counted from 1, unlike the button's channel.
        int reportChannel;
        bool after;
    };
    // Deck 1: slot 1 plays, slot 2 loops, slot 3 records; the report concerns slot 3.
    const Case cases[] = {
        {"loop of its slot", UI_sample_loop, 1002, 0, 1, true},
        {"loop of another slot", UI_sample_loop, 1001, 0, 1, false},
        {"slot 0 shows the reported slot", UI_sample_record, 1000, 0, 1, true},
        {"play picks the entry its number names", UI_sample_play, 1003, 1, 1, true},
        {"record of its slot", UI_sample_record, 1003, 3, 1, true},
        {"another deck's report", UI_sample_loop, 1002, 0, 2, false},
        {"slot past the list", UI_sample_loop, 1009, 0, 1, false},
    };
    const QVariant report =
        QVariant::fromValue(sampler({true, false, false}, {false, true, false}, {false, false, true}, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = make(*buttonModel(c.action, c.channel, valueOf(VALUE_set, c.number)));
        b->received_audio_property_changed(AUDIO_samples, c.reportChannel, report);
        // Buttons start unlit, so a false here means that the report did not light the button.
        EXPECT_EQ(b->isChecked(), c.after);
    }
    EXPECT_TRUE(rec.sent.isEmpty());
}

using SampleDialogs = Fixture;

TEST_F(SampleDialogs, AcceptedDialogSendsTheChosenFileACancelledOneNothing)
{
    struct Case {
        UIActionEnum action;
        QString caption;
        QString folder;
        bool saving;
        bool accept;
    };
    const Case cases[] = {
        {UI_sample_save, "Save sample", FileUtils::getSamplesDir(), true, false},
        {UI_sample_save, "Save sample", FileUtils::getSamplesDir(), true, true},
        {UI_sample_load, "Load sample", FileUtils::getSamplesDir(), false, true},
        {UI_arranger_sample_load, "Load Sequencer sample", FileUtils::getArrangerSamplesDir(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString() + (c.accept ? " accepted" : " cancelled"));
        rec.sent.clear();
        auto b = make(*buttonModel(c.action, 1001, valueOf(VALUE_set, 1)));
        QTemporaryDir elsewhere;
        // The file lies outside the sample folders, so its path can reach the recorder only
        // through the selection made in the dialog.
        const QString chosen = elsewhere.filePath(QStringLiteral("chosen.wav"));
        // A dialog for opening accepts only a file that exists. For saving the file is left
        // absent, because an existing one would bring up a question about overwriting.
        if (!c.saving) {
            QFile f(chosen);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The dialog is gone once the click returns, so what it showed is copied out while it is
        // open.
        QString caption, folder;
        bool saving = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            // Read before selectFile(), which moves the dialog to the folder of the chosen path.
            folder = dialog->directory().absolutePath();
            saving = dialog->acceptMode() == QFileDialog::AcceptSave;
            if (!c.accept) {
                dialog->reject();
                return;
            }
            dialog->selectFile(chosen);
            // QFileDialog makes accept() protected while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        click(b.get());
        EXPECT_EQ(caption, c.caption);
        // Compared as QDir objects, so a different spelling of the same folder does not fail the
        // test.
        EXPECT_EQ(QDir(folder), QDir(c.folder));
        EXPECT_EQ(saving, c.saving);
        EXPECT_FALSE(b->isHeld()) << "the dialog took the release; the next click would be lost";
        if (!c.accept) {
            EXPECT_TRUE(rec.sent.isEmpty());
            continue;
        }
        ASSERT_EQ(rec.sent.size(), 1);
        EXPECT_EQ(rec.sent[0].action, c.action);
        EXPECT_EQ(rec.sent[0].channel, 1001);
        EXPECT_EQ(QFileInfo(rec.sent[0].value.extra.toString()), QFileInfo(chosen));
    }
}

} // namespace
