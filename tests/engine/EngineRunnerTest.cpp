/*
 * Runs EngineRunner against a fake record and a fake project and checks the status it returns
 * together with the lines it logs. The fixture installs a hook that opens the record and a factory
 * that makes the project, and both stay registered while a test runs. A ProjectScript shared by
 * the fixture and the fake project sets the project's answers and notes the calls made to it, so
 * each case has to fill it before Run. One test goes through the failing exits, another measures a
 * point through the simulated front-end and saves it, and the last checks the texts of the status
 * codes.
 */
#include "utils/LogCapture.hpp"

#include "buffers/BufferKinds.hpp"
#include "engine/EngineRunner.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SignalSourceHw.hpp"
#include "tools/simfrontend/SimulatedFrontEnd.hpp"

#include <gtest/gtest.h>

using k6120::DataBuffer;

namespace {

// A record of one module with one block; its channels are those of the module.
class FakeRecord : public ModuleRecordFile {
public:
    std::uint64_t GetBlockCount() const override { return 10; }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return m_folder; }
    const std::wstring& GetName() const override { return m_name; }
    std::wstring GetFileName() const override { return m_name; }
    // The remainder keeps each channel number inside the four-element array, so channel 5 gets the
    // settings of element 1. The pointer refers to a member and is valid only as long as the
    // record lives.
    k6120::SensorSettings* GetAcChannel(std::uint32_t c) override { return &m_ac[c % 4]; }
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t c) override { return &m_dc[c % 4]; }
    k6120::TachoSettings* GetTacho() override { return &m_tacho; }
    bool IsAcChannelOn(std::uint32_t) const override { return true; }
    bool IsAtStart() const override { return true; }
    bool HasFlag() const override { return false; }

private:
    std::wstring m_folder = L"records";
    std::wstring m_name = L"rec";
    std::array<k6120::SensorSettings, 4> m_ac{};
    std::array<k6120::DcSensorSettings, 4> m_dc{};
    k6120::TachoSettings m_tacho{};
};

// The flags are the answers of the fake project, and the defaults let every step succeed, so a
// case changes only the step it is about. The remaining fields, apart from the points, are written
// by the project. All of it lives outside the project, so it can be read after the runner is done
// with that object.
struct ProjectScript {
    bool opens = true;
    bool loads = true;
    bool hasPoints = true;
    bool saves = true;
    std::vector<BatchProject::Point> points;
    int saved = 0;
    std::wstring openedFolder;
    std::wstring openedName;
};

// Holds the script by reference, so the fixture's script has to outlive it. Assigning a new
// ProjectScript to that member keeps the reference valid.
class FakeProject : public BatchProject {
public:
    explicit FakeProject(ProjectScript& script) : m_script(script) {}
    bool OpenHistoryProject(const std::wstring& folder, const std::wstring& name) override
    {
        m_script.openedFolder = folder;
        m_script.openedName = name;
        return m_script.opens;
    }
    bool LoadSet(std::uint32_t) override { return m_script.loads; }
    // Null stands for a set that loads but has no points; the runner has to answer it with the
    // same status 5 as a set that does not load.
    const k6120::ChannelGroupSettings* GetActualSetPoints() override { return m_script.hasPoints ? &m_points : nullptr; }
    std::wstring GetActualNodeName() override { return L"node"; }
    std::vector<Point> FindFlaggedPoints() override { return m_script.points; }
    bool SaveData() override
    {
        // Counted before the answer is given, so a refused save counts as an attempt too.
        ++m_script.saved;
        return m_script.saves;
    }

private:
    ProjectScript& m_script;
    k6120::ChannelGroupSettings m_points{};
};

class EngineRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SignalSourceHw::ResetConnectionTableForTest();
        instrumentConfig.multiplexer.port = -1;
        GetInstrument().InitCnt(1, 1);
        // Starts from a copy of the current hooks and replaces only the one that opens records,
        // leaving the others as they were.
        InstrumentHooks hooks = GetInstrument().GetHooks();
        // The last part of the record path arrives here as the name, so "/recs/missing" gives null
        // and "/recs/rec" gives a record.
        hooks.OpenRecordFile = [](const std::wstring&, const std::wstring& name, bool) -> std::unique_ptr<ModuleRecordFile> {
            return name == L"missing" ? nullptr : std::make_unique<FakeRecord>();
        };
        instrumentHooks = GetInstrument().SetHooks(hooks);
        // Every call builds a new project, but all of them work on the fixture's one script.
        projects = EngineRunner::RegisterProjectFactory([this] { return std::make_unique<FakeProject>(script); });
    }

    km7test::LogCapture log;
    HookRegistration instrumentHooks;
    utils::HookRegistration projects;
    ProjectScript script;
};

}  // namespace

TEST_F(EngineRunnerTest, EachStepEndsTheRunWithItsCode)
{
    struct Case {
        const char* name;
        const wchar_t* record;
        const wchar_t* project;
        void (*prepare)(ProjectScript&);
        int status;
        const char* text;
    };
    // The cases follow the order of the steps: each one passes the steps before its own and fails
    // there. "proj" has no separator and "/data/" leaves no name after it, so both end with status
    // 3. The last case opens and loads everything, but its only point has no buffer, which leaves
    // nothing to measure and gives status 7.
    const Case cases[] = {
        {"no record path", L"", L"/data/proj", [](ProjectScript&) {}, 1, "Record path empty"},
        {"record not found", L"/recs/missing", L"/data/proj", [](ProjectScript&) {}, 2, "Record could not be opened"},
        {"project path without a separator", L"/recs/rec", L"proj", [](ProjectScript&) {}, 3, "Project path empty"},
        {"project path ending in a separator", L"/recs/rec", L"/data/", [](ProjectScript&) {}, 3, "Project path empty"},
        {"project refused", L"/recs/rec", L"/data/proj", [](ProjectScript& s) { s.opens = false; }, 4,
         "Project could not be opened"},
        {"set refused", L"/recs/rec", L"/data/proj", [](ProjectScript& s) { s.loads = false; }, 5, "Set could not be loaded"},
        {"set without points", L"/recs/rec", L"/data/proj", [](ProjectScript& s) { s.hasPoints = false; }, 5,
         "Set could not be loaded"},
        {"no flagged point measures", L"/recs/rec", L"C:\\data\\proj", [](ProjectScript& s) { s.points = {{L"P1", nullptr}}; },
         7, "Nothing to measure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = ProjectScript{};
        c.prepare(script);
        // The log keeps growing over the cases and some texts occur twice, so only the increase is
        // checked: the second "Project path empty" case starts from 1 and expects 2.
        const int before = log.Count(std::string("Engine error: ") + c.text);
        EngineRunner runner(c.record, c.project, 3);
        EXPECT_EQ(runner.Run(), c.status);
        EXPECT_EQ(log.Count(std::string("Engine error: ") + c.text), before + 1);
        // None of these exits may get as far as saving.
        EXPECT_EQ(script.saved, 0);
    }
    // The Windows form of a project path splits at its last backslash.
    EXPECT_EQ(script.openedFolder, L"C:\\data");
    // The script still holds the values of the last case, because it is reset only at the start of
    // a case.
    EXPECT_EQ(script.openedName, L"proj");
    EXPECT_EQ(log.Count("Error meas: P1 (BUFFER_ERROR_UNKNOWN)"), 1);
}

TEST_F(EngineRunnerTest, AWholeRunMeasuresTheFlaggedPointsAndSavesThem)
{
    // The record plays through the front-end's source, served by the simulated front-end.
    simfrontend::SimulatedFrontEndBus bus;
    auto device = bus.Add("KM7", "SIM00001");
    auto recordSource = KM7Device::RegisterSourceKind(static_cast<int>(SourceKind::Record),
                                                      [](ModuleSlot&) { return std::make_unique<SignalSourceHw>(); });
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    // The defaults depend on the data type, so the type is set first; the lines and the unit come
    // afterwards, or the defaults could overwrite them.
    settings.LoadKindDefaults();
    settings.block.spectrum.lines = 400;
    settings.block.spectrum.unit = k6120::ChannelGroupSettings{}.acSensors[0].unit;
    auto buffer = DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = 4;

    struct Case {
        const char* name;
        bool saves;
        int status;
    };
    // The two cases differ only in the answer of SaveData: the same measurement ends with status 0
    // when it is saved and with 10 when it is refused.
    for (const Case& c : {Case{"saved", true, 0}, Case{"not saved", false, 10}}) {
        SCOPED_TRACE(c.name);
        script = ProjectScript{};
        script.saves = c.saves;
        // The script gets a plain pointer; the test owns the buffer and keeps it through both
        // runs.
        script.points = {{L"P1", buffer.get()}};
        EngineRunner runner(L"/recs/rec", L"/data/proj", 1);
        EXPECT_EQ(runner.Run(), c.status);
        EXPECT_EQ(script.saved, 1);
        EXPECT_TRUE(buffer->IsFilled());
        // Both cases measure into the same buffer, so an average count of 1 after the second shows
        // that the run started afresh instead of adding to the earlier reading.
        EXPECT_EQ(buffer->GetLiveHeader().averages, 1);
    }
    // Totals over both cases: each run measures its point and finishes the loop, giving 2, while
    // one save succeeds and the other fails, giving 1 each.
    EXPECT_EQ(log.Count("Meas OK: P1"), 2);
    EXPECT_EQ(log.Count("MeasLoop OK"), 2);
    EXPECT_EQ(log.Count("SaveData OK"), 1);
    EXPECT_EQ(log.Count("Engine error: Data could not be saved"), 1);
}

TEST(EngineRunnerTexts, CodesAboveTenShareTheUnknownText)
{
    EXPECT_STREQ(EngineRunner::StatusText(0), L"No error");
    EXPECT_STREQ(EngineRunner::StatusText(10), L"Data could not be saved");
    // 10 is the last code with a text of its own, so 11 checks the first value past the boundary
    // and 42 one far beyond it.
    EXPECT_STREQ(EngineRunner::StatusText(11), L"Unknown error");
    EXPECT_STREQ(EngineRunner::StatusText(42), L"Unknown error");
}
