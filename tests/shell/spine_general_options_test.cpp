// The general options reach the runtime settings when the general page is created:
// stored numbers as they stand, missing or broken ones as factory values written back.

#include "app/app_settings.h"
#include "app/settings_manager.h"
#include "settings/settings_general_ui.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

namespace {

TEST(GeneralOptions, StoredValuesAndFactoryDefaultsReachRuntimeSettings)
{
    kt::TempHome home;
    auto* store = dj::settings_manager::instance();
    store->set_property(dj::SETTINGS_GENERAL, QStringLiteral("scratch-sensitivity"), QStringLiteral("80"));
    store->set_property(dj::SETTINGS_GENERAL, QStringLiteral("song-end-alert"), QStringLiteral("abc"));
    store->set_property(dj::SETTINGS_GENERAL, QStringLiteral("pitch-reset"), QStringLiteral("0"));

    dj::settings_general_ui page;
    const dj::app_settings_values v = dj::global_settings.snapshot();
    EXPECT_EQ(v.scratch_sensitivity, 80);
    EXPECT_EQ(v.song_end_alert, 30);
    EXPECT_FALSE(v.pitch_reset);
    EXPECT_EQ(v.jog_pitch_bend_sensitivity, 22);
    EXPECT_EQ(v.cue_sensitivity, 50);
    EXPECT_TRUE(v.auto_cue_first_beat);
    EXPECT_FALSE(v.fx_reset);
    // Broken and missing values are written back in their stored form.
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, QStringLiteral("song-end-alert")),
              QStringLiteral("30"));
    EXPECT_EQ(store->get_property(dj::SETTINGS_GENERAL, QStringLiteral("jog-pitch-bend-sensitivity")),
              QStringLiteral("22"));
    store->release();
}

} // namespace
