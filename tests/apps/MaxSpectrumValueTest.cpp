/*
 * Checks MaxSpectrumValueOf against blocks that really went through a data file. The fixture opens
 * an empty file in a temporary folder, and Store fills the buffer's main array and hands it over
 * with a header. Tests that store blocks then open the file again and check the history's count
 * before asking for the maximum.
 */
#include "apps/ScreenModulAnalyser.hpp"

#include "buffers/BlockHeader.hpp"
#include "buffers/DataBuffer.hpp"
#include "settings/MeasDefinition.hpp"
#include "support/TempDir.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using namespace k6120;
namespace fs = std::filesystem;

constexpr std::uint32_t MEASUREMENT = 7;
constexpr std::uint64_t T0 = 133500000000000000ULL;
constexpr std::int32_t MAX_SPECTRUM_LINES = 16;

class MaxSpectrumValueTest : public testing::Test {
protected:
    void SetUp() override
    {
        MeasDefinition definition = MeasDefinition::Default();
        definition.id = MEASUREMENT;
        definition.content.itemKind = ItemContent::MEASUREMENT;
        definition.content.settings.definition.dataType = DATA_TYPE_TIME;
        definition.content.settings.definition.LoadKindDefaults();
        // Set after LoadKindDefaults, so the defaults cannot replace the 16 samples.
        definition.content.settings.definition.block.time.numSamples = MAX_SPECTRUM_LINES;
        // An empty data file is opened for appending like a fresh point of a project.
        km7test::WriteAllBytes(dir / "Data_00007.bin", {});
        buffer = DataBuffer::Create(&definition, nullptr);
        ASSERT_NE(buffer, nullptr);
        ASSERT_TRUE(buffer->OpenDataFile(dir.Wide(), dir.Wide()));
        buffer->Resize(MAX_SPECTRUM_LINES);
    }
    // Stores a block whose values are all `base` but one `peak` at `at`.
    void Store(int index, double base, double peak, int at)
    {
        double* values = buffer->GetMainArray();
        for (int i = 0; i < MAX_SPECTRUM_LINES; ++i) {
            // `at` must lie in 0 to 15, or the block gets no peak.
            values[i] = i == at ? peak : base;
        }
        BlockHeader header;
        header.Init();
        header.pointId = MEASUREMENT;
        header.timeStamp = T0 + 10'000'000ULL * static_cast<std::uint64_t>(index);
        header.startTime = header.timeStamp;
        header.lineCount = MAX_SPECTRUM_LINES;
        // A failed assertion leaves only Store; the history count checked in the test then stops
        // it.
        ASSERT_TRUE(buffer->SetBlockHeader(header, true, true));
    }

    // Declared before the buffer, so it is destroyed after it.
    km7test::TempDir dir;
    std::unique_ptr<DataBuffer> buffer;
};

TEST_F(MaxSpectrumValueTest, TakesTheLargestValueOverEveryStoredBlock)
{
    // An answer from the first or last block alone would be 1.5 or 2.0, not 9.25.
    Store(0, -5.0, 1.5, 3);
    Store(1, -5.0, 9.25, MAX_SPECTRUM_LINES - 1);  // the peak in the last line of a middle block
    Store(2, -7.0, 2.0, 0);
    ASSERT_TRUE(buffer->OpenDataFile(dir.Wide(), dir.Wide()));
    ASSERT_EQ(buffer->GetHistory().Count(), 3u);
    EXPECT_EQ(MaxSpectrumValueOf(*buffer), 9.25);
}

TEST_F(MaxSpectrumValueTest, WithoutStoredBlocksTheAnswerIsMinusInfinity)
{
    const double value = MaxSpectrumValueOf(*buffer);
    // isinf accepts both signs, hence the second condition.
    EXPECT_TRUE(std::isinf(value) && value < 0);
}

TEST_F(MaxSpectrumValueTest, ABlockThatCannotBeReadRaisesDataNotLoaded)
{
    Store(0, 1.0, 2.0, 0);
    Store(1, 1.0, 3.0, 0);
    ASSERT_TRUE(buffer->OpenDataFile(dir.Wide(), dir.Wide()));
    ASSERT_EQ(buffer->GetHistory().Count(), 2u);
    // The data file loses its last block after the history was read.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
        // The size is unsigned: cutting 64 from a 40-byte file would wrap to a huge length.
        if (entry.is_regular_file() && entry.file_size() > 64) {
            fs::resize_file(entry.path(), entry.file_size() - 64);
        }
    }
    try {
        MaxSpectrumValueOf(*buffer);
        FAIL() << "no error for a cut data file";
    } catch (const utils::UtilsError& error) {
        // Fatal, because front() on an empty list is undefined.
        ASSERT_FALSE(error.GetTexts().empty());
        EXPECT_EQ(error.GetTexts().front(), L"Data not loaded");
    }
}

}  // namespace
