#include "platform/WideText.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include "TestPaths.hpp"

// The processors' filtered inputs read the filter coefficient files of the program folder: every
// test of this binary runs with the shipped resources as its program folder. Tests that need a
// work root of their own call InitPaths again.
namespace {

class ProgramPathsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::filesystem::path work = std::filesystem::path(KM7_BINARY_DIR) / "tests" / "engine" / "work";
        std::filesystem::create_directories(work);
        InitPaths(platform::Utf8ToWide(work.string()), std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "vibdesk");
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ProgramPathsEnvironment);

}  // namespace
