/*
 * Checks the function that tells why a path could not be written, as an errno value, or 0 if
 * nothing is in the way. One table covers files and folders, existing and missing.
 */
#include "platform/WriteBlocker.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// What stands in the way of a write, seen without writing: the causes a user can mend.
TEST(WriteBlockerTest, NamesWhatKeepsAFileOrFolderFromBeingWritten)
{
    km7test::TempDir dir;
    fs::create_directories(dir / "folder" / "sub");
    std::ofstream(dir / "plain").put('x');
    std::ofstream(dir / "folder" / "file").put('x');
    struct Case {
        const char* name;
        fs::path path;
        bool folder;
        int blocker;
    };
    // The folder flag says what the path is meant to be: folder/sub gives 0 as a folder but EISDIR
    // as a file. Missing parent folders are no obstacle, whereas a plain file in the place of one
    // gives ENOTDIR, however deep below it the path goes.
    const Case cases[] = {
        {"a new file in a folder", dir / "folder" / "new.bin", false, 0},
        {"an existing file", dir / "folder" / "file", false, 0},
        {"a new file below missing folders", dir / "folder" / "a" / "b" / "new.bin", false, 0},
        {"an existing folder", dir / "folder" / "sub", true, 0},
        {"a plain file where a folder of the path belongs", dir / "plain" / "data" / "Data_00004.bin", false, ENOTDIR},
        {"a plain file where the folder belongs", dir / "plain", true, ENOTDIR},
        {"a folder where the file belongs", dir / "folder" / "sub", false, EISDIR},
        {"no path", fs::path(), false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::WriteBlocker(c.path.string(), c.folder), c.blocker);
    }
}

}  // namespace
