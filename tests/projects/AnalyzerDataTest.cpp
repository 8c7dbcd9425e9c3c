#include "projects/AnalyzerData.hpp"

#include "buffers/MeasuringFlags.hpp"

#include "buffers/RunupChecker.hpp"
#include "storage/FileErrorCode.hpp"
#include "units/KindTexts.hpp"

#include <platform/WideText.hpp>

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

namespace fs = std::filesystem;
using namespace k6120;

class AnalyzerDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runupChecker.ResetForTest();
        ClearContinuousSavingFailure();
        ProjectAnalyser project;
        km7projtest::BuildRoute(project);
        MeasDefinition record(*project.GetRecord(5));
        record.content.settings.definition.dataType = DATA_TYPE_RECORD;
        record.content.settings.definition.LoadKindDefaults();
        ASSERT_EQ(project.UpdateRecord(record, true), 0);
        fs::create_directories(dir / "p");
        ASSERT_EQ(project.SaveTo(dir.Wide(), L"p"), 0);
    }
    void TearDown() override
    {
        // A failure requests the engines to stop: no later test may measure under that request.
        ClearContinuousSavingFailure();
        runupChecker.ResetForTest();
    }
    void Open()
    {
        int code = -1;
        std::vector<std::wstring> errors;
        ASSERT_TRUE(data.OpenActualProject(dir.Wide(), L"p", code, errors));
        ASSERT_EQ(code, 0);
    }
    fs::path P(std::string_view name) const { return dir / "p" / name; }

    km7test::TempDir dir;
    AnalyzerData data;
};

TEST_F(AnalyzerDataTest, NavigationStaysOnRootMachinesAndPoints)
{
    Open();
    EXPECT_TRUE(data.ShowsSetName());
    EXPECT_TRUE(data.IsAtRootLevel());
    EXPECT_EQ(data.GoUp()->id, 1u);
    EXPECT_EQ(data.EnterChild(2)->id, 2u);
    EXPECT_EQ(data.EnterChild(3)->id, 3u);
    EXPECT_EQ(data.EnterChild(4)->id, 3u);  // measurements are never entered
    EXPECT_EQ(data.GetNodePathText(data.GetActualNode()), L"p/M1/P1");
    EXPECT_EQ(data.GoUp()->id, 2u);
    EXPECT_EQ(data.EnterChild(4)->id, 2u);  // not a child of the machine

    EXPECT_EQ(data.UniqueChildName("Point"), "Point01");
    std::vector<std::wstring> errors;
    ASSERT_NE(data.InsertItem(-1, "Point01", nullptr, errors), nullptr);
    ASSERT_NE(data.InsertItem(-1, "Point02", nullptr, errors), nullptr);
    EXPECT_EQ(data.UniqueChildName("Point"), "Point03");
    EXPECT_EQ(data.InsertItem(-1, "Point02", nullptr, errors), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], FileErrorText(FileErrorCode::ItemExists));
}

TEST_F(AnalyzerDataTest, FailedOpenReleasesEverythingAndSaysWhy)
{
    km7test::WriteAllText(P("lock"), "");
    int code = -1;
    std::vector<std::wstring> errors;
    EXPECT_FALSE(data.OpenActualProject(dir.Wide(), L"p", code, errors));
    EXPECT_EQ(code, FileErrorCode::ProjectLocked);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(data.GetActualProject(), nullptr);
    EXPECT_EQ(data.GetActualNode(), nullptr);
}

TEST_F(AnalyzerDataTest, CloseWithAnUnwritableScriptShowsTheErrorAndReleases)
{
    Open();
    std::vector<std::wstring> errors;
    ASSERT_NE(data.InsertItem(-1, "M2", nullptr, errors), nullptr);
    fs::create_directories(P("script.tmp"));  // the save cannot write its temporary file
    std::vector<std::wstring> shown;
    auto registration = ShowProjectError().Register(
        [&](const std::wstring& heading, const std::wstring&) { shown.push_back(heading); });
    data.CloseActualProject();
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Error while saving project"}));
    EXPECT_EQ(data.GetActualProject(), nullptr);
    EXPECT_EQ(km7projtest::ShapeOnDisc(dir.Wide(), L"p").size(), 8u);
}

TEST_F(AnalyzerDataTest, DataFoldersAreTheTimeStampedSubFolders)
{
    fs::create_directories(P("2021_3_4_5_6_7"));
    fs::create_directories(P("2020_12_1_0_0_0_500"));
    fs::create_directories(P("notices"));
    fs::create_directories(P("data"));
    km7test::WriteAllText(P("2022_1_1_1_1_1"), "a file");
    Open();
    data.RefreshDataFolders();
    EXPECT_EQ(data.GetDataFolders(), (std::vector<std::wstring>{L"2020_12_1_0_0_0_500", L"2021_3_4_5_6_7"}));
    EXPECT_TRUE(data.HasDataFolders());
    EXPECT_EQ(data.GetLastDataFolder(), L"2021_3_4_5_6_7");
    EXPECT_EQ(data.GetDataFolder(5), L"");
}

TEST_F(AnalyzerDataTest, TrendFolderNamesHaveOneOrTwoTimeStamps)
{
    platform::SystemTime now;
    now.wYear = 2023;
    now.wMonth = 7;
    now.wDay = 14;
    now.wHour = 9;
    now.wMinute = 6;
    now.wSecond = 0;
    now.wMilliseconds = 17;
    // 2023-07-14 09:05:03.250 as FILETIME ticks.
    const platform::FileTime split{133337991032500000ULL};
    const std::wstring one = AnalyzerData::MakeTrendFolderName(split, false, now);
    const std::wstring two = AnalyzerData::MakeTrendFolderName(split, true, now);
    EXPECT_EQ(one, L"2023_07_14_09_05_03_250");
    EXPECT_EQ(two, L"2023_07_14_09_06_00_017_2023_07_14_09_05_03_250");
    EXPECT_EQ(one.size(), 23u);
    EXPECT_EQ(two.size(), 47u);
    EXPECT_TRUE(IsTrendFolderName(two));
}

TEST_F(AnalyzerDataTest, StartChecksProjectSetAndChecker)
{
    data.StartContinuousSaving(true);
    EXPECT_TRUE(runupChecker.HasError());
    runupChecker.ClearError();

    Open();
    data.StartContinuousSaving(true);
    EXPECT_TRUE(runupChecker.HasError());  // no set
    runupChecker.ClearError();

    ASSERT_TRUE(data.OpenPointSet(3));
    data.StartContinuousSaving(true);  // checker not enabled
    EXPECT_TRUE(runupChecker.HasError());
    data.StopContinuousSaving();
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(dir / "p")) {
        entries.push_back(e.path().filename().string());
    }
    for (const std::string& e : entries) {
        EXPECT_FALSE(IsTrendFolderName(platform::Utf8ToWide(e))) << e;
    }
}

TEST_F(AnalyzerDataTest, NewFolderModeWritesATrendProjectOfThePoint)
{
    Open();
    ASSERT_TRUE(data.OpenPointSet(3));
    ASSERT_EQ(data.GetActualSet()->GetBuffers().size(), 3u);
    runupChecker.Enable(true);
    runupChecker.SetSplitTime(platform::FileTime{133337991032500000ULL});
    data.StartContinuousSaving(true);
    EXPECT_FALSE(runupChecker.HasError());
    const std::wstring name = CurrentTrendFolderName();
    ASSERT_EQ(name, L"2023_07_14_09_05_03_250");
    // The point and its measurements that keep data files of their own (not the record one).
    EXPECT_EQ(km7projtest::ShapeOnDisc(dir.Wide() + L"/p", name),
              (std::vector<std::string>{"3:0:2:P1", "4:3:3:A", "6:3:3:C"}));

    // Stopped before any block was written: the folder goes again.
    data.StopContinuousSaving();
    EXPECT_FALSE(fs::exists(dir / "p" / platform::WideToUtf8(name)));
    EXPECT_FALSE(runupChecker.HasError());
}

// Writes one block of the buffer into its open data file.
void WriteBlock(DataBuffer& buffer, std::uint64_t time)
{
    BlockHeader header;
    header.timeStamp = time;
    header.lineCount = buffer.GetLiveHeader().lineCount;
    ASSERT_TRUE(buffer.SetBlockHeader(header, true, true));
}

// A cut in its three steps (the next folder made, the files moved while the modules are held,
// the finished folder saved) never leaves a folder with data but without its project, whenever
// the program stops; a data file that does not open in the next folder leaves its measurement
// out of that folder's project.
TEST_F(AnalyzerDataTest, ACutKeepsAProjectBesideEveryFolderWithData)
{
    Open();
    ASSERT_TRUE(data.OpenPointSet(3));
    const auto& buffers = data.GetActualSet()->GetBuffers();
    runupChecker.Enable(true);
    const std::uint64_t t1 = 133337991032500000ULL;
    const std::uint64_t minute = 600000000ULL;
    const auto everyFolderWithDataHasItsProject = [this]() -> testing::AssertionResult {
        for (const auto& entry : fs::directory_iterator(dir / "p")) {
            const fs::path files = entry.path() / "data";
            if (!entry.is_directory() || !IsTrendFolderName(platform::Utf8ToWide(entry.path().filename().string())) ||
                !fs::exists(files))
                continue;
            bool holdsData = false;
            for (const auto& file : fs::directory_iterator(files))
                holdsData = holdsData || (file.is_regular_file() && file.file_size() > 0);
            if (holdsData && !fs::exists(entry.path() / "script"))
                return testing::AssertionFailure() << entry.path().filename() << " has data but no project";
        }
        return testing::AssertionSuccess();
    };

    runupChecker.SetSplitTime(platform::FileTime{t1});
    data.StartContinuousSaving(true);
    const std::wstring first = CurrentTrendFolderName();
    WriteBlock(*buffers[0], t1);
    EXPECT_TRUE(everyFolderWithDataHasItsProject());

    runupChecker.SetSplitTime(platform::FileTime{t1 + minute});
    data.PrepareContinuousSavingCut(true);
    EXPECT_TRUE(everyFolderWithDataHasItsProject());
    // The next folder's data file of measurement 4 cannot be made: a folder is in its place.
    const fs::path second = dir / "p" / "2023_07_14_09_06_03_250";
    ASSERT_TRUE(fs::exists(second / "script")) << "the next folder was not prepared";
    fs::create_directories(second / "data" / "Data_00004.bin");
    data.CutContinuousSaving();
    EXPECT_EQ(CurrentTrendFolderName(), L"2023_07_14_09_06_03_250");
    WriteBlock(*buffers[2], t1 + minute);
    EXPECT_TRUE(everyFolderWithDataHasItsProject());
    data.FinishContinuousSavingCut();
    EXPECT_TRUE(everyFolderWithDataHasItsProject());
    EXPECT_TRUE(runupChecker.HasError()) << "the file that did not open was not flagged";
    // The run stops, and the user will be told which folder's file did not open.
    EXPECT_TRUE(IsStopMeasuringRequested());
    EXPECT_EQ(ContinuousSavingFailure(), km7test::WidePath(second / "data") + L": File could not be opened");
    ClearContinuousSavingFailure();
    EXPECT_FALSE(IsStopMeasuringRequested());
    // A finished folder lists every measurement of the point with its latest results.
    EXPECT_EQ(km7projtest::ShapeOnDisc(dir.Wide() + L"/p", first),
              (std::vector<std::string>{"3:0:2:P1", "4:3:3:A", "5:3:3:B", "6:3:3:C"}));
    EXPECT_EQ(km7projtest::ShapeOnDisc(dir.Wide() + L"/p", L"2023_07_14_09_06_03_250"),
              (std::vector<std::string>{"3:0:2:P1", "6:3:3:C"}));

    // A part that got no block goes again at the end; the others stay.
    runupChecker.SetSplitTime(platform::FileTime{t1 + 2 * minute});
    data.PrepareContinuousSavingCut(true);
    data.CutContinuousSaving();
    data.FinishContinuousSavingCut();
    data.StopContinuousSaving();
    EXPECT_FALSE(fs::exists(dir / "p" / "2023_07_14_09_07_03_250"));
    EXPECT_TRUE(fs::exists(dir / "p" / platform::WideToUtf8(first) / "script"));
    EXPECT_TRUE(fs::exists(second / "script"));
    EXPECT_FALSE(runupChecker.HasError());
}

// Measuring must not go on as if its blocks were stored when the folder for them cannot be made.
TEST_F(AnalyzerDataTest, SameFolderModeWithoutADataFolderRaisesTheError)
{
    km7test::WriteAllText(P("data"), "a file in the way");
    Open();
    ASSERT_TRUE(data.OpenPointSet(3));
    runupChecker.Enable(true);
    data.StartContinuousSaving(false);
    EXPECT_TRUE(runupChecker.HasError());
}

TEST_F(AnalyzerDataTest, SameFolderModeRemovesAnEmptyDataFolderAtStop)
{
    Open();
    ASSERT_TRUE(data.OpenPointSet(3));
    runupChecker.Enable(true);
    fs::create_directories(P("data"));
    data.StartContinuousSaving(false);
    EXPECT_FALSE(runupChecker.HasError());
    for (const auto& e : fs::directory_iterator(P("data"))) {
        fs::remove(e.path());  // nothing was measured
    }
    data.StopContinuousSaving();
    EXPECT_FALSE(fs::exists(P("data")));
}

TEST_F(AnalyzerDataTest, TheOpenHistoryFolderCannotBeDeleted)
{
    {
        ProjectAnalyser trend;
        ProjectAnalyser source;
        ASSERT_EQ(source.Open(dir.Wide(), L"p"), 0);
        ASSERT_EQ(trend.NewWithRoot(source.GetRecord(3)), 0);
        trend.AddRecord(source.GetRecord(4), 3);
        fs::create_directories(P("2021_3_4_5_6_7"));
        ASSERT_EQ(trend.SaveTo(dir.Wide() + L"/p", L"2021_3_4_5_6_7"), 0);
    }
    Open();
    ASSERT_TRUE(data.OpenPointSet(3));
    ASSERT_TRUE(data.OpenHistoryFolder(L"2021_3_4_5_6_7"));
    EXPECT_TRUE(data.IsHistoryFolder(L"2021_3_4_5_6_7"));
    std::vector<std::wstring> errors;
    EXPECT_FALSE(data.DeleteDataFolder(L"2021_3_4_5_6_7", errors));
    EXPECT_TRUE(fs::exists(P("2021_3_4_5_6_7")));
    data.CloseHistoryProject();
    EXPECT_TRUE(data.DeleteDataFolder(L"2021_3_4_5_6_7", errors));
    EXPECT_FALSE(fs::exists(P("2021_3_4_5_6_7")));
    EXPECT_FALSE(data.DeleteDataFolder(L"..", errors));
}

TEST_F(AnalyzerDataTest, ConfirmUnsavedSetWithoutASetNeverAsks)
{
    Open();
    int asked = 0;
    auto registration = AskProjectQuestion().Register([&](const std::wstring&, bool) {
        ++asked;
        return AnalyzerData::ANSWER_CANCEL;
    });
    EXPECT_TRUE(data.ConfirmUnsavedSet(true));
    EXPECT_EQ(asked, 0);
}

// ---- speed of the actual point ----

class SpeedInfoTest : public AnalyzerDataTest {
protected:
    void SetDiameter(std::int32_t point, double metres)
    {
        ProjectAnalyser* project = data.GetActualProject();
        MeasDefinition copy(*project->GetRecord(point));
        copy.content.channels.diameter.value = metres;
        copy.content.channels.diameter.unit = UNIT_M;
        ASSERT_EQ(project->UpdateRecord(copy, false), 0);
    }
};

TEST_F(SpeedInfoTest, MachineWithoutDiametersTakesFrequencies)
{
    Open();
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    SpeedInfo& speed = data.GetSpeedInfo();
    EXPECT_FALSE(speed.IsLineSpeedMachine());
    speed.SetSpeed(ValueWithUnit(25.0, UNIT_HZ), 0);
    EXPECT_EQ(speed.GetSpeedHz(), std::make_pair(25.0, false));
    speed.SetSpeed(ValueWithUnit(10.0, UNIT_M_S), 0);
    EXPECT_EQ(speed.GetSpeed().GetValue(), 25.0);
    EXPECT_TRUE(speed.HasSpeed());
}

TEST_F(SpeedInfoTest, LineSpeedMachineConvertsWithThePointsDiameter)
{
    Open();
    SetDiameter(3, 0.5);
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    SpeedInfo& speed = data.GetSpeedInfo();
    ASSERT_TRUE(speed.IsLineSpeedMachine());
    speed.SetSpeed(ValueWithUnit(10.0, UNIT_M_S), 0);
    EXPECT_NEAR(speed.GetSpeedHz().first, 10.0 / (M_PI * 0.5), 1e-9);
    EXPECT_TRUE(speed.SlotA().set);

    // A point of the same machine without diameter keeps a frequency in slot B.
    ASSERT_TRUE(data.OpenPointSet(7));
    SpeedInfo& other = data.GetSpeedInfo();
    EXPECT_FALSE(other.SlotB().set);
    other.SetSpeed(ValueWithUnit(25.0, UNIT_HZ), 3);
    EXPECT_TRUE(other.SlotB().set);
    EXPECT_EQ(other.GetSpeed().GetValue(), 25.0);
    EXPECT_EQ(other.SlotB().tag, 3);
    EXPECT_TRUE(other.SlotA().set);

    // Back at the root with no set: the machine and point are forgotten.
    data.ResetToRoot();
    SpeedInfo& none = data.GetSpeedInfo();
    EXPECT_FALSE(none.SlotA().set);
    EXPECT_FALSE(none.SlotB().set);
    EXPECT_FALSE(none.IsLineSpeedMachine());
}

}  // namespace

namespace {

using namespace k6120;

TEST_F(AnalyzerDataTest, SetMeasurementsFollowTheProject)
{
    Open();
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    EXPECT_EQ(data.GetSetDisplayName(), L"P1");
    EXPECT_EQ(data.GetActualPathText(), L"p/M1/P1");
    EXPECT_EQ(data.UniqueMeasurementName("A"), "A01");

    DataBuffer* added = data.AddMeasurement(MeasSettings::Default(), 4, "new");
    ASSERT_NE(added, nullptr);
    std::vector<std::uint32_t> ids;
    for (const auto& buffer : data.GetActualSet()->GetBuffers()) {
        ids.push_back(buffer->GetPointId());
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{4, 9, 5, 6}));
    EXPECT_TRUE(data.MeasurementNameExists("new"));

    data.SwapMeasurements(4, 6);
    std::vector<std::uint32_t> children;
    for (const MeasDefinition* r : data.GetActualProject()->FindChildren(3)) {
        children.push_back(r->id);
    }
    EXPECT_EQ(children, (std::vector<std::uint32_t>{6, 9, 5, 4}));

    data.RemoveMeasurement(9);
    EXPECT_EQ(data.GetActualProject()->GetRecord(9), nullptr);
    EXPECT_EQ(data.GetActualSet()->GetBuffers().size(), 3u);

    // The point takes the instrument's channels and trigger but keeps its own route settings
    // (here its multi-record mode, multiplexer time and diameter); a point linked to a cell keeps
    // its channel group.
    {
        MeasDefinition point(*data.GetActualSetPoint());
        point.content.channels.routeTrigMode = 1;
        point.content.channels.mpxInterval = 30;
        point.content.channels.diameter.value = 120.0;
        ASSERT_EQ(data.GetActualProject()->UpdateRecord(point, true), 0);
    }
    ChannelGroupSettings channels;
    channels.settlingProlongation = 77;
    channels.trigger.trig = 3;
    data.UpdatePointChannels(channels);
    const ChannelGroupSettings& stored = data.GetActualSetPoint()->content.channels;
    EXPECT_EQ(stored.settlingProlongation, 77u);
    EXPECT_EQ(stored.trigger.trig, 3u);
    EXPECT_EQ(stored.routeTrigMode, 1);
    EXPECT_EQ(stored.mpxInterval, 30u);
    EXPECT_DOUBLE_EQ(stored.diameter.value, 120.0);
    EXPECT_TRUE(data.IsMultiRecordPoint());
    // Trends of the live values: in the route app for such a point, in the run-up app always.
    const struct {
        AnalyzerData::App app;
        std::uint8_t routeTrigMode;
        bool trends;
    } trendCases[] = {
        {AnalyzerData::App::Route, 1, true},      {AnalyzerData::App::Route, 0, false},
        {AnalyzerData::App::Route, 2, false},     {AnalyzerData::App::Analyser, 1, false},
        {AnalyzerData::App::Octave, 1, false},    {AnalyzerData::App::Runup, 0, true},
    };
    for (const auto& c : trendCases) {
        MeasDefinition point(*data.GetActualSetPoint());
        point.content.channels.routeTrigMode = c.routeTrigMode;
        ASSERT_EQ(data.GetActualProject()->UpdateRecord(point, true), 0);
        data.SetApp(c.app);
        EXPECT_EQ(data.ShowsTrends(), c.trends) << static_cast<int>(c.app) << " " << int(c.routeTrigMode);
    }
    data.SetApp(AnalyzerData::App::Analyser);
    MeasDefinition linked(*data.GetActualSetPoint());
    linked.cellId = 5;
    ASSERT_EQ(data.GetActualProject()->UpdateRecord(linked, true), 0);
    channels.settlingProlongation = 78;
    data.UpdatePointChannels(channels);
    EXPECT_EQ(data.GetActualSetPoint()->content.channels.settlingProlongation, 77u);
}

TEST_F(AnalyzerDataTest, MeasurementSetOfAMissingMeasurementIsEmpty)
{
    Open();
    ASSERT_TRUE(data.OpenMeasurementSet(3, 99));
    EXPECT_TRUE(data.GetActualSet()->IsSingleMeasurement());
    EXPECT_TRUE(data.GetActualSet()->GetBuffers().empty());
    EXPECT_FALSE(data.OpenMeasurementSet(4, 4));
    EXPECT_EQ(data.GetActualSet(), nullptr);
}

}  // namespace

namespace {

using namespace k6120;

// The first value of the current block, or none.
double* FirstValue(const DataBuffer& buffer)
{
    const std::vector<double*> arrays = buffer.GetArrays();
    return arrays.empty() ? nullptr : arrays.front();
}

// A filled current block at `time` (saved unless `unsaved`).
void Fill(DataBuffer& buffer, std::uint64_t time, bool unsaved, double value = 1.0)
{
    BlockHeader header;
    header.timeStamp = time;
    header.lineCount = buffer.GetLiveHeader().lineCount;
    buffer.SetBlockHeader(header, false, true);
    if (double* values = FirstValue(buffer)) {
        values[0] = value;
    }
    buffer.SetUnsaved(unsaved);
}

std::vector<std::uint32_t> BufferIds(const AnalyzerData& data)
{
    std::vector<std::uint32_t> ids;
    for (const auto& buffer : data.GetActualSet()->GetBuffers()) {
        ids.push_back(buffer->GetPointId());
    }
    return ids;
}

TEST_F(AnalyzerDataTest, ChangeMeasurementSettingsKeepsOrReplacesTheMeasurement)
{
    struct Case {
        const char* what;
        DataType kind;
        float lowpass;  // another low-pass makes a wideband definition incompatible
        bool rename;
        bool sameBuffer;
        bool dataKept;
        bool unitKept;
        const char* name;
    };
    const Case cases[] = {
        {"compatible", DATA_TYPE_WIDEBAND, 1000.0f, false, true, true, true, "A"},
        {"compatible renamed", DATA_TYPE_WIDEBAND, 1000.0f, true, true, true, true, nullptr},
        {"same kind, incompatible", DATA_TYPE_WIDEBAND, 200.0f, false, false, true, true, "A"},
        {"other kind", DATA_TYPE_TIME, 1000.0f, false, false, false, false, "A"},
        {"other kind renamed", DATA_TYPE_TIME, 1000.0f, true, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.ReleaseAll();
        Open();
        data.EnterChild(2);
        ASSERT_TRUE(data.OpenPointSet(3));
        DataBuffer* old = data.GetActualSet()->FindBuffer(4);
        ASSERT_NE(old, nullptr);
        ASSERT_EQ(old->GetLiveSettings().dataType, DATA_TYPE_WIDEBAND);
        Fill(*old, 1000, false, 4.5);
        GraphSettings display = old->GetMeasSettings().extended;
        display.graphUnit = UNIT_UM;
        display.rangeDb = 42.0;
        old->SetExtraSettings(display);

        DataCellTypeParam definition = DataCellTypeParam::Default();
        definition.dataType = c.kind;
        definition.LoadKindDefaults();
        if (c.kind == DATA_TYPE_WIDEBAND) {
            definition.block.wideband = old->GetLiveSettings().block.wideband;
            definition.block.wideband.lowpass = c.lowpass;
        }
        DataBuffer* result = data.ChangeMeasurementSettings(definition, 4, c.rename);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result == old, c.sameBuffer);
        EXPECT_EQ(result->GetLiveSettings().dataType, c.kind);

        const std::string expectedName =
            c.name != nullptr ? c.name : platform::WideToUtf8(GetMeasurementKindName(static_cast<int>(c.kind)));
        EXPECT_EQ(std::string(result->GetDefinition().Name()), expectedName);
        const MeasDefinition* record = data.GetActualProject()->GetRecord(static_cast<std::int32_t>(result->GetPointId()));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->content.settings.definition.dataType, c.kind);

        const std::vector<std::uint32_t> ids = BufferIds(data);
        ASSERT_EQ(ids.size(), 3u);
        EXPECT_EQ(ids[0], result->GetPointId());  // the place in the set stays
        if (!c.sameBuffer) {
            EXPECT_EQ(data.GetActualProject()->GetRecord(4), nullptr);
            EXPECT_EQ(data.GetActualProject()->FindChildren(3).front()->id, result->GetPointId());
        }

        EXPECT_EQ(result->IsFilled(), c.dataKept);
        if (c.dataKept) {
            EXPECT_EQ(result->GetCurrentHeader().timeStamp, 1000u);
            ASSERT_NE(FirstValue(*result), nullptr);
            EXPECT_DOUBLE_EQ(FirstValue(*result)[0], 4.5);
        }
        // A new measurement holding copied data must reach the disc with the next save.
        EXPECT_EQ(result->IsUnsaved(), !c.sameBuffer && c.dataKept);
        const GraphSettings& shown = result->GetMeasSettings().extended;
        EXPECT_EQ(shown.rangeDb, 42.0);
        EXPECT_EQ(shown.graphUnit == Unit(UNIT_UM), c.unitKept);
    }
}

TEST_F(AnalyzerDataTest, AnAddedMeasurementWithoutANameIsNamedAfterItsKind)
{
    Open();
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    MeasSettings settings = MeasSettings::Default();
    settings.definition.dataType = DATA_TYPE_TIME;
    settings.definition.LoadKindDefaults();
    DataBuffer* added = data.AddMeasurement(settings, 6, "");
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->GetDefinition().Name().empty());
    EXPECT_EQ(std::string(added->GetDefinition().Name()),
              platform::WideToUtf8(GetMeasurementKindName(static_cast<int>(DATA_TYPE_TIME))));
}

TEST_F(AnalyzerDataTest, ChangeMeasurementSettingsOfAnUnknownMeasurementChangesNothing)
{
    Open();
    DataCellTypeParam definition = DataCellTypeParam::Default();
    definition.dataType = DATA_TYPE_TIME;
    definition.LoadKindDefaults();
    EXPECT_EQ(data.ChangeMeasurementSettings(definition, 4, false), nullptr);  // no set
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    EXPECT_EQ(data.ChangeMeasurementSettings(definition, 99, false), nullptr);
    EXPECT_EQ(BufferIds(data), (std::vector<std::uint32_t>{4, 5, 6}));
}

TEST_F(AnalyzerDataTest, SetTimeAndUnsavedMarksFollowTheShownBlocks)
{
    Open();
    EXPECT_EQ(data.GetSetTime(false), 0u);
    data.MarkUnsavedAt(100);  // no set: nothing happens
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    const auto& buffers = data.GetActualSet()->GetBuffers();
    // Buffer 4 empty, 5 saved at 200, 6 unsaved at 300.
    Fill(*buffers[1], 200, false);
    Fill(*buffers[2], 300, true);

    struct Case {
        bool onlyUnsaved;
        std::uint64_t time;
    };
    for (const Case c : {Case{false, 200}, Case{true, 300}}) {
        EXPECT_EQ(data.GetSetTime(c.onlyUnsaved), c.time) << c.onlyUnsaved;
    }

    data.MarkUnsavedAt(300);  // another time: buffer 5 stays saved
    EXPECT_FALSE(buffers[1]->IsUnsaved());
    data.MarkUnsavedAt(200);
    EXPECT_TRUE(buffers[1]->IsUnsaved());
    EXPECT_FALSE(buffers[0]->IsUnsaved());  // an empty buffer is never marked
    data.MarkUnsavedAt(0);
    EXPECT_FALSE(buffers[0]->IsUnsaved());
    EXPECT_TRUE(data.IsActualSetModified());
    EXPECT_EQ(data.GetSetTime(true), 200u);
}

// A saved block keeps the time it was measured at, not the time of the save.
TEST_F(AnalyzerDataTest, SavedBlocksKeepTheTimeTheyWereMeasuredAt)
{
    Open();
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    const auto& buffers = data.GetActualSet()->GetBuffers();
    const std::uint64_t measured = 133'000'000'000'000'000ULL;
    Fill(*buffers[2], measured, true);
    ASSERT_TRUE(data.SaveActualSet());
    EXPECT_FALSE(buffers[2]->IsUnsaved());
    EXPECT_EQ(buffers[2]->GetLiveHeader().timeStamp, measured);
}

TEST_F(AnalyzerDataTest, ClearingAndUpdatingMarkTheFilledBuffersOnlyWhenAsked)
{
    struct Case {
        const char* what;
        bool clear;  // ClearAllData, else UpdateSetInProject
        bool mark;
    };
    const Case cases[] = {
        {"clear", true, false},
        {"clear and mark", true, true},
        {"update", false, false},
        {"update and mark", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data.ReleaseAll();
        Open();
        data.EnterChild(2);
        ASSERT_TRUE(data.OpenPointSet(3));
        const auto& buffers = data.GetActualSet()->GetBuffers();
        Fill(*buffers[1], 200, false);
        EXPECT_TRUE(c.clear ? data.ClearAllData(c.mark) : data.UpdateSetInProject(c.mark));
        EXPECT_EQ(buffers[1]->IsUnsaved(), c.mark);
        EXPECT_FALSE(buffers[0]->IsUnsaved());  // no data, nothing to save
        EXPECT_FALSE(buffers[2]->IsUnsaved());
    }
}

TEST_F(AnalyzerDataTest, SetChannelsAreCollectedWithoutRepeats)
{
    Open();
    std::vector<std::uint8_t> ac{9}, dc{9}, speed{9};
    std::vector<std::int32_t> groups{9};
    EXPECT_FALSE(data.CollectSetChannels(ac, dc, speed, groups));
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    const auto& buffers = data.GetActualSet()->GetBuffers();
    DataCellTypeParam a = buffers[0]->GetLiveSettings();
    a.block.wideband.channel = 2;
    buffers[0]->GetLiveSettings() = a;
    DataCellTypeParam c = buffers[2]->GetLiveSettings();
    c.block.wideband.channel = 1;
    buffers[2]->GetLiveSettings() = c;
    ASSERT_TRUE(data.CollectSetChannels(ac, dc, speed, groups));

    std::vector<std::uint8_t> expectedAc;
    std::vector<std::uint8_t> expectedDc;
    std::vector<std::int32_t> expectedGroups;
    for (const auto& buffer : buffers) {
        for (auto ch : buffer->GetLiveSettings().GetAcChannels()) expectedAc.push_back(ch);
        for (auto ch : buffer->GetLiveSettings().GetDcChannels()) expectedDc.push_back(ch);
        expectedGroups.push_back(buffer->GetLiveSettings().GetChannelGroup());
    }
    for (auto* list : {&expectedAc, &expectedDc}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    std::sort(expectedGroups.begin(), expectedGroups.end());
    expectedGroups.erase(std::unique(expectedGroups.begin(), expectedGroups.end()), expectedGroups.end());
    EXPECT_EQ(ac, expectedAc);
    EXPECT_EQ(dc, expectedDc);
    EXPECT_EQ(groups, expectedGroups);
    EXPECT_TRUE(std::find(ac.begin(), ac.end(), 1) != ac.end());
    EXPECT_TRUE(std::find(ac.begin(), ac.end(), 2) != ac.end());
}

// A kill during a save may leave one measurement's data file ending in a torn block. The first
// opening of the point's history already shows every other measurement's blocks and the whole
// blocks of the torn file, and says what it found; the torn bytes are kept in a side file, so
// the next opening has nothing to say.
TEST_F(AnalyzerDataTest, ATornDataFileCostsOnlyItsOwnLastBlockOnTheFirstOpening)
{
    Open();
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    const auto& buffers = data.GetActualSet()->GetBuffers();
    const std::uint64_t t0 = 133'000'000'000'000'000ULL;
    for (int reading = 0; reading < 2; ++reading) {
        for (const auto& buffer : buffers) {
            Fill(*buffer, t0 + 10'000'000ULL * static_cast<std::uint64_t>(reading), true, 1.0 + reading);
        }
        ASSERT_TRUE(data.SaveActualSet());
    }
    std::vector<std::uint32_t> stored;
    for (const auto& buffer : buffers) {
        if (fs::exists(P("data") / ("Data_0000" + std::to_string(buffer->GetPointId()) + ".bin"))) {
            stored.push_back(buffer->GetPointId());
        }
    }
    ASSERT_GE(stored.size(), 2u);
    const fs::path torn = P("data") / ("Data_0000" + std::to_string(stored.front()) + ".bin");
    const auto tornSize = fs::file_size(torn);
    fs::resize_file(torn, tornSize - 10);  // the last block's data part is cut short

    std::vector<std::wstring> shown;
    auto registration = ShowProjectError().Register(
        [&](const std::wstring&, const std::wstring& message) { shown.push_back(message); });
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(data.OpenHistoryOfSet());
        const MeasurementSet* history = data.GetHistorySet();
        ASSERT_NE(history, nullptr);
        for (const std::uint32_t id : stored) {
            const DataBuffer* buffer = history->FindBuffer(static_cast<std::int32_t>(id));
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->GetHistory().Count(), id == stored.front() ? 1u : 2u) << id;
        }
        EXPECT_EQ(history->GetLastError(), opening == 1 ? FileErrorCode::CorruptedData : FileErrorCode::NoError);
        data.CloseHistoryProject();
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(platform::Utf8ToWide(torn.filename().string())), std::wstring::npos) << shown[0];
    EXPECT_NE(shown[0].find(L".damaged"), std::wstring::npos) << shown[0];
    EXPECT_EQ(fs::file_size(torn.string() + ".damaged") + fs::file_size(torn), tornSize - 10);
}

// A save into a torn file puts the new block right after the last whole block, lists the file and
// tells the user in one box which file it was and where its damaged bytes went (a batch save, which
// asks nobody, only logs it); the history then reads the block whole and has nothing to say.
TEST_F(AnalyzerDataTest, ASaveIntoATornDataFileShowsItOnceAndTheBlockFollowsTheWholeBlocks)
{
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show ? "shown" : "batch");
        data.ReleaseAll();
        fs::remove_all(P("data"));
        Open();
        data.EnterChild(2);
        ASSERT_TRUE(data.OpenPointSet(3));
        const auto& buffers = data.GetActualSet()->GetBuffers();
        const std::uint64_t t0 = 133'000'000'000'000'000ULL;
        DataBuffer& first = *buffers.front();
        const fs::path file = P("data") / ("Data_0000" + std::to_string(first.GetPointId()) + ".bin");
        std::vector<std::wstring> shown;
        auto registration = ShowProjectError().Register(
            [&](const std::wstring&, const std::wstring& message) { shown.push_back(message); });
        for (int reading = 0; reading < 2; ++reading) {
            Fill(first, t0 + 10'000'000ULL * static_cast<std::uint64_t>(reading), true, 1.0 + reading);
            ASSERT_TRUE(data.SaveActualSet(show));
            if (reading == 0) {
                EXPECT_TRUE(data.GetActualSet()->GetDataFileProblems().empty());
                EXPECT_TRUE(shown.empty());
                ASSERT_TRUE(fs::exists(file));
                fs::resize_file(file, fs::file_size(file) - 10);
            }
        }
        const auto& problems = data.GetActualSet()->GetDataFileProblems();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].measurement, static_cast<std::int32_t>(first.GetPointId()));
        EXPECT_EQ(problems[0].report.error, FileErrorCode::CorruptedData);
        EXPECT_EQ(data.GetActualSet()->GetLastError(), FileErrorCode::CorruptedData);
        if (show) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find(platform::Utf8ToWide(file.string())), std::wstring::npos) << shown[0];
            EXPECT_NE(shown[0].find(platform::Utf8ToWide(file.filename().string()) + L".damaged"), std::wstring::npos)
                << shown[0];
        } else {
            EXPECT_TRUE(shown.empty());
        }
        shown.clear();

        ASSERT_TRUE(data.OpenHistoryOfSet());
        const DataBuffer* stored = data.GetHistorySet()->FindBuffer(static_cast<std::int32_t>(first.GetPointId()));
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(stored->GetHistory().Count(), 1u);
        EXPECT_EQ(stored->GetHistory().At(0).header.timeStamp, t0 + 10'000'000ULL);
        EXPECT_TRUE(shown.empty());
        data.CloseHistoryProject();
    }
}

// A save that fails names what it could not write, and with it a damaged file it found on the way
// (whose block did go in): one box says all, and the save itself shows nothing more.
TEST_F(AnalyzerDataTest, AFailedSaveNamesADamagedFileItFoundWithTheFailure)
{
    Open();
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    const auto& buffers = data.GetActualSet()->GetBuffers();
    ASSERT_GE(buffers.size(), 2u);
    const std::uint64_t t0 = 133'000'000'000'000'000ULL;
    DataBuffer& torn = *buffers[0];
    DataBuffer& blocked = *buffers[1];
    const auto fileOf = [&](const DataBuffer& buffer) {
        return P("data") / ("Data_0000" + std::to_string(buffer.GetPointId()) + ".bin");
    };
    Fill(torn, t0, true);
    ASSERT_TRUE(data.SaveActualSet());
    fs::resize_file(fileOf(torn), fs::file_size(fileOf(torn)) - 10);
    fs::create_directories(fileOf(blocked));  // a folder where the data file belongs

    std::vector<std::wstring> shown;
    auto registration = ShowProjectError().Register(
        [&](const std::wstring&, const std::wstring& message) { shown.push_back(message); });
    Fill(torn, t0 + 10'000'000ULL, true);
    Fill(blocked, t0 + 10'000'000ULL, true);
    EXPECT_FALSE(data.SaveActualSet());
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(torn.IsUnsaved());
    EXPECT_TRUE(blocked.IsUnsaved());
    const std::wstring text = data.SaveFailureText();
    EXPECT_EQ(text.rfind(platform::Utf8ToWide(fileOf(blocked).string()) + L"\n", 0), 0u) << text;
    EXPECT_NE(text.find(platform::Utf8ToWide(fileOf(torn).filename().string()) + L".damaged"), std::wstring::npos)
        << text;
}

// Reading the history's blocks again reports a damaged file it finds, once: its damaged tail is
// then in the side file.
TEST_F(AnalyzerDataTest, ReloadingTheHistoryReportsATornDataFileOnce)
{
    Open();
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    DataBuffer& first = *data.GetActualSet()->GetBuffers().front();
    const fs::path file = P("data") / ("Data_0000" + std::to_string(first.GetPointId()) + ".bin");
    const std::uint64_t t0 = 133'000'000'000'000'000ULL;
    for (int reading = 0; reading < 2; ++reading) {
        Fill(first, t0 + 10'000'000ULL * static_cast<std::uint64_t>(reading), true);
        ASSERT_TRUE(data.SaveActualSet());
    }
    std::vector<std::wstring> shown;
    auto registration = ShowProjectError().Register(
        [&](const std::wstring&, const std::wstring& message) { shown.push_back(message); });
    ASSERT_TRUE(data.OpenHistoryOfSet());
    EXPECT_TRUE(shown.empty());
    fs::resize_file(file, fs::file_size(file) - 10);
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(data.LoadHistoryData());
        const DataBuffer* stored = data.GetHistorySet()->FindBuffer(static_cast<std::int32_t>(first.GetPointId()));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->GetHistory().Count(), 1u);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(platform::Utf8ToWide(file.filename().string()) + L".damaged"), std::wstring::npos)
        << shown[0];
}

TEST_F(AnalyzerDataTest, ClosingShowsTheNoticeOnlyWhileSomethingCloses)
{
    int shown = 0;
    int open = 0;
    auto registration = ShowProjectNotice().Register([&](const std::wstring& text, std::int32_t from, std::int32_t to) {
        EXPECT_EQ(text, L"Closing...");
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, 100);
        ++shown;
        ++open;
        return std::shared_ptr<void>(nullptr, [&](void*) { --open; });
    });
    Open();
    data.EnterChild(2);
    ASSERT_TRUE(data.OpenPointSet(3));
    EXPECT_EQ(shown, 0);  // no history was open
    EXPECT_FALSE(data.LoadHistoryData());
    ASSERT_TRUE(data.OpenHistoryOfSet());
    EXPECT_TRUE(data.LoadHistoryData());
    data.CloseHistoryProject();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(data.GetHistorySet(), nullptr);

    ASSERT_TRUE(data.OpenHistoryOfSet());
    data.CloseActualProject();  // the project's notice and the history's
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(data.GetActualProject(), nullptr);
    data.CloseActualProject();  // nothing open: no notice
    EXPECT_EQ(shown, 3);
}

}  // namespace
