/*
 * Drives an OnlineInterface inside a temporary folder: cells are created over measurement buffers,
 * commands are sent to them by id or to all, and the two network services are asked by a separate
 * Python client process. The fixture points the program paths at that folder and resets the global
 * queue configuration before and after each test, since that state outlives a single interface.
 * Tests take their interface from MakeInterface, then create cells or start servers as needed.
 */
#include "online/OnlineInterface.hpp"
#include "OnlineTestBuffers.hpp"

#include "buffers/DataBuffer.hpp"
#include "online/OnlineQueue.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

class OnlineInterfaceTest : public testing::Test {
protected:
    // If the ASSERT fails, gtest skips the test body but still runs TearDown.
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "bin");
        ASSERT_TRUE(InitPaths(m_dir.Wide(), m_dir / "bin" / "acqcore"));
        ResetOnlineQueueCfgForTest();
    }
    void TearDown() override
    {
        ResetOnlineQueueCfgForTest();
        ResetPathsForTest();
    }

    std::unique_ptr<DataBuffer> MakeBuffer(std::uint32_t id) { return MakeMeasurementBuffer(DATA_TYPE_SPEC, id, id); }

    // Changes a copy of the live header and hands it over through SetBlockHeader. The helper
    // returns void because ASSERT_TRUE needs that; a failure leaves only this helper, not the
    // calling test.
    static void Measure(DataBuffer& buffer)
    {
        BlockHeader header = buffer.GetLiveHeader();
        header.lineCount = 8;
        header.averages = 1;
        buffer.GetLiveHeader().lineCount = 8;
        buffer.Resize(8);
        ASSERT_TRUE(buffer.SetBlockHeader(header, true, true));
    }

    std::unique_ptr<OnlineInterface> MakeInterface()
    {
        auto online = std::make_unique<OnlineInterface>(L"pumps", false, m_dir.Wide() + L"/queue");
        OnlineInterface::ServerSettings settings;
        // Port 0 lets the system pick a free port, so parallel runs do not collide; tests ask
        // GetPort for the real number.
        settings.services[0] = "0";
        settings.services[1] = "0";
        settings.retryMs = 20;
        online->SetServerSettings(settings);
        return online;
    }

    static std::string Python(const std::string& arguments)
    {
        const std::string command = "/usr/bin/python3 " KM7_SOURCE_DIR "/tools/online_client.py " + arguments + " 2>&1";
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, n);
            // pclose gives the raw wait status, not the exit code: success reads "exit 0", while a
            // client ending with 1 reads "exit 256". If popen fails, the output stays empty and
            // the searches in it find nothing.
            output += "exit " + std::to_string(::pclose(pipe));
        }
        return output;
    }

    km7test::TempDir m_dir;
};

}  // namespace

TEST_F(OnlineInterfaceTest, CommandsReachTheCellsByIdOrAll)
{
    auto online = MakeInterface();
    ASSERT_NE(GetCurrentOnlineQueue(), nullptr);
    auto pump = MakeBuffer(5);
    auto motor = MakeBuffer(6);
    auto motorAgain = MakeBuffer(6);
    DataProcessorSpec p1, p2, p3;
    ASSERT_NE(online->CreateCell(*pump, p1, L"pump"), nullptr);
    ASSERT_NE(online->CreateCell(*motor, p2, L"motor"), nullptr);
    // Two cells now share id 6 and both count, so CellCount is 3, not 2. Path parts in a cell's
    // name do not stop its creation.
    const auto again = online->CreateCell(*motorAgain, p3, L"motor/../again");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(online->CellCount(), 3u);

    EXPECT_FALSE(online->AllReadingsGet());
    EXPECT_EQ(online->ButtonGet(), 0);
    online->AllReadings(true, {99}, OnlineQueue::NO_PACKET_NUMBER);  // unknown ids change nothing
    EXPECT_FALSE(online->AllReadingsGet());
    online->AllReadings(true, {5}, ~std::uint64_t{0});
    EXPECT_TRUE(online->AllReadingsGet());
    online->AllReadingsAll(false, ~std::uint64_t{0});
    EXPECT_FALSE(online->AllReadingsGet());

    // The latest reading by id: the later of two cells with one id answers.
    Measure(*motorAgain);
    again->OnNewData();
    std::vector<std::uint8_t> record;
    EXPECT_FALSE(online->AppendActualRecord(99, record));
    EXPECT_TRUE(record.empty());
    ASSERT_TRUE(online->AppendActualRecord(6, record));
    ASSERT_GE(record.size(), 259u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())).substr(0, 4), "006_");

    // Starts non-empty, so the check shows that the call clears the vector.
    std::vector<std::uint8_t> tree{1, 2};
    online->TarvelCopied(tree);
    EXPECT_TRUE(tree.empty());
    online->Speed(3, 25.0);  // no speed sources yet: nothing happens

    online.reset();
    EXPECT_EQ(GetCurrentOnlineQueue(), nullptr);
}

TEST_F(OnlineInterfaceTest, ServersAnswerThePythonClient)
{
    auto online = MakeInterface();
    auto pump = MakeBuffer(5);
    DataProcessorSpec processor;
    ASSERT_NE(online->CreateCell(*pump, processor, L"pump"), nullptr);
    ASSERT_TRUE(online->CreateServers());
    ASSERT_TRUE(online->ServersListening());
    for (int service = 0; service < 2; ++service) {
        const std::string port = std::to_string(online->GetPort(service));
        EXPECT_NE(Python("--port " + port + " ping").find("pong"), std::string::npos);
        // The match spans the client's last printed line and the status that Python() appends.
        EXPECT_NE(Python("--port " + port + " size").find("0\nexit 0"), std::string::npos);
        EXPECT_NE(Python("--port " + port + " collect").find("0 records"), std::string::npos);
    }
    const std::string port = std::to_string(online->GetPort(0));
    EXPECT_NE(Python("--port " + port + " all-readings on 5").find("exit 0"), std::string::npos);
    // Each call is a new client process, so the setting must be held on the server side to be read
    // back here.
    EXPECT_NE(Python("--port " + port + " all-readings-get").find("1\nexit 0"), std::string::npos);
}

TEST_F(OnlineInterfaceTest, AServiceHeldByAnotherProgramIsRetriedInTheBackground)
{
    // Another program listens on the first service's port.
    OnlineServerLinks none;
    auto blocker = std::make_unique<OnlineServer>("0", none);
    auto online = MakeInterface();
    OnlineInterface::ServerSettings settings;
    settings.services[0] = std::to_string(blocker->GetPort());
    settings.services[1] = "0";
    settings.retryMs = 20;
    online->SetServerSettings(settings);
    EXPECT_FALSE(online->CreateServers());  // returns at once instead of waiting
    EXPECT_FALSE(online->ServersListening());
    blocker.reset();
    // With retries set to 20 ms the wait normally ends early; the deadline only keeps a failing
    // run from hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!online->ServersListening() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(online->ServersListening());
}
