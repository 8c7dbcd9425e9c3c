#include "projects/RecordPreview.hpp"
#include "projects/RecordReader.hpp"
#include "projects/RecordReaderPreview.hpp"

#include "platform/WideText.hpp"
#include "sources/Generator.hpp"
#include "sources/GeneratorJson.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/RecPreviewReader.hpp"

#include "TestPaths.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace k6120;

namespace {

constexpr std::uint32_t PREVIEW_WAIT_MS = 60'000;
constexpr std::uint64_t START_TIME = 0x01DC000000000000ull;

std::string PreviewNumpyPython()
{
    for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
        if (!candidate.empty() && std::system((candidate + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0) {
            return candidate;
        }
    }
    return {};
}

// Expected overview columns written by the fixture writer: per column, per AC channel the
// minimum and maximum, then the mark.
struct Expected {
    std::int64_t columns = 0;
    std::vector<std::vector<std::pair<double, double>>> values;  // [column][channel]
    std::vector<int> marks;
};

Expected ReadExpected(const std::filesystem::path& path, std::size_t channels)
{
    Expected e;
    std::ifstream in(path);
    in >> e.columns;
    for (std::int64_t c = 0; c < e.columns; ++c) {
        std::vector<std::pair<double, double>> row(channels);
        for (auto& [low, high] : row) {
            std::string a;
            std::string b;
            in >> a >> b;
            low = std::strtod(a.c_str(), nullptr);
            high = std::strtod(b.c_str(), nullptr);
        }
        int mark = 0;
        in >> mark;
        e.values.push_back(row);
        e.marks.push_back(mark);
    }
    return e;
}

class RecordPreviewTest : public ::testing::Test {
protected:
    void SetUp() override { python = PreviewNumpyPython(); }

    // The record's header by the recorder (channels `ac`, `groups` groups per block), its
    // "data" and "preview" by the python fixture writer with `args`.
    bool MakeRecord(const std::wstring& name, std::array<std::uint8_t, 4> ac, std::uint32_t groups, const std::string& args)
    {
        k6120::RecordInfo info;
        info.format.acEnabled = ac;
        info.format.dcEnabled = {0, 0, 0, 0};
        info.format.speedEnabled = 0;
        info.format.sampleRate = 65536;
        info.groupsPerBlock = groups;
        info.sensors[0].sensitivity = 100.0f;
        info.sensors[2].sensitivity = 10.0f;
        if (CreateRecorderProject(dir.Wide(), name) != 0) {
            return false;
        }
        ProjectRecorder recorder;
        if (recorder.Open(dir.Wide(), name) != 0 || recorder.StartRecordingAt(info, START_TIME, 0) != 0) {
            return false;
        }
        RecordTail tail;
        tail.groups[3][0] = 1;
        tail.groups[4][0] = 1;
        tail.groups[4][2] = 1;
        if (recorder.StopRecording(tail) != 0) {
            return false;
        }
        std::string channels;
        for (int c = 0; c < 4; ++c) {
            if (ac[static_cast<std::size_t>(c)] != 0) {
                channels += (channels.empty() ? "" : ",") + std::to_string(c);
            }
        }
        const std::string command = python + " " + KM7_SOURCE_DIR + "/tests/projects/make_record_fixture.py '" +
                                    Folder(name).string() + "' --channels " + channels + " --groups " +
                                    std::to_string(groups) + " " + args;
        return std::system(command.c_str()) == 0;
    }

    std::filesystem::path Folder(const std::wstring& name) const { return dir.Path() / platform::WideToUtf8(name); }

    // The shown columns of the finished overview equal the expected ones.
    static void ExpectColumns(RecordPreview& preview, const Expected& e, std::size_t channels, bool marks)
    {
        ASSERT_TRUE(preview.WaitIdle(PREVIEW_WAIT_MS));
        ASSERT_EQ(preview.GetColumnCount(), e.columns);
        ASSERT_EQ(preview.Publish(), static_cast<int>(e.columns));
        for (std::size_t k = 0; k < channels; ++k) {
            const RecordPreviewEntry* entry = preview.GetEntry(k);
            ASSERT_NE(entry, nullptr);
            for (std::int64_t c = 0; c < e.columns; ++c) {
                const auto i = static_cast<std::size_t>(c);
                if (entry->shownMin[i] != e.values[i][k].first || entry->shownMax[i] != e.values[i][k].second) {
                    FAIL() << "channel " << k << " column " << c << ": " << entry->shownMin[i] << " .. " << entry->shownMax[i]
                           << ", expected " << e.values[i][k].first << " .. " << e.values[i][k].second;
                }
            }
        }
        if (marks) {
            for (std::int64_t c = 0; c < e.columns; ++c) {
                EXPECT_EQ(preview.GetShownMarks()[static_cast<std::size_t>(c)], e.marks[static_cast<std::size_t>(c)]) << c;
            }
        }
    }

    std::string python;
    km7test::TempDir dir;
};

}  // namespace

// 1500 blocks of 32 samples with the status at the end of each block and a complete preview:
// the whole record is shown from the preview records, a view of 300 samples from the data file,
// one column per sample; both equal numpy's minima and maxima per column.
TEST_F(RecordPreviewTest, ColumnsFromThePreviewFileAndFromTheDataFile)
{
    if (python.empty()) {
        GTEST_SKIP() << "no python3 with numpy";
    }
    const std::filesystem::path whole = dir / "whole.txt";
    const std::filesystem::path zoom = dir / "zoom.txt";
    ASSERT_TRUE(MakeRecord(L"end", {1, 0, 1, 0}, 4,
                           "--blocks 1500 --view 0 47999 preview '" + whole.string() + "' --view 1000 1299 data '" +
                               zoom.string() + "'"));
    RecordReader reader;
    ASSERT_TRUE(reader.Open(dir.Wide(), L"end", true));
    EXPECT_FALSE(reader.IsStatusFirst());
    RecordPreview& preview = reader.GetPreview();
    ASSERT_EQ(preview.GetEntryCount(), 2u);
    EXPECT_EQ(preview.GetTotalSamples(), 48000);
    EXPECT_TRUE(preview.ReadsPreviewFile());
    ExpectColumns(preview, ReadExpected(whole, 2), 2, false);

    std::int64_t first = 1000;
    std::int64_t last = 1299;
    ASSERT_TRUE(preview.SetView(first, last));
    EXPECT_FALSE(preview.ReadsPreviewFile());
    ExpectColumns(preview, ReadExpected(zoom, 2), 2, true);
    // The last column of the zoomed view is the view's last block.
    EXPECT_EQ(preview.ColumnToBlock(preview.GetColumnCount() - 1), 1299 / 32);
    EXPECT_EQ(preview.SampleToColumn(1299), 299);
    EXPECT_EQ(preview.SampleToColumn(5), 0);

    // A view of one sample shows the whole record again.
    first = 77;
    last = 77;
    ASSERT_TRUE(preview.SetView(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 47999);
    ExpectColumns(preview, ReadExpected(whole, 2), 2, false);
}

// The status at the start of each block, a "preview" cut inside a record and a "data" file
// ending in part of a block: the reader finds the status first, the partial block is not read,
// and the short preview sends every view to the data file.
TEST_F(RecordPreviewTest, StatusFirstShortPreviewAndPartialBlock)
{
    if (python.empty()) {
        GTEST_SKIP() << "no python3 with numpy";
    }
    const std::filesystem::path whole = dir / "whole.txt";
    const std::filesystem::path zoom = dir / "zoom.txt";
    ASSERT_TRUE(MakeRecord(L"first", {1, 0, 1, 0}, 4,
                           "--blocks 1500 --status-first --preview-records 700 --partial-bytes 50 --seed 7 --view 0 47999 "
                           "data '" + whole.string() + "' --view 30000 30299 data '" + zoom.string() + "'"));
    // The preview's last record is cut in half as well.
    {
        const std::filesystem::path preview = Folder(L"first") / "preview";
        std::filesystem::resize_file(preview, std::filesystem::file_size(preview) - 6);
    }
    RecordReader reader;
    ASSERT_TRUE(reader.Open(dir.Wide(), L"first", true));
    EXPECT_TRUE(reader.IsStatusFirst());
    RecordPreview& preview = reader.GetPreview();
    EXPECT_EQ(preview.GetBlockCount(), 1500);
    EXPECT_FALSE(preview.ReadsPreviewFile());
    ExpectColumns(preview, ReadExpected(whole, 2), 2, true);
    std::int64_t first = 30000;
    std::int64_t last = 30299;
    ASSERT_TRUE(preview.SetView(first, last));
    ExpectColumns(preview, ReadExpected(zoom, 2), 2, true);
}

// Entries, notes, selection and scaling through the reader.
TEST_F(RecordPreviewTest, EntriesSelectionAndScale)
{
    if (python.empty()) {
        GTEST_SKIP() << "no python3 with numpy";
    }
    ASSERT_TRUE(MakeRecord(L"scale", {1, 0, 1, 0}, 4, "--blocks 20"));
    RecordReader reader;
    ASSERT_TRUE(reader.Open(dir.Wide(), L"scale", true));
    ASSERT_TRUE(reader.GetPreview().WaitIdle(PREVIEW_WAIT_MS));
    ASSERT_NE(reader.GetSelectedEntry(), nullptr);
    EXPECT_EQ(reader.GetSelectedEntry()->channel, 0);
    EXPECT_EQ(reader.GetSelectedEntry()->GetNote(), texts::Error.Icp + L", " + texts::Error.Overload);
    EXPECT_EQ(reader.GetPreviewEntry(1)->GetNote(), texts::Error.Overload);
    reader.PreviousEntry();
    EXPECT_EQ(reader.GetSelectedIndex(), 0);
    reader.NextEntry();
    reader.NextEntry();
    EXPECT_EQ(reader.GetSelectedIndex(), 1);
    EXPECT_EQ(reader.GetPreviewEntry(2), nullptr);

    // Channel 2 is recorded at 10 mV per unit; the user edits it to 20, then to 0.
    RecordEntryScale scale;
    ASSERT_TRUE(reader.GetSelectedEntryScale(scale));
    EXPECT_DOUBLE_EQ(scale.factor, 1.0 / 10.0);
    reader.GetAcChannel(2)->sensitivity = 20.0f;
    ASSERT_TRUE(reader.GetSelectedEntryScale(scale));
    EXPECT_DOUBLE_EQ(scale.factor, 1.0 / 20.0);
    EXPECT_EQ(scale.offset, 0.0);
    reader.GetAcChannel(2)->sensitivity = 0.0f;
    ASSERT_TRUE(reader.GetSelectedEntryScale(scale));
    EXPECT_EQ(scale.factor, 1.0);

    // The preview layers' view of the same reader.
    widgets::RecPreviewReader& view = reader.GetPreviewReader();
    EXPECT_EQ(view.GetRowCount(), 2);
    EXPECT_EQ(view.GetCurrentRow(), 1);
    EXPECT_EQ(view.GetPointCount(), 640);
    EXPECT_EQ(view.GetPointsDone(), 640);
    const widgets::PreviewRow row = view.GetRow(0);
    EXPECT_EQ(row.kind, widgets::PreviewRowKind::Ac);
    ASSERT_EQ(row.minimum.size(), 640u);
    EXPECT_EQ(row.minimum[5], reader.GetPreviewEntry(0)->shownMin[5]);
    EXPECT_TRUE(row.icpError);
    view.SetPosition(99);
    EXPECT_EQ(view.GetPosition(), 20);
    // Whole blocks of their 100-ns duration (32 samples: 4882 ticks), then the part of one.
    EXPECT_EQ(view.SampleToTime(32 + 16), 4882 + 16 * 4882 / 32);
}

// Records without AC channels: only a tacho gives one entry; no channel at all gives no overview.
TEST(RecordPreviewLoadTest, ATachoOnlyRecordAndARecordWithoutChannels)
{
    km7test::TempDir dir;
    auto make = [&](const std::wstring& name, std::uint8_t tacho) {
        k6120::RecordInfo info;
        info.format.acEnabled = {0, 0, 0, 0};
        info.format.dcEnabled = {0, 0, 0, 0};
        info.format.speedEnabled = tacho;
        info.groupsPerBlock = 4;
        EXPECT_EQ(CreateRecorderProject(dir.Wide(), name), 0);
        ProjectRecorder recorder;
        EXPECT_EQ(recorder.Open(dir.Wide(), name), 0);
        EXPECT_EQ(recorder.StartRecordingAt(info, START_TIME, 0), 0);
        std::vector<std::uint8_t> block(4 + 16, 0);
        block[0] = 0x0F;
        block[4] = 'K';
        block[5] = 'M';
        block[6] = '7';
        for (int b = 0; b < 3; ++b) {
            EXPECT_TRUE(recorder.WriteData(block.data(), static_cast<std::uint32_t>(block.size())));
        }
        EXPECT_EQ(recorder.StopRecording(RecordTail{}), 0);
    };
    make(L"tacho", 1);
    make(L"none", 0);
    RecordPreview preview;
    EXPECT_FALSE(preview.Load(nullptr, false));
    EXPECT_EQ(preview.GetError(), L"invalid arg");
    ProjectRecorder closed;
    EXPECT_FALSE(preview.Load(&closed, false));
    EXPECT_EQ(preview.GetError(), L"record not opened");
    {
        ProjectRecorder record;
        ASSERT_EQ(record.Open(dir.Wide(), L"tacho"), 0);
        ASSERT_TRUE(preview.Load(&record, false));
        EXPECT_EQ(preview.GetEntryCount(), 1u);
        ASSERT_NE(preview.GetEntry(0), nullptr);
        EXPECT_EQ(preview.GetEntry(0)->kind, RecordPreviewEntry::Tacho);
        EXPECT_TRUE(preview.WaitIdle(PREVIEW_WAIT_MS));
        EXPECT_EQ(preview.Publish(), 96);
        preview.Clear();
    }
    {
        ProjectRecorder record;
        ASSERT_EQ(record.Open(dir.Wide(), L"none"), 0);
        EXPECT_FALSE(preview.Load(&record, false));
        EXPECT_EQ(preview.GetError(), L"no measurements in preview");
        EXPECT_EQ(preview.GetEntryCount(), 0u);
    }
}

// The generator's "from record" signal reads channel 1 of the record's first block in its unit.
TEST_F(RecordPreviewTest, TheGeneratorReadsTheFirstBlockOfARecord)
{
    if (python.empty()) {
        GTEST_SKIP() << "no python3 with numpy";
    }
    ASSERT_TRUE(MakeRecord(L"gen", {1, 0, 1, 0}, 4, "--blocks 3"));
    const auto hooks = RegisterRecordReaderHooks();
    std::vector<double> samples;
    ASSERT_TRUE(ReadRecordSamples(dir.Wide(), L"gen", samples));
    ASSERT_EQ(samples.size(), 32u);
    RecordReader reader;
    ASSERT_TRUE(reader.Open(dir.Wide(), L"gen", true));
    ASSERT_TRUE(reader.GetPreview().WaitIdle(PREVIEW_WAIT_MS));
    std::int64_t first = 0;
    std::int64_t last = 31;
    ASSERT_TRUE(reader.GetPreview().SetView(first, last));
    ASSERT_TRUE(reader.GetPreview().WaitIdle(PREVIEW_WAIT_MS));
    ASSERT_EQ(reader.GetPreview().Publish(), 32);
    // 100 mV per unit on channel 1.
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_DOUBLE_EQ(samples[i] * 100.0, reader.GetPreviewEntry(0)->shownMin[i]) << i;
    }
    EXPECT_FALSE(ReadRecordSamples(dir.Wide(), L"missing", samples));
}
