#include "platform/OpenFilesLimit.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// The soft limit goes up to what is asked, at most to the hard limit, and never down.
TEST(OpenFilesLimitTest, RaisesTheSoftLimitWithinTheHardLimit)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const int current = platform::GetOpenFilesLimit();
    ASSERT_GT(current, 0);
    EXPECT_EQ(platform::RaiseOpenFilesLimit(current > 1 ? current - 1 : 1), current);
    EXPECT_EQ(platform::GetOpenFilesLimit(), current);

    const int raised = platform::RaiseOpenFilesLimit(8192);
    const rlim_t hard = before.rlim_max;
    const int expected = current >= 8192 ? current
                         : hard != RLIM_INFINITY && hard < 8192 ? static_cast<int>(hard)
                                                                 : 8192;
    EXPECT_EQ(raised, expected);
    EXPECT_EQ(platform::GetOpenFilesLimit(), expected);
    setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
