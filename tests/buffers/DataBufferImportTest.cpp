/*
 * Checks how exported text files become blocks of a point's data file. Each test writes small text
 * files into a temporary source folder, imports them through one buffer and reads the result
 * through a second, fresh buffer. The second buffer opens the "data" folder inside the project
 * folder, so the checks see what reached the disc and not what the importing buffer still holds.
 */
#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "platform/Clock.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace k6120;

namespace {

constexpr std::uint32_t POINT = 3;

// The importing buffer and the reader both come from here, so they agree on kind and point id when
// one reads what the other stored.
std::unique_ptr<DataBuffer> StaticBuffer()
{
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    auto buffer = MakeDataBuffer(settings, POINT);
    buffer->GetMeasSettings().valid = true;
    return buffer;
}

std::uint64_t Ticks(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                    std::uint16_t s, std::uint16_t ms)
{
    // The 0 sits in the day-of-week place between month and day. 2021-03-04 was a Thursday, so the
    // conversion has to succeed without a correct weekday.
    platform::SystemTime time{y, mo, 0, d, h, mi, s, ms};
    platform::FileTime out;
    EXPECT_TRUE(platform::SystemTimeToFileTime(time, out));
    return out.ticks;
}

}  // namespace

TEST(DataBufferImportTest, FolderOfTextFilesBecomesStoredBlocksInNameOrder)
{
    km7test::TempDir project;
    km7test::TempDir source;
    km7test::WriteAllText(source / "a.txt", "date:2021-03-05 00:00:00.000\r\nx;v\r\n0;2.25\r\n");
    // By character code 'B' (0x42) sorts before 'a' (0x61), and this file also has the earlier
    // date, so its block is expected first. It also has bare line feeds, text before "date:" and a
    // third field that must not disturb the value 1.5.
    km7test::WriteAllText(source / "B.txt", "exported date:2021-03-04 05:06:07.089\nx;v\n0;1.5;9\n");
    km7test::WriteAllText(source / "c.txt", "no time here\nx;v\n0;7\n");
    std::filesystem::create_directory(source / "folder");

    auto buffer = StaticBuffer();
    buffer->ImportFolder(project.Wide(), source.Wide());

    auto reader = StaticBuffer();
    ASSERT_TRUE(reader->OpenDataFile((project / "data").wstring(), project.Wide()));
    // The file without a date and the folder are left out.
    ASSERT_EQ(reader->GetHistory().Count(), 2U);
    EXPECT_EQ(reader->GetHistory().At(0).header.timeStamp, Ticks(2021, 3, 4, 5, 6, 7, 89));
    EXPECT_EQ(reader->GetHistory().At(1).header.timeStamp, Ticks(2021, 3, 5, 0, 0, 0, 0));
    ASSERT_TRUE(reader->SelectBlock(0));
    EXPECT_EQ(*reader->GetValueArray(0), 1.5);
    ASSERT_TRUE(reader->SelectBlock(1));
    EXPECT_EQ(*reader->GetValueArray(0), 2.25);
}

TEST(DataBufferImportTest, RowsFillTheArraysAndMissingFieldsAreZero)
{
    km7test::TempDir project;
    km7test::TempDir source;
    DataCellTypeParam settings;
    settings.dataType = DATA_TYPE_SPEC;
    settings.LoadKindDefaults();
    auto buffer = MakeDataBuffer(settings, POINT);
    buffer->GetMeasSettings().valid = true;
    const std::int32_t lines = buffer->GetCurrentHeader().lineCount;
    // The file has three rows, so a fourth line is needed for the last check to look past them.
    ASSERT_GT(lines, 3);
    km7test::WriteAllText(source / "r.txt", "date:2021-01-01 00:00:00.000\nf;A\n0;1\n1;abc\n2;3e1\n");
    buffer->ImportFile(project.Wide(), source.Wide(), L"r.txt");

    auto reader = MakeDataBuffer(settings, POINT);
    ASSERT_TRUE(reader->OpenDataFile((project / "data").wstring(), project.Wide()));
    ASSERT_EQ(reader->GetHistory().Count(), 1U);
    ASSERT_TRUE(reader->SelectBlock(0));
    const double* values = reader->GetValueArray(0);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 0.0);  // not a number
    EXPECT_EQ(values[2], 30.0);
    EXPECT_EQ(values[lines - 1], 0.0);  // rows past the file's end
}
