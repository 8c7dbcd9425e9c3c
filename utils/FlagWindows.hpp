#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Trigger flags aligned to each processor's input. A measuring module delivers with each block two
// per-sample flag streams (the first marks the trigger with a 1). FlagWindows keeps per requested
// history a sliding window over both streams, and per decimation a reduced copy, and hands each
// processor a shared TriggerConnector pointing at the buffers that match its input. Owned by the
// module's channel router and used on its measuring thread only.
namespace utils {

class DecimatedFlags;

// Flag buffers for one processor input. Two connectors are equal when all four fields are.
struct TriggerConnector {
    const std::uint8_t* flagsA = nullptr;
    const std::uint8_t* flagsB = nullptr;
    std::int32_t length = 0;                    // flags per block at the processor's rate
    const DecimatedFlags* decimated = nullptr;  // the reduced copy of stream B, or null
    friend bool operator==(const TriggerConnector&, const TriggerConnector&) = default;
};

// The last `history` flags before the current block, then the current block. Read from its
// start it is the stream delayed by `history` samples.
class FlagWindow {
public:
    FlagWindow(std::int32_t history, std::int32_t block, const std::uint8_t* source);
    // Keeps the last `history` flags and appends the source's current block.
    void Slide();
    std::int32_t History() const { return m_history; }
    const std::uint8_t* Data() const { return m_buffer.data(); }
    std::span<const std::uint8_t> Contents() const { return m_buffer; }

private:
    std::int32_t m_history;
    std::int32_t m_block;
    const std::uint8_t* m_source;
    std::vector<std::uint8_t> m_buffer;
};

// A flag stream reduced by an integer ratio: output flag j is the first non-zero flag among the
// `ratio` input flags from j * ratio on. Two set flags falling into one output flag are a collision.
class DecimatedFlags {
public:
    DecimatedFlags(const std::uint8_t* input, std::int32_t inputLength, std::int32_t outputLength);
    void Reduce();
    const std::uint8_t* Input() const { return m_input; }
    const std::uint8_t* Output() const { return m_output.data(); }
    std::int32_t OutputLength() const { return static_cast<std::int32_t>(m_output.size()); }
    std::int32_t Ratio() const { return m_ratio; }
    bool CollisionSeen() const { return m_collisionSeen; }
    bool CollisionNow() const { return m_collisionNow; }

private:
    std::int32_t m_inputLength;
    const std::uint8_t* m_input;
    std::vector<std::uint8_t> m_output;
    bool m_collisionSeen = false;
    bool m_collisionNow = false;
    std::int32_t m_ratio;
};

// The reduction kernel: output.size() flags from the first output.size() * ratio input flags.
// True when two set flags fell into one output flag.
bool ReduceFlags(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::int32_t ratio);

class FlagWindows {
public:
    FlagWindows() = default;
    ~FlagWindows();
    FlagWindows(const FlagWindows&) = delete;
    FlagWindows& operator=(const FlagWindows&) = delete;

    // Frees every window and reduced copy and takes the new block's streams. Connectors handed out
    // before are emptied (null buffers, length 0) so a stale one cannot reach freed memory.
    void Reset(const std::uint8_t* flagsA, const std::uint8_t* flagsB, std::int32_t blockLength);
    // The connector for an input with this history, decimation factor and block length; inputs
    // that agree share it. Null (and logged) for a factor below 1, a negative history or a factor
    // larger than the block.
    std::shared_ptr<TriggerConnector> GetConnector(std::int32_t history, std::int32_t factor, std::int32_t blockLength);
    // Once per block: slides every window, then reduces every copy.
    void Advance();
    // Frees everything and releases the connectors.
    void Clear();

    std::int32_t LongestHistory() const { return m_longestHistory; }

private:
    void DropConnectors();

    const std::uint8_t* m_flagsA = nullptr;
    const std::uint8_t* m_flagsB = nullptr;
    std::int32_t m_blockLength = 0;
    std::int32_t m_longestHistory = 0;
    std::vector<std::unique_ptr<FlagWindow>> m_windowsA;
    std::vector<std::unique_ptr<DecimatedFlags>> m_decimatedA;
    std::vector<std::unique_ptr<FlagWindow>> m_windowsB;
    std::vector<std::unique_ptr<DecimatedFlags>> m_decimatedB;
    std::vector<std::shared_ptr<TriggerConnector>> m_connectors;
};

}  // namespace utils
