#include "utils/LogCapture.hpp"

#include "projects/AnalyzerBatchProject.hpp"

#include "buffers/DataBuffer.hpp"
#include "engine/EngineRunner.hpp"
#include "instrument/Instrument.hpp"

#include "ProjectFixtures.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace k6120;

// A record of one module: enough for the batch run to get past its first step.
class OneModuleRecord : public ModuleRecordFile {
public:
    std::uint64_t GetBlockCount() const override { return 10; }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return m_name; }
    const std::wstring& GetName() const override { return m_name; }
    std::wstring GetFileName() const override { return m_name; }
    k6120::SensorSettings* GetAcChannel(std::uint32_t c) override { return &m_ac[c % 4]; }
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t c) override { return &m_dc[c % 4]; }
    k6120::TachoSettings* GetTacho() override { return &m_tacho; }
    bool IsAcChannelOn(std::uint32_t) const override { return true; }
    bool IsAtStart() const override { return true; }
    bool HasFlag() const override { return false; }

private:
    std::wstring m_name = L"rec";
    std::array<k6120::SensorSettings, 4> m_ac{};
    std::array<k6120::DcSensorSettings, 4> m_dc{};
    k6120::TachoSettings m_tacho{};
};

// The route project: machine M1 (2) with point P1 (3: measurements A, B, C) and P2 (7: D).
class AnalyzerBatchProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProjectAnalyser project;
        km7projtest::BuildRoute(project);
        MeasDefinition measurement(*project.GetRecord(5));
        measurement.content.settings.definition.dataType = DATA_TYPE_SPEC;
        measurement.content.settings.definition.LoadKindDefaults();
        ASSERT_EQ(project.UpdateRecord(measurement, true), 0);
        fs::create_directories(dir / "p");
        ASSERT_EQ(project.SaveTo(dir.Wide(), L"p"), 0);
    }

    km7test::TempDir dir;
    AnalyzerBatchProject batch;
};

}  // namespace

TEST_F(AnalyzerBatchProjectTest, ASetOfAPointGivesItsChannelsAndMeasurementsSwitchedOn)
{
    EXPECT_FALSE(batch.OpenHistoryProject(dir.Wide(), L"missing"));
    ASSERT_TRUE(batch.OpenHistoryProject(dir.Wide(), L"p"));
    EXPECT_EQ(batch.GetActualSetPoints(), nullptr);  // no set yet
    // A machine and an unknown id are no sets.
    EXPECT_FALSE(batch.LoadSet(2));
    EXPECT_FALSE(batch.LoadSet(99));
    ASSERT_TRUE(batch.LoadSet(3));
    EXPECT_EQ(batch.GetActualNodeName(), L"P1");
    EXPECT_NE(batch.GetActualSetPoints(), nullptr);
    const std::vector<BatchProject::Point> points = batch.FindFlaggedPoints();
    ASSERT_EQ(points.size(), 3u);
    const wchar_t* names[] = {L"A", L"B", L"C"};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].name, names[i]);
        ASSERT_NE(points[i].buffer, nullptr);
    }
    EXPECT_EQ(points[1].buffer->GetLiveSettings().dataType, DATA_TYPE_SPEC);
    EXPECT_TRUE(batch.SaveData());

    ASSERT_TRUE(batch.LoadSet(7));
    EXPECT_EQ(batch.GetActualNodeName(), L"P2");
    ASSERT_EQ(batch.FindFlaggedPoints().size(), 1u);
    EXPECT_EQ(batch.FindFlaggedPoints()[0].name, L"D");
}

TEST_F(AnalyzerBatchProjectTest, TheBatchRunOpensTheProjectItsPathNames)
{
    GetInstrument().InitCnt(1, 1);
    InstrumentHooks hooks = GetInstrument().GetHooks();
    hooks.OpenRecordFile = [](const std::wstring&, const std::wstring&, bool) -> std::unique_ptr<ModuleRecordFile> {
        return std::make_unique<OneModuleRecord>();
    };
    const HookRegistration records = GetInstrument().SetHooks(hooks);
    const utils::HookRegistration projects = RegisterAnalyzerBatchProject();
    struct Case {
        const char* name;
        std::wstring project;
        std::uint32_t set;
        int status;
    };
    const Case cases[] = {
        {"no such project", dir.Wide() + L"/other", 3, EngineRunner::STATUS_PROJECT_NOT_OPENED},
        {"no such set", dir.Wide() + L"/p", 99, EngineRunner::STATUS_SET_NOT_LOADED},
        {"a point whose one measurement fails", dir.Wide() + L"/p", 7, EngineRunner::STATUS_NOTHING_TO_MEASURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRunner runner(L"/recs/rec", c.project, c.set);
        km7test::LogCapture log;
        EXPECT_EQ(runner.Run(), c.status);
        EXPECT_EQ(log.Count("Engine error: "), 1);
        // The point's measurement reaches the engine, whose record source the fake cannot feed.
        EXPECT_EQ(log.Count("Error meas: D (BUFFER_ERROR_SIGNAL_SOURCE)"), c.set == 7 ? 1 : 0);
    }
}
