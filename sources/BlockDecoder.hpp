#pragma once

#include "analysis/ByteDelayLine.hpp"
#include "analysis/PulseFrequencyEstimator.hpp"
#include "sources/RecordInfo.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The one raw block format of every source and recorder file, and its decoder.
//
// Block: 1024 groups, then a 16-byte trailer (or the trailer first, in some record files).
//   group = 8 frames + 1 tacho byte (bit j = tacho level at frame j); group size n × 24 + 1
//   frame = one 3-byte sample (24-bit two's complement, least significant byte first) for each
//           AC channel that is on, position p carrying channel code p of the header
// Trailer:
//   0..2 "KM7", 3 flags (bit 0: words are board values), 4..5 not read,
//   6 ICP fault bits (0x80 >> channel), 7..14 four 16-bit big-endian words (DC inputs 1..4, or
//   battery, two temperatures and an unused word), 15 XOR of bytes 0..14.
inline constexpr std::size_t BLOCK_TRAILER_SIZE = 16;
// The trailer's first three bytes.
inline constexpr std::uint8_t TRAILER_MARK[3] = {'K', 'M', '7'};
inline constexpr int BLOCK_FRAMES_PER_GROUP = 8;
inline constexpr int BLOCK_SAMPLES_PER_BLOCK = 8192;
inline constexpr std::int32_t SAMPLE_MAX = 0x7FFFFF;
// A DC word of this raw value is an overloaded input.
inline constexpr std::uint16_t DC_OVERLOAD_WORD = 0x7FFF;
// A board temperature word meaning no sensor.
inline constexpr std::uint16_t BOARD_NO_SENSOR_WORD = 0xE12C;

// Results of a trailer check.
enum TrailerCheck : int { TRAILER_OK = 0, TRAILER_BAD_MARK = 1, TRAILER_BAD_XOR = 2 };

TrailerCheck CheckTrailer(const std::uint8_t* trailer);
// The trailer at `offset` of a block; a trailer that does not fit counts as a wrong mark.
TrailerCheck CheckTrailerAt(std::span<const std::uint8_t> block, std::size_t offset);
// False when a valid trailer ends the block; true when one starts it instead; else false.
bool FindTrailerFirst(std::span<const std::uint8_t> block);
// Writes a trailer with the mark, the flags, the ICP bits, four words and the XOR.
void WriteTrailer(std::uint8_t* trailer, std::uint8_t flags, std::uint8_t icpBits,
                  const std::array<std::uint16_t, 4>& words);
// 24-bit sample of the raw counts, clamped to ±0x7FFFFF.
void WriteSample(std::uint8_t* out, double counts);
std::int32_t ReadSample(const std::uint8_t* in);
// The top byte read as signed is 126 or more, or −126 or less.
inline bool IsSampleOverload(const std::uint8_t* in)
{
    const auto top = static_cast<std::int8_t>(in[2]);
    return top >= 126 || top <= -126;
}
// DC word in physical units: signed 16 bits × 6025 / 8192.
double DcWordValue(std::uint16_t word);

// Listeners of decoded periods. Each is registered with a channel index; all are told of a new
// header and of resets. Buffers are the decoder's: a listener copies what it keeps.
class BlockListener {
public:
    virtual ~BlockListener() = default;
    virtual void OnHeader(const ::RecordInfo&) {}
    virtual void OnReset() {}
};
class AcBlockListener : public virtual BlockListener {
public:
    virtual void OnAcBlock(const double* samples, int count) = 0;
};
class DcBlockListener : public virtual BlockListener {
public:
    virtual void OnDcValue(double value) = 0;
};
class TachoBlockListener : public virtual BlockListener {
public:
    // speed: Hz per sample (tacho-speed mode), tacho: level 0 or 1 per sample (plain mode).
    virtual void OnTachoBlock(const double* speed, const std::uint8_t* tacho, int count) = 0;
};
// Turns a period's tacho into one speed value.
class BlockPulseProcessor {
public:
    virtual ~BlockPulseProcessor() = default;
    virtual double Process(const double* speed, const std::uint8_t* tacho, int count) = 0;
};
// Supplies one DC input's value instead of the block (a temperature board). Thread-safe itself;
// a value of at least the largest float is an overload.
class DcValueProvider {
public:
    virtual ~DcValueProvider() = default;
    virtual float ReadDcValue() = 0;
};

// Board values of a block whose flag bit 0 is set (with the board-values option on).
struct BoardValues {
    double battery = 0.0;  // V
    std::array<double, 2> temperature{};  // °C
    std::array<bool, 2> noSensor{};
    std::array<bool, 2> sensorError{};
    bool valid = false;
};

// Decodes blocks into per-channel periods of S samples in physical units (S = 8192, or 3 × 8192
// at 196608 Hz when asked) and hands complete periods to its listeners. One thread uses it.
// Decode allocates nothing: the period buffers are made by Setup.
class BlockDecoder {
public:
    BlockDecoder();

    void Setup(const ::RecordInfo& header, bool trailerFirst, bool tachoSpeed, bool triplePeriod);
    // One block of GetBlockSize bytes; false (nothing decoded) for a block of another size.
    // The trailer is not checked here: owners check it first (DecodeChecked does both).
    bool Decode(std::span<const std::uint8_t> block);
    // Checks the size and the trailer, counts a rejected block by its reason, and decodes only a
    // sound one (None).
    enum class Rejection { None, Size, Mark, Xor };
    Rejection DecodeChecked(std::span<const std::uint8_t> block);
    std::uint64_t GetRejectedCount(Rejection reason) const;

    void AddAcListener(int channel, std::shared_ptr<AcBlockListener> listener);
    void AddDcListener(int channel, std::shared_ptr<DcBlockListener> listener);
    void AddTachoListener(int channel, std::shared_ptr<TachoBlockListener> listener);
    bool HasAcListener(int channel) const;
    void ResetListeners();
    // Board values and the tacho counters.
    void Reset();
    // ICP hold: 0 when ICP values are saved, else the count; overload hold: the count.
    void SetHoldPeriods(int count, bool saveIcpValues);
    void SetDcProvider(int input, std::shared_ptr<DcValueProvider> provider);
    void SetPulseProcessor(std::shared_ptr<BlockPulseProcessor> processor) { m_pulseProcessor = std::move(processor); }
    // The global battery-and-temperature option: flagged trailers carry board values.
    void SetBoardValuesOption(bool on) { m_boardValuesOption = on; }

    // 3-byte sample of value / factor(channel), or of value / divisor.
    void EncodeSample(double value, int channel, std::uint8_t* out) const;
    static void EncodeSampleDivided(double value, double divisor, std::uint8_t* out);

    const ::RecordInfo& GetHeader() const { return m_header; }
    int GetPeriodSamples() const { return m_periodSamples; }
    int GetBlockSize() const { return m_blockSize; }
    double GetFactor(int channel) const { return m_factor[static_cast<std::size_t>(channel)]; }
    const double* GetAcBuffer(int channel) const { return m_ac[static_cast<std::size_t>(channel)].data(); }
    // The period's samples for the owner's in-place filters (after the listeners had them).
    double* GetAcBuffer(int channel) { return m_ac[static_cast<std::size_t>(channel)].data(); }
    const std::uint8_t* GetTachoBuffer() const { return m_tacho.data(); }
    const double* GetSpeedBuffer() const { return m_speed.data(); }
    // The shown flags after the last complete period.
    bool IsIcpFault(int channel) const { return m_icp.shown[static_cast<std::size_t>(channel)]; }
    bool IsAcOverload(int channel) const { return m_acOverload.shown[static_cast<std::size_t>(channel)]; }
    bool IsDcOverload(int input) const { return m_dcOverload.shown[static_cast<std::size_t>(input)]; }
    double GetDcValue(int input) const { return m_dcValue[static_cast<std::size_t>(input)]; }
    const BoardValues& GetBoardValues() const { return m_board; }
    // Speed of the last complete period (pulse processor, or the estimator).
    double GetPeriodSpeed() const { return m_periodSpeed; }
    double GetTotalTime() const { return m_totalTime; }
    std::uint64_t GetPeriodCount() const { return m_periodCount; }

private:
    struct HeldFlags {
        std::array<bool, 4> raw{};
        std::array<bool, 4> shown{};
        std::array<int, 4> counter{};
        void Clear();
        void Hold(int count);
    };
    void ReadTrailerWords(const std::uint8_t* trailer);
    void DecodeGroups(const std::uint8_t* data);
    void FinishPeriod();

    ::RecordInfo m_header;
    bool m_tachoSpeed = false;
    bool m_boardValuesOption = false;
    std::vector<std::pair<int, std::shared_ptr<AcBlockListener>>> m_acListeners;
    std::vector<std::pair<int, std::shared_ptr<DcBlockListener>>> m_dcListeners;
    std::vector<std::pair<int, std::shared_ptr<TachoBlockListener>>> m_tachoListeners;
    std::vector<std::shared_ptr<BlockListener>> m_allListeners;
    std::shared_ptr<BlockPulseProcessor> m_pulseProcessor;
    double m_periodSpeed = 0.0;
    int m_position = 0;
    int m_periodSamples = BLOCK_SAMPLES_PER_BLOCK;
    std::size_t m_trailerOffset = 0;
    std::size_t m_dataOffset = 0;
    std::size_t m_dataLength = 0;
    std::size_t m_groupSize = 0;
    int m_blockSize = 0;
    // Channels in frame order (channel codes of the positions whose channel is on).
    std::array<int, 4> m_frameChannels{};
    int m_frameChannelCount = 0;
    std::array<double, 4> m_factor{};
    std::array<std::vector<double>, 4> m_ac;
    HeldFlags m_icp;
    HeldFlags m_acOverload;
    HeldFlags m_dcOverload;
    std::array<double, 4> m_dcValue{};
    std::array<std::shared_ptr<DcValueProvider>, 4> m_dcProviders;
    std::vector<std::uint8_t> m_tacho;
    std::vector<double> m_speed;
    ByteDelayLine m_tachoDelay;
    // The delay line has taken the first tacho level of the transfer.
    bool m_tachoStarted = false;
    PulseFrequencyEstimator m_speedEstimator;
    std::uint8_t m_lastTachoBit = 0;
    BoardValues m_board;
    double m_blockTime = 0.0;
    double m_totalTime = 0.0;
    int m_icpHold = 0;
    int m_overloadHold = 0;
    std::uint64_t m_periodCount = 0;
    std::array<std::uint64_t, 4> m_rejected{};
};
