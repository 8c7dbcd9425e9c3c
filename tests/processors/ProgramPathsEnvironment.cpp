#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "ProgramPathsEnvironment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include "TestPaths.hpp"

// The processors' filtered inputs read the filter coefficient files of the program folder: every
// test of this binary runs with the shipped resources as its program folder, on a work root of
// the process (tests of other processes run beside it). Tests that need a work root of their own
// call InitPaths again.
void InitSharedPaths()
{
    static const km7test::TempDir work;
    InitPaths(work.Wide(), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
}

namespace {

class ProgramPathsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InitSharedPaths(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ProgramPathsEnvironment);

}  // namespace
