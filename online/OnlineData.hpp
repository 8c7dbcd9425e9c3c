#pragma once

#include "buffers/BlockHeader.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
class DataBufferOld;
}  // namespace k6120

// One online cell's copy of the latest reading of its measurement: the name the database knows
// it by, the block header, the settings record (also as a written settings block) and the data
// in the kind's block-object layout. Two byte records are built from it: the actual-values record
// of the server's answer and the queued reading record of a save. The cell owns it; its users
// read the members while holding Mutex().
//
// Actual-values record (no length fields of its own):
//   0        128  name (zero-padded, at most 127 characters)
//   128      131  header as held
//   259      P    parameter bytes (one settings block; its u32 length counts itself)
//   259+P    S    the block copy's data, S = header data size (absent when 0)
//
// Queued reading record, D = data length:
//   0    4    u32 267 + D (record length minus 4)
//   4    128  name
//   132  4    u32 131
//   136  131  header as held, with data size (record offset 193) = D and status (record offset
//             197) = the regulator's status word without bit 0x20000
//   267  4    u32 D
//   271  D    each value array as n float32, each byte array as n bytes, each 79-byte and each
//             56-byte record once, the kind's tail; zeros up to D
class OnlineData {
public:
    static constexpr std::size_t NAME_BYTES = 128;
    static constexpr std::size_t QUEUED_RECORD_FIXED = 271;
    static constexpr std::uint32_t STATUS_NO_DATA = 0x2000;
    static constexpr std::uint32_t STATUS_MACHINE_NOT_RUNNING = 0x20000;

    // Throws std::runtime_error ("OnlineData: null buf", "OnlineData: unknown data buffer",
    // "OnlineData: open stream memory", "OnlineData: write param").
    explicit OnlineData(k6120::DataBuffer* buffer);
    ~OnlineData();
    OnlineData(const OnlineData&) = delete;
    OnlineData& operator=(const OnlineData&) = delete;

    // Takes the buffer's current reading under the lock, then applies the data-drop rule: a
    // reading with raised status and no averages keeps its header and loses its data (value,
    // binary-input kinds and kinds 23, 32 and 52 keep theirs). Always true.
    bool Update();

    // Appends the actual-values record; on failure the vector is cut back and the result is false.
    bool AppendActualRecord(std::vector<std::uint8_t>& out);
    // Builds the queued reading record with the given status word. False (record left empty,
    // "OnlineRegulator %u: alloc error" logged) when it cannot be sized.
    bool BuildQueuedRecord(std::uint32_t status, std::vector<std::uint8_t>& record);

    std::recursive_mutex& Mutex() { return m_lock; }
    k6120::DataBuffer* GetBuffer() const { return m_buffer; }
    const std::array<char, NAME_BYTES>& GetName() const { return m_name; }
    std::string GetNameText() const { return std::string(m_name.data()); }
    const k6120::BlockHeader& GetHeader() const { return m_header; }
    const k6120::DataCellTypeParam& GetSettings() const { return m_settings; }
    const std::vector<std::uint8_t>& GetParamBytes() const { return m_paramBytes; }
    const k6120::DataBufferOld* GetBlockCopy() const { return m_blockCopy.get(); }
    const std::string& GetSaveReason() const { return m_saveReason; }
    void SetSaveReason(std::string reason) { m_saveReason = std::move(reason); }

    // Whether the data-drop rule spares the kind: value kinds, binary inputs, 23, 32 and 52.
    static bool KeepsDataOnError(const k6120::DataCellTypeParam& settings);
    // A double as float32, saturated at ±FLT_MAX so the no-value marker (DBL_MAX) stays FLT_MAX.
    static float ToFloat(double value);

private:
    mutable std::recursive_mutex m_lock;
    k6120::DataBuffer* m_buffer = nullptr;
    std::array<char, NAME_BYTES> m_name{};
    std::unique_ptr<k6120::DataBufferOld> m_blockCopy;
    k6120::BlockHeader m_header;
    k6120::DataCellTypeParam m_settings;
    std::vector<std::uint8_t> m_paramBytes;
    std::string m_saveReason;
};
