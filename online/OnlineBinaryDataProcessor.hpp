#pragma once

#include "buffers/BlockHeader.hpp"
#include "processors/CellNameTable.hpp"
#include "processors/OnlineLinks.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IOnlineInterface;
class Logger;
namespace k6120 {
class DataBuffer;
}

// One binary input of an online board: turns its bit of the board's inputs into readings of the
// measurement's buffer (state byte 1/0, first current value DBL_MAX/0) and passes them to the
// measurement's online cell. It is the cell's command listener: the one-reading and all-readings
// buttons unblock readings of a measurement with a button mask. The board owns its processors;
// buffers and cells belong to the engine and the online interface.
class OnlineBinaryDataProcessor : public IOnlineCellCmdListener {
public:
    using List = std::vector<std::unique_ptr<OnlineBinaryDataProcessor>>;

    // Header status bits the binary input uses.
    static constexpr std::uint32_t STATUS_CONDITION = 0x40000;
    static constexpr std::uint32_t STATUS_SPEED_CONDITION = 0x200000;
    static constexpr std::uint32_t STATUS_BUTTON = 0x100000;

    // False without a buffer (result unchanged) or when the channel does not fit the instrument
    // (result 2); else appends a processor, result 0.
    static bool Add(List& list, k6120::DataBuffer* buffer, int& result);
    // Binds every processor to a cell of the online interface (none for a master buffer or
    // without an interface), named by the table after the input's point.
    static void Bind(List& list, IOnlineInterface* online, const CellNameTable& cellNames);
    // One board read: each processor takes a reading when firstReading is set or its buffer is
    // the master of linked buffers.
    static void ProcessAll(List& list, std::uint32_t bits, bool firstReading, std::uint64_t readTime,
                           std::int32_t bias);

    explicit OnlineBinaryDataProcessor(k6120::DataBuffer* buffer);

    // IOnlineCellCmdListener (server command threads).
    void OnOneReadingButton() override;
    void OnAllReadingsButton(std::uint32_t state, std::uint64_t endTime) override;
    // The active button number; a button whose time passed ends here.
    std::uint32_t IsAllReadingsActive() override;

    void Process(std::uint32_t bits, std::uint64_t readTime, std::int32_t bias);

    k6120::DataBuffer* GetBuffer() const { return m_buffer; }
    std::uint32_t GetInputMask() const { return m_inputMask; }
    std::uint8_t GetLastState() const { return m_lastState; }
    const k6120::BlockHeader& GetHeader() const { return m_header; }
    bool HasCell() const { return m_cell != nullptr; }

private:
    bool IsMaster() const;
    void Log(const wchar_t* format, std::uint64_t time);

    k6120::DataBuffer* m_buffer;
    std::shared_ptr<IOnlineCell> m_cell;
    std::uint8_t m_lastState = 2;
    std::uint32_t m_buttonMask = 0;
    std::atomic<bool> m_oneReading{false};
    std::atomic<std::uint32_t> m_button{0};
    std::atomic<std::uint64_t> m_until{0};
    Logger* m_cellLog = nullptr;
    std::uint32_t m_inputMask = 0;
    k6120::BlockHeader m_header;
};
