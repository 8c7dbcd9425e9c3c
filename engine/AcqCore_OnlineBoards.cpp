/*
 * Creates one or two online boards from the configuration, hands them relays, loop outputs and
 * binary inputs, and feeds them the time from a clock thread. m_onlineDevices owns the boards,
 * while m_board1 and m_board2 merely point to them and are the same board when there is one.
 * Relays go to the first, loops to the second, and binary inputs are divided by channel. The clock
 * thread walks the device list without a lock, so the list may change only while that thread is
 * not running.
 */
#include "engine/AcqCore.hpp"

#include "buffers/BufferError.hpp"
#include "buffers/DataBuffer.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "storage/FileTimes.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>

namespace {

constexpr const wchar_t* BOARD_SECTION = L"ONLINE BOARD";
constexpr const wchar_t* BOARD_2_SECTION = L"ONLINE BOARD 2";
// The boards get the engine's time this often.
constexpr std::uint32_t CLOCK_STEP_MS = 250;
// Binary inputs from this channel on belong to the second board.
constexpr std::uint8_t FIRST_BOARD_2_INPUT = 4;

// Index 0 is given to a board that serves both roles, 1 and 2 to the boards of a pair. Null when
// Create makes no board.
std::unique_ptr<IOnlineDevice> MakeBoard(std::uint32_t index, const SerialComSettings& port, const OnlineBoardIoCfg& io)
{
    std::unique_ptr<IOnlineDevice> board = IOnlineDevice::Create();
    if (board) {
        board->Init(index, port, io);
    }
    return board;
}

}  // namespace

void AcqCore::CreateOnlineBoards() { CreateOnlineBoards(instrumentConfig.GetBaseFile()); }

void AcqCore::CreateOnlineBoards(const std::wstring& configFile)
{
    // Boards of an earlier call go first, so the list never mixes two configurations.
    DestroyOnlineDevices();
    SerialComSettings port1;
    port1.Load(configFile, BOARD_SECTION);
    // Without a port in the first section there are no boards at all, whatever the second section
    // holds.
    if (port1.port < 0) {
        return;
    }
    OnlineBoardIoCfg io1;
    io1.Load(configFile, BOARD_SECTION);
    SerialComSettings port2;
    port2.Load(configFile, BOARD_2_SECTION);
    // Ports 3 and 4 give two boards; 3 and 3, or 3 and a negative one, give a single board in both
    // roles, as one port is not opened twice.
    if (port2.port < 0 || port2.port == port1.port) {
        if (auto board = MakeBoard(0, port1, io1)) {
            m_board1 = m_board2 = board.get();
            m_onlineDevices.push_back(std::move(board));
        }
        return;
    }
    // The second board's settings begin as a copy of the first's, and its own section is then
    // loaded over them.
    OnlineBoardIoCfg io2 = io1;
    io2.Load(configFile, BOARD_2_SECTION);
    auto first = MakeBoard(1, port1, io1);
    auto second = MakeBoard(2, port2, io2);
    // A pair is kept whole or not at all: if one is missing, the other is destroyed on return and
    // both pointers stay null.
    if (!first || !second) {
        return;
    }
    m_board1 = first.get();
    m_board2 = second.get();
    m_onlineDevices.push_back(std::move(first));
    m_onlineDevices.push_back(std::move(second));
}

bool AcqCore::AddRelays(const std::vector<k6120::DefinitionTextItem>& relays)
{
    return m_board1 != nullptr && m_board1->AddRelays(relays);
}

bool AcqCore::AddLoops(const std::vector<k6120::LoopOutputSettings>& loops)
{
    if (m_board2 == nullptr) {
        return false;
    }
    // The loop outputs' commands go to a log of their own when the configuration asks for it.
    const Tools::LogSettings& logs = instrumentConfig.log;
    // The log is opened once and shared by later calls; without it the board gets a null logger.
    if (!loops.empty() && logs.logLoops && !m_loopLog) {
        m_loopLog = std::make_unique<Logger>();
        m_loopLog->Open(JoinFolder(GetPaths().logFolder, L"loops.log"), logs.logLoopsLines, logs.logLoopsFiles);
    }
    return m_board2->AddLoops(loops, m_loopLog.get());
}

bool AcqCore::AddBinaryInput(k6120::DataBuffer* buffer, int& errorCode, ErrorList& errors)
{
    const std::uint8_t channel = buffer->GetLiveSettings().block.binaryInput.channel;
    // Channels 0 to 3 go to the first board and 4 upwards to the second. With a single board both
    // pointers lead to it.
    IOnlineDevice* board = channel < FIRST_BOARD_2_INPUT ? m_board1 : m_board2;
    // Set ahead of the checks, so that a failing return carries an error code; success overwrites
    // it at the end.
    errorCode = k6120::BUFFER_ERROR_UNKNOWN;
    if (board == nullptr) {
        errors.push_back(platform::FormatWide(L"no online board measures point %u", buffer->GetPointId()));
        return false;
    }
    int result = 0;
    if (!board->AddBinaryInput(buffer, result)) {
        errorCode = result == 2 ? k6120::BUFFER_ERROR_UNKNOWN : errorCode;
        errors.push_back(platform::FormatWide(L"binary input %u does not fit the instrument (point %u)",
                                              static_cast<unsigned>(channel), buffer->GetPointId()));
        return false;
    }
    errorCode = k6120::BUFFER_ERROR_OK;
    return true;
}

void AcqCore::BindToOnlineDevices(k6120::DataBuffer* buffer)
{
    for (const auto& device : m_onlineDevices) {
        device->BindBuffer(buffer);
    }
}

void AcqCore::EndOnlineDevicesInitialisation()
{
    const CellNameTable cellNames = m_initConditions ? *m_initConditions : CellNameTable{};
    for (const auto& device : m_onlineDevices) {
        device->EndInitialisation(m_onlineInterface.get(), cellNames, GetProcessorStates());
    }
}

void AcqCore::StartOnlineDevices()
{
    if (m_onlineDevices.empty()) {
        return;
    }
    for (const auto& device : m_onlineDevices) {
        device->Start();
    }
    if (!m_clockThread.joinable()) {
        m_clockStop.Reset();
        m_clockThread = std::thread([this] {
            // An exception that left the thread function would terminate the program, so it is
            // logged and just the clock ends.
            try {
                ClockLoop();
            } catch (const std::exception& e) {
                appLog.WriteFormatted(0, L"AcqCore::ClockLoop: %hs", std::string(e.what()));
            }
        });
    }
}

void AcqCore::ClockLoop()
{
    platform::Tick stepStart = platform::GetTickCount();
    // The first pass runs at once, so the boards have the time before the first wait.
    do {
        platform::FileTime now;
        std::int32_t bias = 0;
        k6120::GetLocalFileTimeWithBias(now, bias);
        for (const auto& device : m_onlineDevices) {
            device->SetTime(now.ticks, bias);
        }
        const platform::Tick tick = platform::GetTickCount();
        // The interval is turned from seconds into milliseconds and checked once per pass. An
        // interval of 2 therefore signals a step at the first pass 2000 ms or more after the last
        // one, and the next interval counts from that pass.
        if (platform::TickElapsed(tick, stepStart) >= m_measInterval * 1000U) {
            stepStart = tick;
            SetOnlineStepChanged();
        }
    } while (!m_clockStop.Wait(CLOCK_STEP_MS));
}

void AcqCore::SetOnlineStepChanged()
{
    for (const auto& device : m_onlineDevices) {
        device->SetStepChanged();
    }
}

void AcqCore::StopOnlineDevices()
{
    for (const auto& device : m_onlineDevices) {
        device->Stop();
    }
    // This only signals the clock thread; DestroyOnlineDevices joins it.
    m_clockStop.Set();
}

void AcqCore::DestroyOnlineDevices()
{
    // The order matters: signal the stop, join the clock thread that uses the devices, clear the
    // borrowed pointers, then destroy the boards.
    StopOnlineDevices();
    if (m_clockThread.joinable()) {
        m_clockThread.join();
    }
    m_board1 = nullptr;
    m_board2 = nullptr;
    // Each board waits for its loop to end.
    m_onlineDevices.clear();
}
