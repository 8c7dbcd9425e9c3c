/*
 * Runs the recorder's commands on real records in temporary folders: saving a range of blocks as a
 * new record, checking names, reading a speed and listing a folder. MakeRecord writes the source
 * records with values that differ from block to block, so a block copied from the wrong place can
 * be told apart. Saved selections are compared with their source by a separate Python script,
 * whose exit status is the verdict. Refused commands are also checked for what they leave on the
 * disc.
 */
#include "apps/RecorderCommands.hpp"

#include "projects/ProjectRecorder.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "TestPaths.hpp"

using namespace k6120;
namespace fs = std::filesystem;

namespace {

// A record of `blocks` blocks (AC 1 and 2, the tacho on) with a distinct tail.
void MakeRecord(const fs::path& folder, const std::wstring& name, int blocks)
{
    ASSERT_EQ(CreateRecorderProject(km7test::WidePath(folder), name), 0);
    ProjectRecorder recorder;
    ASSERT_EQ(recorder.Open(km7test::WidePath(folder), name), 0);
    k6120::RecordInfo info;
    info.format.sampleRate = 8192;
    info.format.acEnabled = {1, 1, 0, 0};
    info.format.speedEnabled = 1;
    // 256 groups of 8 samples are 2048 samples per block, a quarter of a second at 8192 per
    // second.
    info.groupsPerBlock = 256;
    ASSERT_EQ(recorder.StartRecordingAt(info, 0x01DC000000000000ull, 60), 0);
    const std::size_t samples = k6120::RecordFormat::GetSamplesPerBlock(info);
    for (int b = 0; b < blocks; ++b) {
        std::vector<std::vector<double>> channels(2, std::vector<double>(samples));
        for (std::size_t i = 0; i < samples; ++i) {
            // Each block has its own level: channel 1 of block 2 stays between 199 and 201,
            // channel 2 is flat at -100. The sine also makes shifts inside a block visible.
            channels[0][i] = 100.0 * b + std::sin(0.01 * static_cast<double>(i));
            channels[1][i] = -50.0 * b;
        }
        std::vector<std::uint8_t> block;
        ASSERT_TRUE(BuildRecordBlock(info, channels, {}, static_cast<std::uint8_t>(b), block));
        ASSERT_TRUE(recorder.WriteData(block.data(), static_cast<std::uint32_t>(block.size())));
        // One preview frame goes with each block, so a selection has to cut both at the same
        // places.
        const std::vector<float> frame = BuildPreviewFrame(info, 10.0 + b, {}, channels);
        // The size is in bytes, four for each float.
        ASSERT_TRUE(recorder.WritePreview(frame.data(), static_cast<std::uint32_t>(frame.size() * 4)));
    }
    RecordTail tail;
    tail.flag = 1;
    tail.groups[3] = {1, 0, 1, 0};
    ASSERT_EQ(recorder.StopRecording(tail), 0);
}

}  // namespace

TEST(RecorderCommandsTest, ASavedSelectionHoldsTheChosenBlocksPreviewAndTail)
{
    km7test::TempDir dir;
    MakeRecord(dir.Path(), L"source", 7);
    ProjectRecorder source;
    ASSERT_EQ(source.Open(dir.Wide(), L"source"), 0);
    const std::uint64_t block = k6120::RecordFormat::GetBlockSize(source.GetHeader().info);
    const std::uint64_t frame = k6120::RecordFormat::GetPreviewFrameSize(source.GetHeader().info);
    ASSERT_LT(block, recorder::COPY_CHUNK_BYTES);  // several blocks go in one step
    struct Case {
        const wchar_t* name;
        std::uint64_t first, last;
    };
    // Both ends are inclusive, so 2 to 5 is four blocks. The cases have blocks left out on both
    // sides, only after the range, and only before it, as the source's last block is 6.
    for (const Case& c : {Case{L"middle", 2, 5}, Case{L"one", 0, 0}, Case{L"to the end", 4, 6}}) {
        SCOPED_TRACE(km7test::PathOf(c.name).string());
        ASSERT_EQ(recorder::SaveSelection(source, dir.Wide(), c.name, c.first, c.last), 0);
        ProjectRecorder saved;
        ASSERT_EQ(saved.Open(dir.Wide(), c.name), 0);
        EXPECT_EQ(saved.GetBlockCount(), c.last - c.first + 1);
        // A selection starts at the time of its first chosen block, not at the start of the
        // source.
        EXPECT_EQ(saved.GetStartTime(), source.GetBlockTime(c.first));
        EXPECT_EQ(saved.GetHeader().info.format.sampleRate, 8192);
        EXPECT_EQ(saved.GetHeader().info.timeZoneBias, 60);
        // The paths are quoted for the shell because a name such as "to the end" contains spaces.
        const std::string command = km7test::Python3() + " '" + KM7_TEST_DATA_DIR + "/selection_check.py' '" +
                                    (dir / "source").string() + "' '" + (dir.Path() / km7test::PathOf(c.name)).string() +
                                    "' " + std::to_string(c.first) + " " + std::to_string(c.last) + " " +
                                    std::to_string(block) + " " + std::to_string(frame);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Blocks beyond the record: nothing is kept.
    EXPECT_EQ(recorder::SaveSelection(source, dir.Wide(), L"beyond", 5, 9), FileErrorCode::Conversion);
    EXPECT_FALSE(fs::exists(dir / "beyond"));
    // An existing name is refused with its code and the record stays as it was.
    const auto before = km7test::ReadAllBytes(dir / "one" / "data");
    // Uses the record "one" saved in the loop. It holds block 0, so writing blocks 1 and 2 over it
    // would change its bytes.
    EXPECT_EQ(recorder::SaveSelection(source, dir.Wide(), L"one", 1, 2), FileErrorCode::ItemExists);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "one" / "data"), before);
}

TEST(RecorderCommandsTest, NamesThatLeaveTheFolderAreRefused)
{
    km7test::TempDir dir;
    // The records sit one level down, so that a name leading out of their folder would still land
    // inside the temporary directory, where the end of the test looks.
    fs::create_directories(dir / "rec");
    MakeRecord(dir / "rec", L"source", 2);
    ProjectRecorder source;
    ASSERT_EQ(source.Open(km7test::WidePath(dir / "rec"), L"source"), 0);
    const std::wstring absolute = km7test::WidePath(dir / "outside");
    for (const std::wstring& name : {std::wstring(L".."), std::wstring(L"."), std::wstring(L"a/b"), std::wstring(L"..\\x"),
                                     absolute, std::wstring(L""), std::wstring(L"  "), std::wstring(L"name."),
                                     std::wstring(L"tab\tname")}) {
        SCOPED_TRACE(km7test::PathOf(name).string());
        // Each name goes through the check alone and through the command, which must refuse it
        // with the same code.
        EXPECT_EQ(recorder::CheckRecordName(name), FileErrorCode::InvalidName);
        EXPECT_EQ(recorder::SaveSelection(source, km7test::WidePath(dir / "rec"), name, 0, 1),
                  FileErrorCode::InvalidName);
    }
    EXPECT_EQ(recorder::CheckRecordName(L"Rec_01 ÄÖ"), 0);
    EXPECT_EQ(recorder::CheckRecordName(std::wstring(300, L'a')), FileErrorCode::InvalidName);
    // Nothing appeared beside the recorder folder or inside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"rec"});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "rec"), fs::directory_iterator()), 1);
}

TEST(RecorderCommandsTest, ChangeSpeedTakesOnlySpeedsUpToHalfTheRate)
{
    // std::stod stops at the first character it cannot use, so the length check refuses trailing
    // text. It throws for an empty text, "abc" and "1e400", which must come back as a plain false.
    // "nan" does parse, so ParseChangeSpeed itself has to turn it down.
    const auto parse = [](const std::wstring& text) -> double {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used != text.size()) {
            throw std::invalid_argument("not a number");
        }
        return value;
    };
    struct Case {
        const wchar_t* text;
        bool ok;
        double speed;
    };
    // Half of 8192 is 4096, which is still accepted, while 4096.5 is not. A negative speed keeps
    // its sign.
    const Case cases[] = {
        {L"25", true, 25.0},     {L"-25", true, 25.0},   {L"4096", true, 4096.0}, {L"4096.5", false, 0.0},
        {L"0", false, 0.0},      {L"", false, 0.0},      {L"abc", false, 0.0},    {L"1e400", false, 0.0},
        {L"nan", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(km7test::PathOf(c.text).string());
        double speed = -1.0;
        EXPECT_EQ(recorder::ParseChangeSpeed(c.text, 8192, parse, speed), c.ok);
        if (c.ok) {
            EXPECT_EQ(speed, c.speed);
        }
    }
    double speed = 0.0;
    // With a rate of 0 no speed can fit under half of it.
    EXPECT_FALSE(recorder::ParseChangeSpeed(L"10", 0, parse, speed));
}

TEST(RecorderCommandsTest, TheListIsSortedIgnoringCaseWithNoticeMarksAndWithoutUnfinishedEntries)
{
    km7test::TempDir dir;
    MakeRecord(dir.Path(), L"beta", 1);
    ASSERT_EQ(CreateRecorderProject(dir.Wide(), L"Alpha"), 0);
    ASSERT_EQ(CreateRecorderProject(dir.Wide(), L"gamma"), 0);
    km7test::WriteAllText(dir / "gamma" / "notices.txt", "a note");
    // A plain file is listed as a record too, beside the record folders.
    km7test::WriteAllText(dir / "Old", "old single-file record");
    fs::create_directories(dir / "broken");
    km7test::WriteAllText(dir / "broken" / "error.km7", "");
    km7test::WriteAllText(dir / "half.err", "");
    const auto rows = recorder::ListRecords(dir.Wide());
    std::vector<std::wstring> names;
    for (const auto& row : rows) {
        names.push_back(row.name);
    }
    // Ordering by character code would put "Old" before "beta", as capitals come first there.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma", L"Old"}));
    // Listing also deletes the unfinished entries from the disc; it does not just skip them.
    EXPECT_FALSE(fs::exists(dir / "broken"));
    EXPECT_FALSE(fs::exists(dir / "half.err"));
    // The indexes follow the sorted order: 1 is beta, 2 is gamma with its notices file.
    EXPECT_TRUE(rows[2].notices);
    EXPECT_FALSE(rows[1].notices);
    EXPECT_NE(rows[1].time, 0u);
    EXPECT_EQ(recorder::NoticeMark(L"Notices", true), L"(N)");
    EXPECT_EQ(recorder::NoticeMark(L"Notices", false), L"");
}
