/*
 * Checks the numeric codes with which the storage layer reports failures: which one a real failure
 * yields, how system errors map to them and which texts they carry. It also covers JSON files,
 * from the plain round trip to bad UTF-8 and refused documents, and copying onto a full file
 * system. Functions return the code directly, while the stream classes keep it in their error
 * field, which is read after the operation. Tests that need files work in a temporary folder of
 * their own.
 */
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/JsonFile.hpp"
#include "storage/StreamChunk.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace Code = k6120::FileErrorCode;

// Each code that this layer produces, each made by a real failure of the system or of a file.
TEST(FileErrorCodeTest, EveryCodeComesFromARealFailure)
{
    km7test::TempDir dir;
    km7test::WriteAllText(dir / "src", "payload");
    km7test::WriteAllText(dir / "existing", "x");
    km7test::WriteAllText(dir / "existing.err", "a copy in progress");
    km7test::WriteAllText(dir / "short", "abc");
    km7test::WriteAllText(dir / "broken.json", "{ \"a\": ");
    fs::create_directories(dir / "folder");

    struct Case {
        const char* name;
        int expected;
        // Called only in the loop below, once the files above exist. An int result lets return
        // codes and stream error fields be compared alike.
        std::function<int()> run;
    };
    const Case cases[] = {
        {"success", Code::NoError,
         [&] { return k6120::CopyFileSafe(km7test::WidePath(dir / "src"), km7test::WidePath(dir / "copy"), nullptr, nullptr); }},
        {"file shorter than the read", Code::Eof,
         [&] {
             k6120::StreamFile f;
             char buffer[8];
             f.OpenRead(km7test::WidePath(dir / "short"));
             f.Read(buffer, 8);
             return static_cast<int>(f.error);
         }},
        {"destination exists", Code::ItemExists,
         [&] { return k6120::CopyFileSafe(km7test::WidePath(dir / "src"), km7test::WidePath(dir / "existing"), nullptr, nullptr); }},
        {"missing folder", Code::InvalidPath, [&] { return k6120::CreateNewFile(km7test::WidePath(dir / "no" / "file")); }},
        {"name too long for the system", Code::InvalidName,
         [&] { return k6120::CreateNewFile(km7test::WidePath(dir / std::string(300, 'n'))); }},
        {"name ending in a full stop", Code::InvalidName,
         [&] { return k6120::CreateDirRecursive(km7test::WidePath(dir / "bad.")); }},
        {"folder to list is missing", Code::DirNotCreated,
         [&] {
             std::vector<k6120::FindData> list;
             return k6120::ListDir(list, km7test::WidePath(dir / "no"), L"*");
         }},
        {"folder of a marker is missing", Code::ValidityError, [&] { return k6120::ValidateDir(km7test::WidePath(dir / "no")); }},
        {"chunk shorter than announced", Code::StructSizeError,
         [&] {
             std::vector<std::uint8_t> bytes;
             bytes.reserve(1);
             k6120::StreamMem s;
             s.AttachVector(&bytes);
             k6120::StreamChunkWriter w;
             // Announces 12 but writes only a four-byte value. The mismatch must be recorded in
             // the stream's error field by the time End has returned.
             w.Begin(s, 12);
             w.WriteValue(std::int32_t{1});
             w.End();
             return static_cast<int>(s.error);
         }},
        {"device full", Code::NoSpace,
         [&] {
             if (!fs::exists("/dev/full")) {
                 return static_cast<int>(Code::NoSpace);  // nothing to test on this machine
             }
             // /dev/full can be opened for writing, but writes to it fail with ENOSPC, so the code
             // has to come from the write and not from the open.
             return k6120::CopyFileProgress(km7test::WidePath(dir / "src"), L"/dev/full", false, nullptr, nullptr);
         }},
        {"write to a file opened for reading", Code::Write,
         [&] {
             k6120::StreamFile f;
             f.OpenRead(km7test::WidePath(dir / "short"));
             f.Write("x", 1);
             return static_cast<int>(f.error);
         }},
        {"read from a folder", Code::Read,
         [&] {
             k6120::StreamFile f;
             char b;
             // Linux lets a folder be opened for reading and refuses only the read itself. The -1
             // matches no expected code, so a refused open would fail the case instead of passing
             // for a read error.
             if (!f.OpenRead(km7test::WidePath(dir / "folder"))) {
                 return -1;
             }
             f.Read(&b, 1);
             return static_cast<int>(f.error);
         }},
        {"file cannot be opened", Code::FileDescriptor,
         [&] {
             k6120::StreamFile f;
             f.OpenRead(km7test::WidePath(dir / "absent"));
             return static_cast<int>(f.error);
         }},
        {"document is not JSON", Code::CompatibilityError,
         [&] {
             Json::Value v;
             return k6120::ReadJsonFile(km7test::WidePath(dir / "broken.json"), v, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
    // Run as root, a cleanup that deletes the unfinished destination could take the device node
    // with it.
    EXPECT_TRUE(fs::exists("/dev/full")) << "the device must survive a failed copy onto it";
}

TEST(FileErrorCodeTest, MapsSystemErrors)
{
    struct Case {
        int systemError;
        int expected;
    };
    // Two system errors may share one code, as ENOENT and ENOTDIR do. EACCES, ENOTEMPTY and EBUSY
    // come out as Write, the value passed as second argument.
    const Case cases[] = {
        {ENOENT, Code::InvalidPath}, {ENOTDIR, Code::InvalidPath}, {EEXIST, Code::ItemExists},
        {ENOSPC, Code::NoSpace},     {EDQUOT, Code::NoSpace},      {EINVAL, Code::InvalidName},
        {ENAMETOOLONG, Code::InvalidName}, {EACCES, Code::Write},  {ENOTEMPTY, Code::Write},
        {EBUSY, Code::Write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemError);
        EXPECT_EQ(k6120::MapSystemError(c.systemError, Code::Write), c.expected);
    }
    // MapFileError takes no system error but reads errno, so nothing that could change errno may
    // stand between these two lines.
    errno = ENOSPC;
    EXPECT_EQ(k6120::MapFileError(Code::Write), Code::NoSpace);
}

TEST(FileErrorCodeTest, KeysAndEnglishTexts)
{
    // Literal numbers, not the names from Code, pin the values, so renumbering the codes fails
    // here. 34, -1 and 99 name no code and must get the general text.
    EXPECT_EQ(k6120::FileErrorKey(2), L"Eof");
    EXPECT_EQ(k6120::FileErrorDefaultText(20), L"Damaged file (struct size error)");
    EXPECT_EQ(k6120::FileErrorKey(33), L"ProjectLocked");
    EXPECT_EQ(k6120::FileErrorDefaultText(34), L"Unknown Error");
    EXPECT_EQ(k6120::FileErrorDefaultText(-1), L"Unknown Error");
    EXPECT_EQ(k6120::FileErrorText(23), L"Not enough space");
    // A language file replaces the section's member; the code's text follows it.
    const std::wstring english = texts::InterfaceError.NoSpace;
    texts::InterfaceError.NoSpace = L"Zu wenig Platz";
    EXPECT_EQ(k6120::FileErrorText(23), L"Zu wenig Platz");
    texts::InterfaceError.NoSpace = english;
    EXPECT_EQ(k6120::FileErrorText(99), L"Unknown Error");
}

TEST(FileErrorCodeTest, JsonFilesRoundTripAndMissingFilesAreOptional)
{
    km7test::TempDir dir;
    Json::Value v(Json::objectValue);
    v["About"]["Type"] = "KM7";
    // JSON has no literal for infinity, so the writer must choose a text that the reader turns
    // back into an infinite double.
    v["inf"] = std::numeric_limits<double>::infinity();
    ASSERT_EQ(k6120::WriteJsonFile(km7test::WidePath(dir / "info"), v), 0);
    const auto bytes = km7test::ReadAllBytes(dir / "info");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n');
    EXPECT_FALSE(fs::exists(dir / "info.tmp"));
    Json::Value back;
    ASSERT_EQ(k6120::ReadJsonFile(km7test::WidePath(dir / "info"), back, true), 0);
    EXPECT_EQ(back["About"]["Type"].asString(), "KM7");
    EXPECT_TRUE(std::isinf(back["inf"].asDouble())) << "infinity survives the round trip";
    // The 5 is a sentinel. With the last argument false a missing file counts as success and
    // leaves the value alone; with true the same file is an error.
    Json::Value untouched = 5;
    EXPECT_EQ(k6120::ReadJsonFile(km7test::WidePath(dir / "none"), untouched, false), 0);
    EXPECT_EQ(untouched.asInt(), 5);
    EXPECT_EQ(k6120::ReadJsonFile(km7test::WidePath(dir / "none"), untouched, true), Code::FileDescriptor);
    EXPECT_EQ(k6120::WriteJsonFile(km7test::WidePath(dir / "no" / "info"), v), Code::FileDescriptor);
}

// Bytes that are not UTF-8 in a text or a member name: the writer turned them into other
// characters ("\xaf\xaf" into U+03EF), so a document read and saved held texts it never read.
TEST(FileErrorCodeTest, JsonTextsThatAreNotUtf8ReadWithReplacementsAndSurviveASave)
{
    km7test::TempDir dir;
    const std::string stored = "{\"n\xff\": \"a\xaf\xafz\", \"list\": [\"ok \xc3\xa9\", \"\xe2\x82\", 7]}";
    {
        std::ofstream out(dir / "limits", std::ios::binary);
        out << stored;
    }
    Json::Value read;
    ASSERT_EQ(k6120::ReadJsonFile(km7test::WidePath(dir / "limits"), read, true), 0);
    // U+FFFD, the replacement character, in UTF-8. Each bad byte gets its own mark, so the four
    // bytes a, AF, AF, z become a, two marks and z, eight bytes in all.
    const std::string bad = "\xef\xbf\xbd";
    // Must come before the lookup below, because operator[] on a non-const value would add a
    // missing member as null.
    ASSERT_TRUE(read.isMember("n" + bad));
    EXPECT_EQ(read["n" + bad].asString(), "a" + bad + bad + "z");
    EXPECT_EQ(read["list"][0].asString(), "ok \xc3\xa9") << "a good text stays as it is";
    EXPECT_EQ(read["list"][1].asString(), bad + bad) << "a cut sequence: a mark per byte, as the decoder has it";
    EXPECT_EQ(read["list"][2].asInt(), 7);

    ASSERT_EQ(k6120::WriteJsonFile(km7test::WidePath(dir / "limits"), read), 0);
    Json::Value again;
    ASSERT_EQ(k6120::ReadJsonFile(km7test::WidePath(dir / "limits"), again, true), 0);
    EXPECT_EQ(again, read);
}

// The reader is kept from file to file: a document it refused (nested too deep, which throws
// inside the JSON layer, or not JSON) leaves nothing behind for the next one.
TEST(FileErrorCodeTest, JsonFilesReadAlikeAfterARefusedOne)
{
    km7test::TempDir dir;
    const auto write = [&dir](const char* name, const std::string& text) {
        std::ofstream out(dir / name, std::ios::binary);
        out << text;
        return km7test::WidePath(dir / name);
    };
    const std::wstring good = write("good", "{\"a\": [1, 2], \"b\": \"x\"}");
    // Well-formed JSON, 5000 arrays deep, so it is refused for its depth alone.
    const std::wstring deep = write("deep", std::string(5000, '[') + std::string(5000, ']'));
    const std::wstring broken = write("broken", "{\"a\": [1, 2,");
    Json::Value first;
    ASSERT_EQ(k6120::ReadJsonFile(good, first, true), 0);
    // A good read follows each refusal, and the second "deep" shows that a refusal also comes out
    // the same after other documents.
    for (const std::wstring& refused : {deep, broken, deep}) {
        Json::Value ignored;
        std::string error;
        EXPECT_EQ(k6120::ReadJsonFile(refused, ignored, true, &error), Code::CompatibilityError);
        EXPECT_FALSE(error.empty());
        Json::Value again;
        std::string none;
        ASSERT_EQ(k6120::ReadJsonFile(good, again, true, &none), 0);
        EXPECT_EQ(again, first);
        EXPECT_TRUE(none.empty()) << none;
    }
}

// A member name that holds a NUL before its bad bytes: the member is renamed, not kept beside
// its replacement under the old name (which a save would turn into yet another name).
TEST(FileErrorCodeTest, JsonMemberNamesWithANulAndBadBytesAreRenamedWhole)
{
    km7test::TempDir dir;
    const std::string stored = "{\"s\\u0000\xb2+x\": 0, \"t\": 1}";
    {
        std::ofstream out(dir / "limits", std::ios::binary);
        out << stored;
    }
    Json::Value read;
    ASSERT_EQ(k6120::ReadJsonFile(km7test::WidePath(dir / "limits"), read, true), 0);
    // The length is given because a string built from the bare literal would end at the NUL. The
    // new name has 2 + 3 + 2 = 7 bytes.
    const std::string renamed = std::string("s\0", 2) + "\xef\xbf\xbd+x";
    EXPECT_EQ(read.getMemberNames(), (std::vector<std::string>{renamed, "t"}));
    const Json::Value* member = read.find(renamed.data(), renamed.data() + renamed.size());
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->asInt(), 0);

    ASSERT_EQ(k6120::WriteJsonFile(km7test::WidePath(dir / "limits"), read), 0);
    Json::Value again;
    ASSERT_EQ(k6120::ReadJsonFile(km7test::WidePath(dir / "limits"), again, true), 0);
    EXPECT_EQ(again, read);
}

// A real full file system: a 64 KiB tmpfs mounted in a private mount namespace of a child
// process. Where mounting is not permitted the test is skipped; /dev/full covers 23 above.
TEST(FileErrorCodeTest, FullFileSystemGivesNoSpace)
{
    km7test::TempDir dir;
    km7test::WriteAllBytes(dir / "big", std::vector<unsigned char>(256 * 1024, 0x5A));
    fs::create_directories(dir / "small");
    // Must differ from the child's other results, 0 for success and 100 plus the copy code for
    // failure. With NoSpace being 23, a status of 123 means the copy was right but the replacement
    // or the tidying up was not.
    constexpr int CANNOT_MOUNT = 200;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path. Returning would run the remaining tests a
    // second time, and a normal end of the scope would destroy its copy of dir while the parent
    // still uses the folder.
    if (child == 0) {
        // The order matters: first a mount namespace of its own, then private propagation for the
        // whole tree, and only then the tmpfs. Otherwise the mount could spread to the rest of the
        // system. It vanishes with the namespace when the child ends.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("km7test", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0) {
            _exit(CANNOT_MOUNT);
        }
        const std::wstring small = km7test::WidePath(dir / "small");
        int copy = k6120::CopyFileSafe(km7test::WidePath(dir / "big"), small + L"/copy", nullptr, nullptr);
        int replace = k6120::ReplaceFileSafe(km7test::WidePath(dir / "big"), small + L"/doc", nullptr);
        // A failed copy must leave no partial destination behind, nor the .tmp file of the
        // replacement.
        const bool clean = !fs::exists(dir / "small" / "copy") && !fs::exists(dir / "small" / "doc") &&
                           !fs::exists(dir / "small" / "doc.tmp");
        _exit(copy == Code::NoSpace && replace == Code::NoSpace && clean ? 0 : 100 + copy);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal killed the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == CANNOT_MOUNT) {
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "copy code " << WEXITSTATUS(status) - 100;
}

}  // namespace
