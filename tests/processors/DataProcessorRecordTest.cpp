/*
 * Tests the record processor, from preparing its folder to handing blocks to a writer, without
 * real recording. A fake application side registers itself in the record hooks, so it must exist
 * before Start, and counts the projects and blocks it is asked for. Start binds a new processor
 * and prepares it, which needs a usable record folder; Feed then sends blocks through the router,
 * and the project is created and opened only at that stage. Folder, record name and node path are
 * static settings shared by all record processors, so the fixture sets them before each test and
 * clears them afterwards.
 */
#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "processors/ProcessorFactory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "support/TempDir.hpp"

#include "FakeTiming.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

using k6120::DataBuffer;

namespace {

// A block of 1024 samples lasts 1024 / 8192 = 0.125 s at this rate.
constexpr double RECORD_FS = 8192.0;

// Gives the time in FILETIME ticks of 100 ns, the unit of the fake timing, so one millisecond is
// 10,000 ticks. A date that cannot be converted fails the test but does not stop it.
std::uint64_t TimeOf(int year, int month, int day, int hour, int minute, int second, int ms)
{
    platform::SystemTime st;
    st.wYear = static_cast<std::uint16_t>(year);
    st.wMonth = static_cast<std::uint16_t>(month);
    st.wDay = static_cast<std::uint16_t>(day);
    st.wHour = static_cast<std::uint16_t>(hour);
    st.wMinute = static_cast<std::uint16_t>(minute);
    st.wSecond = static_cast<std::uint16_t>(second);
    st.wMilliseconds = static_cast<std::uint16_t>(ms);
    platform::FileTime ft;
    EXPECT_TRUE(platform::SystemTimeToFileTime(st, ft));
    return ft.ticks;
}

// The application side as the processor sees it: record folders are names in a set, projects
// and writers count what they were asked.
struct FakeRecorderSide {
    struct Project : IRecorderProject {
        explicit Project(FakeRecorderSide& side) : side(side) {}
        int Open(const std::wstring& folder, const std::wstring& name) override
        {
            side.opened.push_back(name);
            // Zero means opened; another value is the error code that the processor is expected to
            // report.
            return side.openAnswer;
        }
        bool SetTrigger(const k6120::RecordTrigger*) override { return true; }
        bool SetSpeed(const k6120::RecordSettings*) override { return true; }
        FakeRecorderSide& side;
    };
    struct Writer : IRecordWriter {
        explicit Writer(FakeRecorderSide& side) : side(side) {}
        bool Setup(const RecordWriterSetup&) override
        {
            ++side.setups;
            return true;
        }
        // Keeps a plain pointer without taking ownership, and refuses null.
        bool SetProject(IRecorderProject* p) override
        {
            recorder = p;
            return p != nullptr;
        }
        bool Process(const RecordBlockView& block) override
        {
            // A block without a project is refused before it is counted, so `writes` covers
            // accepted blocks only.
            if (recorder == nullptr) {
                return false;
            }
            ++side.writes;
            side.samples += block.count;
            return true;
        }
        void WriteTail() override {}
        void Free() override {}
        bool IsDone() const override { return false; }
        // A fixed time once something was written and zero before, so tests can tell only whether
        // time was recorded, not how much.
        std::int64_t GetRecordedTime() const override { return side.writes > 0 ? 1'000'000 : 0; }
        // With startAfter 2 the writer still waits after one block (1 < 2) and no longer after the
        // second (2 < 2 is false). The default 0 means it never waits.
        bool IsWaitingForStart() const override { return side.writes < side.startAfter; }
        int GetLastError() const override { return 0; }
        FakeRecorderSide& side;
        IRecorderProject* recorder = nullptr;
    };

    FakeRecorderSide()
    {
        RecordHooks& hooks = GetRecordHooks();
        // Each attempt is logged, also a refused one, so the size of `created` shows how often the
        // processor tried. The callbacks capture this object, which must therefore stay where it
        // is.
        registrations.push_back(hooks.CreateRecorderProject.Register([this](const std::wstring&, const std::wstring& name) {
            created.push_back(name);
            // A forced answer comes before the name check and leaves the set of existing names
            // unchanged.
            if (createAnswer != 0) {
                return createAnswer;
            }
            // A name already in the set answers 9, on which the processor tries the next
            // millisecond; a new name is added and answers 0.
            return existing.insert(name).second ? 0 : 9;
        }));
        registrations.push_back(hooks.NewRecorderProject.Register(
            [this]() -> std::unique_ptr<IRecorderProject> { return std::make_unique<Project>(*this); }));
        registrations.push_back(hooks.NewRecordWriter.Register(
            [this]() -> std::unique_ptr<IRecordWriter> { return std::make_unique<Writer>(*this); }));
    }

    int createAnswer = 0;
    int openAnswer = 0;
    std::set<std::wstring> existing;
    std::vector<std::wstring> created;
    std::vector<std::wstring> opened;
    int writes = 0;
    // The writer waits for its start until it has taken this many blocks.
    int startAfter = 0;
    int setups = 0;
    std::size_t samples = 0;
    // Declared last and so destroyed first, before the lists and counters that the registered
    // callbacks use.
    std::vector<utils::HookRegistration> registrations;
};

class DataProcessorRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInstrument().InitCnt(1, 1);
        // The name has letters beyond ASCII, so the folder path also tests the conversion between
        // UTF-8 and wide text.
        m_folder = m_temp.Path() / "Měření čerpadla";
        std::filesystem::create_directories(m_folder);
        DataProcessorRecord::SetRecordFolder(platform::Utf8ToWide(m_folder.string()));
        DataProcessorRecord::SetRecordName(L"");
        DataProcessorRecord::SetRecordNodePath(L"");
    }
    void TearDown() override
    {
        // The settings are static and would otherwise carry over into the next test.
        DataProcessorRecord::SetRecordFolder(L"");
        DataProcessorRecord::SetRecordName(L"");
        DataProcessorRecord::SetRecordNodePath(L"");
    }

    // Binds a record measurement of channel 0 (definition 12) and prepares it.
    bool Start()
    {
        k6120::DataCellTypeParam s;
        s.dataType = k6120::DATA_TYPE_RECORD;
        s.baseDataType = k6120::DATA_TYPE_RECORD;
        s.LoadKindDefaults();
        s.block.record.signalSource.acEnabled = {1, 0, 0, 0};
        buffer = DataBuffer::CreateByType(s.dataType, 3, s);
        buffer->GetLiveSettings() = s;
        // The definition id names the folder, padded to five digits: 12 gives Records_00012.
        buffer->GetDefinition().id = 12;
        processor = CreateDataProcessor(*buffer, false);
        // Set before the steps that can fail, so that a test can still read the errors after Start
        // returned false.
        record = dynamic_cast<DataProcessorRecord*>(processor.get());
        if (record == nullptr) {
            return false;
        }
        int status = -1;
        DataProcessor::ErrorList errors;
        DataProcessor::ErrorList warnings;
        if (!processor->Bind(*buffer, nullptr, status, errors, warnings, nullptr)) {
            return false;
        }
        // The router needs its rate before the processor visits its inputs.
        router.Setup(RECORD_FS, true);
        return processor->VisitInputs(&timing, router);
    }

    // Sends blocks of a constant signal on channel 0; the tests look at counts and names, not at
    // sample values.
    void Feed(int blocks)
    {
        std::vector<double> x(1024, 0.5);
        for (int b = 0; b < blocks; ++b) {
            router.StartBlock({x.data(), nullptr, nullptr, nullptr}, nullptr, static_cast<std::int32_t>(x.size()), 0.0);
            do {
                processor->ProcessSample();
            } while (router.Step());
            processor->AfterBlock();
            // Moves the clock on by one block: 0.125 s is 1,250,000 ticks of 100 ns. A recording
            // named after its first block therefore keeps a name that later blocks would not give.
            timing.time += 1'250'000;
        }
    }

    // Reads the record under the buffer's mutex, as the waiting check further down does.
    std::int64_t RecordedTime()
    {
        auto& r = dynamic_cast<k6120::DataBufferRecord&>(*buffer);
        std::lock_guard guard(r.Mutex());
        return r.Record().recordedTime;
    }

    km7test::TempDir m_temp;
    std::filesystem::path m_folder;
    std::unique_ptr<DataBuffer> buffer;
    std::unique_ptr<DataProcessor> processor;
    DataProcessorRecord* record = nullptr;
    proctest::FakeTiming timing;
    ChannelRouter router;
};

}  // namespace

TEST(DataProcessorRecordNameTest, NamedAfterTheBlockTimeToTheMillisecond)
{
    // Fields are padded with zeros to a fixed width, so the names sort by time.
    EXPECT_EQ(DataProcessorRecord::RecordNameOfTime(TimeOf(2024, 3, 5, 7, 8, 9, 10)), L"2024_03_05_07_08_09_010");
}

// A node path becomes one folder name in front of the time: its separators and what a FAT disc
// refuses in a name turn into "_"; letters beyond ASCII stay.
TEST(DataProcessorRecordNameTest, NamedAfterTheNodePathAndTheBlockTime)
{
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring expected;
    };
    // Without a path the name is the bare time, with no "_" in front. Spaces stay, while each
    // refused character, the tab included, becomes one "_".
    const Case cases[] = {
        {"no path", L"", L"2024_03_05_07_08_09_010"},
        {"tree path", L"Plant/Line A/Pump 3", L"Plant_Line A_Pump 3_2024_03_05_07_08_09_010"},
        {"refused characters", L"a\\b:c*d?e\"f<g>h|i\tj", L"a_b_c_d_e_f_g_h_i_j_2024_03_05_07_08_09_010"},
        {"letters kept", L"Měření čerpadla", L"Měření čerpadla_2024_03_05_07_08_09_010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataProcessorRecord::RecordNameOfNode(c.path, TimeOf(2024, 3, 5, 7, 8, 9, 10)), c.expected);
    }
    // A deep tree's path still gives a name one folder can have (255 bytes), the time kept whole.
    const std::wstring deep = DataProcessorRecord::RecordNameOfNode(std::wstring(400, L'\u010d'), TimeOf(2024, 3, 5, 7, 8, 9, 10));
    // The limit counts bytes, not letters. The 400 letters take two bytes each in UTF-8, 800 in
    // all, and the time with its "_" takes 24, which leaves at most 231 bytes for the path.
    EXPECT_LE(platform::WideToUtf8(deep).size(), 255u);
    EXPECT_TRUE(deep.ends_with(L"_2024_03_05_07_08_09_010"));
}

TEST_F(DataProcessorRecordTest, RecordsIntoItsDefinitionsFolderAsBackgroundWork)
{
    FakeRecorderSide side;
    timing.time = TimeOf(2024, 3, 5, 7, 8, 9, 10);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(processor->IsBackground());
    EXPECT_FALSE(processor->IsIdle());
    EXPECT_TRUE(processor->UsesAcChannel(0));
    EXPECT_FALSE(processor->UsesAcChannel(1));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "records" / "Records_00012"));

    Feed(3);
    // Three blocks lead to one project: it is created once and the later blocks go into it.
    ASSERT_EQ(side.created.size(), 1u);
    EXPECT_EQ(side.created[0], L"2024_03_05_07_08_09_010");
    EXPECT_EQ(record->GetRecordingName(), L"2024_03_05_07_08_09_010");
    EXPECT_EQ(side.writes, 3);
    EXPECT_EQ(side.samples, 3u * 1024u);
    EXPECT_GT(RecordedTime(), 0);
    EXPECT_EQ(processor->GetHeader().averages, 1);
    EXPECT_TRUE(record->GetErrors().empty());
}

TEST_F(DataProcessorRecordTest, ASecondRecordingInTheSameMillisecondTakesTheNext)
{
    FakeRecorderSide side;
    timing.time = TimeOf(2024, 3, 5, 7, 8, 9, 10);
    // The first two candidates are taken, so the name moves from 010 over 011 to 012, and only the
    // project that could be created is opened.
    side.existing = {L"2024_03_05_07_08_09_010", L"2024_03_05_07_08_09_011"};
    ASSERT_TRUE(Start());
    Feed(1);
    EXPECT_EQ(record->GetRecordingName(), L"2024_03_05_07_08_09_012");
    ASSERT_EQ(side.opened.size(), 1u);
    EXPECT_EQ(side.opened[0], L"2024_03_05_07_08_09_012");

    // A set record name is used as it stands, without a time. It takes effect with a new Start,
    // which builds a new processor.
    DataProcessorRecord::SetRecordName(L"Pump 3");
    ASSERT_TRUE(Start());
    Feed(1);
    EXPECT_EQ(record->GetRecordingName(), L"Pump 3");
}

// The measured node names the recording; a record name set for the run still wins.
TEST_F(DataProcessorRecordTest, TheMeasuredNodeNamesTheRecordingUnlessARecordNameIsSet)
{
    FakeRecorderSide side;
    timing.time = TimeOf(2024, 3, 5, 7, 8, 9, 10);
    DataProcessorRecord::SetRecordNodePath(L"Plant/Line A/S1");
    // With a node path a taken name is handled the same way: the path stays and only the
    // millisecond goes up.
    side.existing = {L"Plant_Line A_S1_2024_03_05_07_08_09_010"};
    ASSERT_TRUE(Start());
    Feed(1);
    EXPECT_EQ(record->GetRecordingName(), L"Plant_Line A_S1_2024_03_05_07_08_09_011");

    DataProcessorRecord::SetRecordName(L"Pump 3");
    ASSERT_TRUE(Start());
    Feed(1);
    EXPECT_EQ(record->GetRecordingName(), L"Pump 3");
}

// A project that cannot be created (or opened) is reported, and the run records nothing and
// does not claim a recording.
TEST_F(DataProcessorRecordTest, AProjectThatCannotBeMadeIsReportedAndNothingIsRecorded)
{
    struct Case {
        const char* name;
        int createAnswer;
        int openAnswer;
        int expectedCode;
    };
    // In the first case the project is never opened. In the second it is created, but opening it
    // fails, and that code is the one reported.
    const Case cases[] = {
        {"create fails", 24, 0, 24},
        {"open fails", 0, 25, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRecorderSide side;
        side.createAnswer = c.createAnswer;
        side.openAnswer = c.openAnswer;
        // Start still succeeds, because the project is not made until blocks arrive.
        ASSERT_TRUE(Start());
        Feed(3);
        EXPECT_EQ(side.writes, 0);
        EXPECT_FALSE(record->IsRecording());
        // The run counts as started and complete, so nothing waits for it, yet it has no result to
        // offer.
        EXPECT_TRUE(record->IsStarted());
        EXPECT_TRUE(processor->IsComplete());
        EXPECT_FALSE(processor->IsResultReady());
        EXPECT_EQ(record->GetLastError(), c.expectedCode);
        ASSERT_EQ(record->GetErrors().size(), 1u);
        EXPECT_NE(record->GetErrors()[0].find(L"not created"), std::wstring::npos);
        EXPECT_EQ(RecordedTime(), 0);
        EXPECT_EQ(processor->GetHeader().averages, 0);
        // One attempt: a failed start is not retried block after block.
        EXPECT_EQ(side.created.size(), 1u);
    }
}

TEST_F(DataProcessorRecordTest, PreparingWithoutAUsableFolderFails)
{
    FakeRecorderSide side;
    const std::filesystem::path file = m_folder / "plain file";
    // A file stands where the folder should be: the path exists, but no folder can be made below
    // it.
    std::ofstream(file) << "x";
    struct Case {
        const char* name;
        std::wstring folder;
        std::wstring expected;
    };
    const std::wstring missing = platform::Utf8ToWide((m_folder / "missing").string());
    const std::wstring blocked = platform::Utf8ToWide(file.string());
    const Case cases[] = {
        {"no folder", L"", L"rec dir not specified"},
        {"missing folder", missing, missing + L" not exists"},
        {"records cannot be made", blocked, blocked + L"/records/Records_00012 not created"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before each Start, since preparing is what checks the folder. The fake side is
        // working, so the folder alone can cause the failure.
        DataProcessorRecord::SetRecordFolder(c.folder);
        EXPECT_FALSE(Start());
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->GetErrors().size(), 1u);
        EXPECT_EQ(record->GetErrors()[0], c.expected);
        // Blocks that arrive after a failed preparation must neither create a project nor reach a
        // writer.
        Feed(1);
        EXPECT_EQ(side.writes, 0);
        EXPECT_TRUE(side.created.empty());
    }
}

TEST_F(DataProcessorRecordTest, WithoutARecordWriterTheMeasurementCannotStart)
{
    // Guards the premise of the test: a registration left over from another test would let Start
    // succeed.
    ASSERT_FALSE(GetRecordHooks().NewRecordWriter.IsSet());
    EXPECT_FALSE(Start());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->GetErrors().empty());
    Feed(1);
    EXPECT_FALSE(record->IsRecording());
}

// The module starts again (a device reconnected): the recording goes on in the same project.
TEST_F(DataProcessorRecordTest, ARestartedModuleGoesOnWithTheSameRecording)
{
    FakeRecorderSide side;
    ASSERT_TRUE(Start());
    Feed(1);
    // Prepares the same processor again instead of calling Start, which would build a new one and
    // with it a new recording.
    router.Clear();
    router.Setup(RECORD_FS, true);
    ASSERT_TRUE(processor->VisitInputs(&timing, router));
    Feed(2);
    EXPECT_EQ(side.created.size(), 1u);
    // One block before the restart and two after it, counted by the same fake side.
    EXPECT_EQ(side.writes, 3);
    EXPECT_EQ(side.samples, 3u * 1024u);
    // The same writer is set up again, so that it marks the restart in its record.
    EXPECT_EQ(side.setups, 2);
    EXPECT_TRUE(record->IsRecording());
}

// The buffer tells the graph whether the writer still waits for its trigger, beside the recorded
// time: set after each block that came before the start, cleared with the first one after it.
TEST_F(DataProcessorRecordTest, PublishesWhetherTheWriterWaitsForItsStart)
{
    FakeRecorderSide side;
    side.startAfter = 2;
    timing.time = TimeOf(2024, 3, 5, 7, 8, 9, 10);
    ASSERT_TRUE(Start());
    auto& r = dynamic_cast<k6120::DataBufferRecord&>(*buffer);
    const auto waiting = [&r] {
        std::lock_guard guard(r.Mutex());
        // Both places that show the waiting state are compared under one lock, so they must agree
        // at the same moment.
        EXPECT_EQ(r.Record().flag != 0, r.Live().waitingForTrigger);
        return r.Record().flag != 0;
    };
    // No block has been processed yet, so nothing is published, although the writer itself would
    // already say that it waits.
    EXPECT_FALSE(waiting());
    Feed(1);
    EXPECT_TRUE(waiting());
    Feed(1);
    EXPECT_FALSE(waiting());
    Feed(1);
    EXPECT_FALSE(waiting());
}
