// The decks' post-filtering is a limiter with +3 dB of output gain. The engine tests
// measure levels and compare them with the decks' sources, so they run with the
// limiter filter switch off: every dynamics filter then passes audio untouched.

#include "app/global_settings.h"

#include <gtest/gtest.h>

namespace {
struct LimiterOff : ::testing::Environment {
    void SetUp() override
    {
        dj::global_settings.update([](dj::app_settings_values& v) { v.limiter_filter_enabled = false; });
    }
};
const auto* g_limiterOff = ::testing::AddGlobalTestEnvironment(new LimiterOff);
} // namespace
