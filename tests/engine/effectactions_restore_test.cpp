// The effect slots and knob limits restored from the stored effect selection when the
// engine starts, hand-edited values included.

#include "engine_support.h"

#include "app/settings_manager.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

class EffectSlotRestore : public ::testing::Test {
protected:
    void TearDown() override
    {
        rig.reset();
        auto* store = dj::settings_manager::instance();
        store->delete_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("FX-effect-1"));
        store->delete_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("FX-effect-2"));
        store->set_property(dj::SETTINGS_GENERAL, QStringLiteral("FX-reset"), QStringLiteral("0"));
    }
    void start(const QMap<QString, QString>& bank1, const QString& fxReset = QStringLiteral("0"))
    {
        auto* store = dj::settings_manager::instance();
        store->set_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("FX-effect-1"), bank1, false, QString(),
                                     QString());
        store->set_property(dj::SETTINGS_GENERAL, QStringLiteral("FX-reset"), fxReset);
        rig = std::make_unique<EngineRig>();
    }
    QVector<int> slotsOf(int deck, int bank)
    {
        QVector<int> out;
        onEngine([&] { out = rig->deck(deck)->effectSlots(bank); });
        return out;
    }
    double limit(bool lower, int bank, int knob)
    {
        double v = 0;
        onEngine([&] {
            v = lower ? rig->engine->knobLowerLimit(bank, knob).value : rig->engine->knobUpperLimit(bank, knob).value;
        });
        return v;
    }
    std::unique_ptr<EngineRig> rig;
};

const QMap<QString, QString> kStored = {
    {QStringLiteral("effect0"), QStringLiteral("3 7999.51 20000")},
    {QStringLiteral("effect1"), QStringLiteral("5 1000")}, // two numbers: no limits
    {QStringLiteral("effect2"), QStringLiteral("12 100 200")},
    {QStringLiteral("effect3"), QStringLiteral("-4 10 20")},  // limits of knob 4 are not stored
    {QStringLiteral("effect4"), QStringLiteral("20")},
    {QStringLiteral("effect6"), QStringLiteral("abc")},
    {QStringLiteral("effect7"), QStringLiteral("  6   1 2 ")},
    {QStringLiteral("effect8"), QStringLiteral("8")},
};

} // namespace

TEST_F(EffectSlotRestore, StoredSlotsAndLimitsComeBackOnBothDecks)
{
    start(kStored);
    // Out of range: 12 becomes the last effect, 20 the one before; -4 the first; the
    // missing effect5 leaves the list one shorter; text that is no number reads 0.
    const QVector<int> expected = {3, 5, 8, 0, 7, 0, 6, 8};
    EXPECT_EQ(slotsOf(1, 0), expected);
    EXPECT_EQ(slotsOf(2, 0), expected);
    EXPECT_EQ(slotsOf(1, 1), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    EXPECT_DOUBLE_EQ(limit(true, 0, 1), 7999.51);
    EXPECT_DOUBLE_EQ(limit(false, 0, 1), 20000);
    EXPECT_DOUBLE_EQ(limit(true, 0, 2), 0);
    EXPECT_DOUBLE_EQ(limit(false, 0, 2), 32766);
    EXPECT_DOUBLE_EQ(limit(true, 0, 3), 100);
    EXPECT_DOUBLE_EQ(limit(false, 0, 3), 200);
    EXPECT_DOUBLE_EQ(limit(true, 0, 4), 0);

    // The limits hold for the knob's effect: knob 3 shows the low-pass (cut-off 200..7000).
    dj::control_value v;
    v.kind = dj::VALUE_set;
    v.number = 32766;
    v.extra = 3;
    rig->action(dj::UI_set_effect_param2, 1, v);
    double cutoff = 0;
    onEngine([&] { cutoff = rig->deck(1)->effectEntry(8, 0)->params[1].value; });
    EXPECT_NEAR(cutoff, 200 + 200.0 / 32766 * 6800, 0.5);
}

TEST_F(EffectSlotRestore, ResetFlagIgnoresTheStoredSelection)
{
    start(kStored, QStringLiteral("1"));
    EXPECT_EQ(slotsOf(1, 0), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(slotsOf(2, 0), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_DOUBLE_EQ(limit(true, 0, 1), 0);
}

TEST_F(EffectSlotRestore, CloseStoresTheSelectionTheNextStartRestores)
{
    start(kStored);
    rig->action(dj::UI_close, 0);
    auto* store = dj::settings_manager::instance();
    const QMap<QString, QString> bank1 =
        store->get_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("FX-effect-1"), false, QString(), QString());
    EXPECT_EQ(bank1.value(QStringLiteral("effect0")), QStringLiteral("3 7999.51 20000"));
    EXPECT_EQ(bank1.value(QStringLiteral("effect2")), QStringLiteral("8 100 200"));
    // From slot 4 on the pair is the whole range.
    EXPECT_EQ(bank1.value(QStringLiteral("effect3")), QStringLiteral("0 0 32766"));
    EXPECT_EQ(bank1.size(), 8);
    EXPECT_EQ(store->get_advanced_property(dj::SETTINGS_AUDIO, QStringLiteral("FX-effect-2"), false, QString(),
                                           QString())
                  .size(),
              9);

    // A new engine reads back what the last one stored.
    const QVector<int> stored = slotsOf(1, 0);
    rig.reset();
    rig = std::make_unique<EngineRig>();
    EXPECT_EQ(slotsOf(1, 0), stored);
    EXPECT_DOUBLE_EQ(limit(true, 0, 1), 7999.51);
    EXPECT_DOUBLE_EQ(limit(false, 0, 3), 200);
}
