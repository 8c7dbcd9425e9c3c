/*
 * Checks how the current block is copied from one buffer to another and what happens to the
 * unsaved mark on the way. SettingsOf and MakeDataBuffer produce a buffer, FillBlock gives it a
 * header and a known ramp, and CopyDataFrom then runs with a source of the same kind, of another
 * kind, or without a block.
 */
#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace k6120;

namespace {

DataCellTypeParam SettingsOf(DataType type)
{
    DataCellTypeParam settings;
    settings.dataType = type;
    settings.baseDataType = DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    return settings;
}

// A saved current block of `lines` lines at `time`, the first array holding 0.25 × i.
void FillBlock(DataBuffer& buffer, std::int32_t lines, std::uint64_t time)
{
    BlockHeader header;
    header.Init();
    header.pointId = buffer.GetPointId();
    header.timeStamp = time;
    header.lineCount = lines;
    // The arrays are sized first and their pointers fetched afterwards, since a resize may move
    // the storage.
    buffer.Resize(lines);
    ASSERT_TRUE(buffer.SetBlockHeader(header, false, true));
    const std::vector<double*> arrays = buffer.GetArrays();
    ASSERT_FALSE(arrays.empty());
    ASSERT_NE(arrays.front(), nullptr);
    // The ramp also covers the extra entries: with 16 lines and 2 extra entries, 18 values are
    // written.
    for (std::int32_t i = 0; i < lines + buffer.GetExtraEntryCount(); ++i) {
        arrays.front()[i] = 0.25 * i;
    }
    // Cleared here so that a mark seen after the copy must come from CopyDataFrom.
    buffer.SetUnsaved(false);
}

TEST(DataBufferCopyTest, TheCurrentBlockMovesToABufferOfTheSameKind)
{
    struct Case {
        DataType type;
        std::int32_t lines;
    };
    for (const Case c : {Case{DATA_TYPE_WIDEBAND, 1}, Case{DATA_TYPE_TIME, 16}, Case{DATA_TYPE_SPEC, 32}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto source = MakeDataBuffer(SettingsOf(c.type), 7);
        auto target = MakeDataBuffer(SettingsOf(c.type), 8);
        ASSERT_TRUE(source && target);
        FillBlock(*source, c.lines, 5000);
        EXPECT_FALSE(source->IsUnsaved());

        ASSERT_TRUE(target->CopyDataFrom(*source));
        EXPECT_TRUE(target->IsFilled());
        EXPECT_TRUE(target->IsUnsaved());  // the copy exists only in memory
        EXPECT_EQ(target->GetCurrentHeader().timeStamp, 5000u);
        EXPECT_EQ(target->GetCurrentHeader().lineCount, c.lines);
        const double* copied = target->GetArrays().front();
        ASSERT_NE(copied, nullptr);
        for (std::int32_t i = 0; i < c.lines; ++i) {
            ASSERT_DOUBLE_EQ(copied[i + target->GetExtraEntryCount()], 0.25 * (i + source->GetExtraEntryCount()))
                << i;
        }
    }
}

TEST(DataBufferCopyTest, AnotherKindOrAnEmptySourceLeavesNoData)
{
    auto wideband = MakeDataBuffer(SettingsOf(DATA_TYPE_WIDEBAND), 7);
    auto time = MakeDataBuffer(SettingsOf(DATA_TYPE_TIME), 8);
    FillBlock(*time, 16, 5000);
    FillBlock(*wideband, 1, 6000);
    EXPECT_FALSE(wideband->CopyDataFrom(*time));
    EXPECT_EQ(wideband->GetCurrentHeader().timeStamp, 6000u);  // untouched

    auto empty = MakeDataBuffer(SettingsOf(DATA_TYPE_WIDEBAND), 9);
    // An empty source of the same kind counts as a successful copy, and it removes the block
    // stamped 6000 from the target.
    EXPECT_TRUE(wideband->CopyDataFrom(*empty));
    EXPECT_FALSE(wideband->IsFilled());
    EXPECT_FALSE(wideband->IsUnsaved());
}

TEST(DataBufferCopyTest, TheUnsavedMarkNeedsData)
{
    auto buffer = MakeDataBuffer(SettingsOf(DATA_TYPE_WIDEBAND), 7);
    buffer->SetUnsaved(true);
    EXPECT_FALSE(buffer->IsUnsaved());
    FillBlock(*buffer, 1, 1);
    buffer->SetUnsaved(true);
    EXPECT_TRUE(buffer->IsUnsaved());
    buffer->SetUnsaved(false);
    EXPECT_FALSE(buffer->IsUnsaved());
}

}  // namespace
