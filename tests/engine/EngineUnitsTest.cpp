#include "utils/LogCapture.hpp"

#include "buffers/BufferKinds.hpp"
#include "engine/AcqCore.hpp"
#include "engine/DeviceDataReader.hpp"
#include "engine/HwModul.hpp"
#include "engine/Multiplexer.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/SignalSourceHw.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Processors whose dependencies come from a table: deps[a] holds what a depends on.
class NodeProcessor : public DataProcessor {
public:
    NodeProcessor(int id, const std::multimap<int, int>& deps) : m_id(id), m_deps(deps) {}
    bool IsDependentOn(const DataProcessor& other) const override
    {
        const int otherId = static_cast<const NodeProcessor&>(other).m_id;
        const auto [first, last] = m_deps.equal_range(m_id);
        for (auto it = first; it != last; ++it) {
            if (it->second == otherId) {
                return true;
            }
        }
        return false;
    }
    bool Attach(k6120::DataBuffer&, int&, ErrorList&, ErrorList&) override { return true; }
    bool Prepare(ChannelRouter&) override { return true; }
    void RestartAveraging() override {}
    void FreeWorkArrays() override {}
    int Id() const { return m_id; }

private:
    int m_id;
    const std::multimap<int, int>& m_deps;
};

std::string Order(const std::vector<DataProcessor*>& list)
{
    std::string text;
    for (const DataProcessor* p : list) {
        text += std::to_string(static_cast<const NodeProcessor*>(p)->Id());
    }
    return text;
}

class FakeLink : public MultiplexerLink {
public:
    bool Reserve(bool) override { return reserves; }
    bool SendCommandAck(const std::string& command) override
    {
        sent.push_back(command);
        return command.rfind(failOn, 0) != 0 || failOn.empty();
    }
    void Return(bool) override {}
    std::int32_t GetStatus() const override { return 1; }
    std::int32_t GetDetail() const override { return 0; }
    std::vector<std::string> sent;
    bool reserves = true;
    std::string failOn;
};

// A device block of 16 head bytes: "KM7", number, device bytes, XOR of bytes 0 to 14.
std::array<std::uint8_t, 16> Head(std::uint8_t number)
{
    std::array<std::uint8_t, 16> head{'K', 'M', '7', number};
    for (int i = 0; i < 15; ++i) {
        head[15] ^= head[static_cast<std::size_t>(i)];
    }
    return head;
}

}  // namespace

TEST(DependencySortTest, ProcessorsFollowWhatTheyDependOn)
{
    struct Case {
        const char* name;
        std::multimap<int, int> deps;
        int feeder;
        bool sorted;
        const char* order;
    };
    const Case cases[] = {
        {"independent keep their order", {}, 0, true, "123"},
        {"first depends on the third", {{1, 3}}, 0, true, "231"},
        {"chain backwards", {{1, 2}, {2, 3}}, 0, true, "321"},
        {"mutual dependents are not reordered", {{1, 2}, {2, 1}}, 0, true, "123"},
        {"the speed feeder comes first", {}, 3, true, "312"},
        {"a feeder that depends on an earlier processor follows it", {{3, 1}}, 3, true, "132"},
        {"a cycle of three is refused", {{1, 2}, {2, 3}, {3, 1}}, 0, false, "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeProcessor p1(1, c.deps);
        NodeProcessor p2(2, c.deps);
        NodeProcessor p3(3, c.deps);
        std::vector<DataProcessor*> list{&p1, &p2, &p3};
        const DataProcessor* feeder = c.feeder == 3 ? &p3 : nullptr;
        EXPECT_EQ(SortByDependency(list, feeder), c.sorted);
        EXPECT_EQ(Order(list), c.order);
    }
}

TEST(MultiplexerTest, FirstCallInitialisesAndSetsEveryChannel)
{
    auto owned = std::make_unique<FakeLink>();
    FakeLink& link = *owned;
    Multiplexer mux(std::move(owned));
    ASSERT_TRUE(mux.SelectStep(5, 1, {1, 1, 0, 0}));
    const std::vector<std::string> first = {"INIT;",    "MPX:5,fa;", "ACDC:0,0;", "ICP:0,1;",  "ACDC:1,0;",
                                            "ICP:1,1;", "ICP:2,0;",  "ACDC:2,1;", "ICP:3,0;", "ACDC:3,1;"};
    EXPECT_EQ(link.sent, first);
    EXPECT_EQ(mux.GetStateBlock()[3], 5);

    // Another position with the same flags sends only the switch command.
    link.sent.clear();
    ASSERT_TRUE(mux.SelectStep(0x1f, 1, {1, 1, 0, 0}));
    EXPECT_EQ(link.sent, std::vector<std::string>{"MPX:1f,e0;"});

    // Two or more module columns: no channel commands.
    link.sent.clear();
    ASSERT_TRUE(mux.SelectStep(2, 4, {0, 0, 1, 1}));
    EXPECT_EQ(link.sent, std::vector<std::string>{"MPX:2,fd;"});

    // A failed command leaves the box uninitialised: the next call starts with "INIT;" again.
    link.sent.clear();
    link.failOn = "MPX";
    EXPECT_FALSE(mux.SelectStep(3, 1, {1, 1, 0, 0}));
    EXPECT_EQ(mux.GetStateBlock()[3], 2);
    link.failOn.clear();
    link.sent.clear();
    ASSERT_TRUE(mux.SelectStep(3, 1, {1, 1, 0, 0}));
    ASSERT_GE(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0], "INIT;");
    EXPECT_EQ(link.sent.size(), 10u);
}

TEST(MultiplexerTest, ExistsOnlyWithAPortAboveZero)
{
    const int saved = instrumentConfig.multiplexer.port;
    instrumentConfig.multiplexer.port = 0;
    EXPECT_EQ(Multiplexer::Create(), nullptr);
    instrumentConfig.multiplexer.port = 3;
    std::wstring name;
    auto registration = Multiplexer::RegisterLinkFactory([&name](const std::wstring& n, int, int) {
        name = n;
        return std::unique_ptr<MultiplexerLink>(std::make_unique<FakeLink>());
    });
    EXPECT_NE(Multiplexer::Create(), nullptr);
    EXPECT_EQ(name, L"MULTIPLEXER (COM3)");
    instrumentConfig.multiplexer.port = saved;
}

TEST(DeviceDataReaderTest, AssemblesDeviceBlocksAndChecksTheirHeads)
{
    SignalSourceHw source;
    ModuleSetup setup;
    DeviceDataReader reader;
    reader.Setup(source, setup, nullptr);
    const std::uint32_t size = reader.GetDeviceBlockSize();
    ASSERT_GT(size, 16u);

    // Three device blocks numbered 7, 8, 10 with their heads at the block's end.
    std::vector<std::uint8_t> stream(3 * size, 0);
    const std::uint8_t numbers[3] = {7, 8, 10};
    for (std::size_t b = 0; b < 3; ++b) {
        const auto head = Head(numbers[b]);
        std::copy(head.begin(), head.end(), stream.begin() + static_cast<std::ptrdiff_t>((b + 1) * size - 16));
    }
    // 1.5 blocks: one whole block with half a block left over, which the next bytes complete.
    const std::uint8_t* data = stream.data();
    std::uint32_t count = size + size / 2;
    ASSERT_TRUE(reader.Append(data, count));
    EXPECT_EQ(count, size / 2);
    std::uint8_t expected = 0;
    bool known = false;
    EXPECT_EQ(reader.CheckBlockHead(true, expected, known), 0);
    EXPECT_TRUE(known);
    EXPECT_EQ(expected, 8);
    EXPECT_FALSE(reader.Append(data, count));
    EXPECT_EQ(count, 0u);
    count = 2 * size - (size + size / 2);
    ASSERT_TRUE(reader.Append(data, count));
    EXPECT_EQ(reader.CheckBlockHead(true, expected, known), 0);
    count = size;
    ASSERT_TRUE(reader.Append(data, count));
    // 10 where 9 was expected.
    EXPECT_EQ(reader.CheckBlockHead(true, expected, known), 3);
    known = false;
    EXPECT_EQ(reader.CheckBlockHead(false, expected, known), 0);

    struct Case {
        const char* name;
        std::size_t index;
        std::uint8_t value;
        int result;
    };
    const Case cases[] = {{"sign", 0, 'X', 1}, {"checksum", 15, 0x00, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> block(size, 0);
        auto head = Head(1);
        head[c.index] = c.value;
        std::copy(head.begin(), head.end(), block.end() - 16);
        const std::uint8_t* p = block.data();
        std::uint32_t n = size;
        ASSERT_TRUE(reader.Append(p, n));
        EXPECT_EQ(reader.CheckBlockHead(false, expected, known), c.result);
    }

    // Numbers wrap from 255 to 0.
    std::vector<std::uint8_t> wrap(size, 0);
    std::uint8_t next = 255;
    known = true;
    for (std::uint8_t number : {std::uint8_t{255}, std::uint8_t{0}}) {
        const auto head = Head(number);
        std::copy(head.begin(), head.end(), wrap.end() - 16);
        const std::uint8_t* p = wrap.data();
        std::uint32_t n = size;
        ASSERT_TRUE(reader.Append(p, n));
        EXPECT_EQ(reader.CheckBlockHead(true, next, known), 0);
    }
}

TEST(DcLogPlanTest, ChannelsOfTheModuleNameTheFileAndBlocksPerSecondNeverRoundToZero)
{
    struct Case {
        const char* name;
        const wchar_t* channels;
        std::uint32_t module;
        int interval;
        std::uint32_t blockLength;
        std::uint32_t rate;
        const wchar_t* file;
        std::uint32_t intervalBlocks;
        std::uint32_t lines;
    };
    const Case cases[] = {
        {"channels 1 and 3 of module 0", L"1,3", 0, 0, 8192, 65536, L"dc_ch02&04.log", 0, 3600 * 8},
        {"no channel of module 1", L"1,3", 1, 0, 8192, 65536, L"", 0, 0},
        {"module 1 takes 4 to 7", L"5", 1, 0, 8192, 65536, L"dc_ch06.log", 0, 3600 * 8},
        {"an interval of 10 s", L"0", 0, 10, 8192, 65536, L"dc_ch01.log", 80, 360},
        {"blocks longer than a second", L"0", 0, 0, 65536, 32768, L"dc_ch01.log", 0, 1800},
        {"an unreadable entry is skipped", L"x,2", 0, 0, 8192, 32768, L"dc_ch03.log", 0, 3600 * 4},
    };
    km7test::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DcLogPlan plan = PlanDcLog(c.channels, c.module, 4, 2, c.interval, 3600, c.blockLength, c.rate);
        EXPECT_EQ(plan.fileName, c.file);
        if (!plan.channels.empty()) {
            EXPECT_EQ(plan.intervalBlocks, c.intervalBlocks);
            EXPECT_EQ(plan.linesPerFile, c.lines);
        }
    }
    EXPECT_EQ(log.Count("Error while parsing channels / x"), 1);
}

TEST(AcqCoreTest, BoardInputsWithoutABoardAreRefused)
{
    GetInstrument().InitCnt(1, 1);
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_BINARY_INPUT;
    settings.LoadKindDefaults();
    auto buffer = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    ASSERT_NE(buffer, nullptr);
    buffer->GetLiveSettings() = settings;
    ASSERT_TRUE(buffer->IsBinary());
    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"", nullptr));
    int code = 0;
    AcqCore::ErrorList extra;
    EXPECT_FALSE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
    EXPECT_EQ(code, 12);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(engine.AnyModuleBusy());
    EXPECT_EQ(engine.GetMeasurements().size(), 1u);
}

TEST(AcqCoreTest, UnknownKindsGetNoProcessor)
{
    GetInstrument().InitCnt(1, 1);
    k6120::DataCellTypeParam settings;
    // A kind without a processor.
    settings.dataType = k6120::DATA_TYPE_IR_TEMPERATURE;
    settings.LoadKindDefaults();
    auto buffer = k6120::DataBuffer::CreateByType(settings.dataType, settings.baseDataType, settings);
    buffer->GetLiveSettings() = settings;
    AcqCore engine;
    AcqCore::ErrorList errors;
    ASSERT_TRUE(engine.Init(errors, L"", nullptr));
    int code = 0;
    AcqCore::ErrorList extra;
    EXPECT_FALSE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
    EXPECT_EQ(code, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"unknown data type");

    // An invalid measurement stays listed without a processor and is accepted.
    buffer->GetMeasSettings().valid = false;
    errors.clear();
    EXPECT_TRUE(engine.AddMeas(buffer.get(), nullptr, code, errors, extra));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(engine.GetMeasurements().size(), 2u);
    EXPECT_FALSE(engine.AnyModuleBusy());
}
