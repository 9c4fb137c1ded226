// The block queue: drop-oldest writes, all-or-nothing reads, wrapping copies.

#include "audio/deck/CStdMemBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string take(CStdMemBuffer& q, int n, bool* ok = nullptr)
{
    std::string s(size_t(n), '\0');
    const bool r = q.getBlock(s.data(), n);
    if (ok)
        *ok = r;
    return r ? s : std::string();
}

struct Step {
    const char* put; // bytes to append (nullptr: none)
    int get;         // bytes to take afterwards (0: none)
    const char* expect; // what the take returns ("" when it must fail)
    int usedAfter;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

class QueueCases : public ::testing::TestWithParam<Case> {};

TEST_P(QueueCases, FollowsDropOldestAndAllOrNothing)
{
    CStdMemBuffer q(8);
    for (const Step& st : GetParam().steps) {
        if (st.put)
            EXPECT_TRUE(q.putBlock(st.put, int(std::string(st.put).size())));
        if (st.get) {
            bool ok = false;
            const std::string got = take(q, st.get, &ok);
            EXPECT_EQ(ok, std::string(st.expect).size() > 0);
            EXPECT_EQ(got, st.expect);
        }
        EXPECT_EQ(q.getUsed(), st.usedAfter);
        EXPECT_EQ(q.getFree(), 8 - st.usedAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Capacity8, QueueCases,
    ::testing::Values(
        // Wrapping without loss: 2 old bytes and 6 new ones read back across the end.
        Case{"wrap", {{"abcdef", 4, "abcd", 2}, {"ghijkl", 0, "", 8}, {nullptr, 8, "efghijkl", 0}}},
        // A full queue drops its oldest bytes for new ones.
        Case{"dropOldest", {{"abcdef", 0, "", 6}, {"wxyz", 8, "cdefwxyz", 0}}},
        // A block larger than the queue keeps only its newest bytes.
        Case{"oversized", {{"abc", 0, "", 3}, {"0123456789", 8, "23456789", 0}}},
        // A read of more than is queued takes nothing.
        Case{"shortRead", {{"abcd", 5, "", 4}, {nullptr, 4, "abcd", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockQueue, SkipsWithoutDestinationAndRefusesEmptyBlocks)
{
    CStdMemBuffer q(8);
    EXPECT_FALSE(q.putBlock("x", 0));
    EXPECT_FALSE(q.getBlock(nullptr, 0));
    ASSERT_TRUE(q.putBlock("abcdef", 6));
    EXPECT_TRUE(q.getBlock(nullptr, 3));
    EXPECT_EQ(take(q, 3), "def");
    q.putBlock("zz", 2);
    q.clear();
    EXPECT_EQ(q.getUsed(), 0);
    EXPECT_FALSE(q.getBlock(nullptr, 1));
}

} // namespace
