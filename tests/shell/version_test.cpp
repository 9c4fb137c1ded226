/*
 * Holds the application version to one exact text, compared by characters and not by pointer.
 */
#include <gtest/gtest.h>
#include "app/version.h"
#include <string>

TEST(Version, NamesTheRelease)
{
    EXPECT_EQ(std::string(dj::kApplicationVersion), "1.0.104 build 4739");
}
