#pragma once

#include "buffers/BlockHeader.hpp"
#include "buffers/DataBufferHistory.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "storage/Stream.hpp"
#include "units/DensityHistogram.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The arrays of every buffer kind and the stored form of one block's data part. A store sizes its
// arrays (grow only), writes the data part, loads it back from a stored block and derives the
// kind's extra values. The buffer kinds own one store each and keep the base's array lists in step
// with it. All operations run under the owning buffer's lock.
namespace k6120 {

// The stored block being loaded: its header, settings, channel records and, for the kinds whose
// values live in the history, the history entry.
struct KindBlockSource {
    const BlockHeader& header;
    const DataCellTypeParam& settings;
    const ChannelSetup& channels;
    const BlockEntry* entry = nullptr;
};

// The arrays a kind names to the base, in their fixed order.
struct KindArrayLists {
    std::vector<double*> values;
    std::vector<double*> secondValues;
    std::vector<std::uint8_t*> bytes;
    std::vector<std::int32_t*> ints;
    std::vector<std::uint32_t*> unsigneds;
    std::int32_t leadingValues = 0;
};

// True when a data part of `bytes` can hold `lines` lines of at least `bytesPerLine` bytes each
// beside `fixedBytes`: a line count read from a damaged header never sizes arrays beyond what the
// stored block can fill.
bool LinesFit(std::int64_t lines, std::int64_t bytesPerLine, std::int64_t fixedBytes, std::size_t bytes);

// Reads a block's data part front to back. A read past its end fails and stays failed, so a
// damaged or short block is seen as a failed read, never as data of another block.
class DataPartReader {
public:
    explicit DataPartReader(std::span<const std::uint8_t> data) : m_data(data) {}

    bool Doubles(double* out, std::size_t count);
    bool Bytes(std::uint8_t* out, std::size_t count);
    std::size_t Remaining() const { return m_data.size() - m_position; }
    bool Ok() const { return m_ok; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
    bool m_ok = true;
};

// Writes `count` doubles as little-endian 64-bit values; adds the bytes to `written`.
bool WriteDoubles(Stream& stream, const double* values, std::size_t count, std::uint32_t& written);
bool WriteBytes(Stream& stream, const std::uint8_t* values, std::size_t count, std::uint32_t& written);

// A level stored in dB turned into the linear value: 10^(v/20) × reference. No value stays so.
double LevelToLinear(double level, double reference);
// True when the block holds dB levels (header field 127 is 0).
inline bool HoldsLevels(const BlockHeader& header) { return header.linearValues == 0; }

// x and y of two probe signals a and b mounted at angles angleA and angleB (degrees); both no
// value when the angles stand less than 30 degrees from parallel or an input has no value.
void ProbeToXY(float angleA, float angleB, double a, double b, double& x, double& y);

// One kind's arrays and block storage.
class KindBlockStore {
public:
    virtual ~KindBlockStore() = default;

    // Grows the arrays for n lines; never shrinks. False when the arrays cannot be had.
    virtual bool Resize(std::int32_t n);
    // Bytes of the data part of a block with n lines.
    virtual std::int32_t DataSize(std::int32_t n) const = 0;
    // Writes the data part of the current block (n lines). Success is the result; `written`
    // receives the byte count, which is 0 for the kinds that store nothing or files only.
    virtual bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) = 0;
    // Loads a stored block from its data part (file kinds) or its history entry (value kinds).
    // False when the block cannot be read whole: the arrays are then zeroed, so no earlier block
    // shows under the new header.
    virtual bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) = 0;
    // True for the kinds whose values live in the history entries (no file read on load).
    virtual bool ValuesInHistory() const { return false; }
    virtual void Recompute(const KindBlockSource& source) { (void)source; }
    virtual void ResetKind() {}
    // Zeroes what a failed load may have left half-filled.
    virtual void ZeroArrays() {}
    virtual double* GetPrimaryArray() { return nullptr; }
    virtual void ListArrays(KindArrayLists& lists);
    // The block in the payload form of the kind's legacy block object (n lines); empty for kinds
    // without one. The object's own sizing and storage belong to it; these give the byte order.
    virtual std::vector<std::uint8_t> LegacyImage(std::int32_t n);
    // Takes a block from such a payload; false when it is too short for n lines.
    virtual bool FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload);
    // The values a reading's summary shows (at most 3); none for kinds without single values.
    virtual std::int32_t SummaryCount() const { return 0; }
    virtual double SummaryValue(std::int32_t index) const { (void)index; return 0.0; }
};

// Values-in-history kinds: Static (1 stored value), Aps and Smax (2), Gaps (2), PhaseShift (3),
// Ultrasound (2). `values` holds the stored values followed by the kind's derived values.
class ValueKindStore : public KindBlockStore {
public:
    enum class Kind { Static, Aps, Gaps, PhaseShift, Ultrasound };
    explicit ValueKindStore(Kind kind);

    std::int32_t DataSize(std::int32_t n) const override;
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    bool ValuesInHistory() const override { return true; }
    void Recompute(const KindBlockSource& source) override;
    void ResetKind() override;
    void ListArrays(KindArrayLists& lists) override;
    bool FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload) override;
    std::int32_t SummaryCount() const override { return m_stored; }
    double SummaryValue(std::int32_t index) const override { return values[static_cast<std::size_t>(index)]; }

    std::int32_t StoredCount() const { return m_stored; }
    std::array<double, 4> values{};

private:
    Kind m_kind;
    std::int32_t m_stored;
};

class BinaryStore : public KindBlockStore {
public:
    std::int32_t DataSize(std::int32_t) const override { return 1; }
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    bool ValuesInHistory() const override { return true; }
    void ResetKind() override { state = 0; }
    void ListArrays(KindArrayLists& lists) override;
    bool FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload) override;
    std::int32_t SummaryCount() const override { return 1; }
    double SummaryValue(std::int32_t) const override { return state; }

    std::uint8_t state = 0;
};

// Line arrays of the time-like kinds: Time and TolvekNew (samples, flags), Tolvek (first,
// second, flags), Orbit (signal 1, signal 2, x, y, flags) and Ceps (values).
class LineArraysStore : public KindBlockStore {
public:
    enum class Kind { Time, TolvekNew, Tolvek, Orbit, Ceps };
    explicit LineArraysStore(Kind kind) : m_kind(kind) {}

    bool Resize(std::int32_t n) override;
    std::int32_t DataSize(std::int32_t n) const override;
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void Recompute(const KindBlockSource& source) override;
    void ZeroArrays() override;
    double* GetPrimaryArray() override;
    void ListArrays(KindArrayLists& lists) override;
    std::vector<std::uint8_t> LegacyImage(std::int32_t n) override;
    bool FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload) override;

    std::int32_t Capacity() const { return m_capacity; }
    // Time/TolvekNew: samples; Tolvek: first, second; Orbit: signal 1, signal 2, x, y; Ceps: values.
    std::array<std::vector<double>, 4> arrays;
    std::vector<std::uint8_t> flags;
    double minimum = 0.0;
    double maximum = 0.0;

private:
    std::size_t ArrayCount() const;
    bool HasFlags() const { return m_kind != Kind::Ceps; }

    Kind m_kind;
    std::int32_t m_capacity = 0;
    std::int32_t m_lines = 0;
};

// Octave bands: three leading values, then the bands.
class OctaveStore : public KindBlockStore {
public:
    bool Resize(std::int32_t n) override;
    std::int32_t DataSize(std::int32_t n) const override { return 8 * n + 24; }
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void ZeroArrays() override;
    double* GetPrimaryArray() override { return block.empty() ? nullptr : block.data(); }
    void ListArrays(KindArrayLists& lists) override;

    double* Bands() { return block.empty() ? nullptr : block.data() + 3; }
    std::int32_t Capacity() const { return m_capacity; }
    std::vector<double> block;

private:
    std::int32_t m_capacity = 0;
};

// Spectra (and, with 11 fixed lines, order analysis): values, a second array and two optional
// arrays A and B that are stored only when they hold one value per line.
class SpecStore : public KindBlockStore {
public:
    bool Resize(std::int32_t n) override;
    // Sizes for n lines and an extra array of m values.
    bool ResizeWith(std::int32_t n, std::int32_t m);
    std::int32_t DataSize(std::int32_t n) const override;
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void Recompute(const KindBlockSource& source) override;
    void ResetKind() override;
    void ZeroArrays() override;
    double* GetPrimaryArray() override { return values.empty() ? nullptr : values.data(); }
    void ListArrays(KindArrayLists& lists) override;
    std::vector<std::uint8_t> LegacyImage(std::int32_t n) override;
    bool FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload) override;

    // The extra count taken from the settings: the block length of the line setting, else 0.
    static std::int32_t ExtraCountOf(const DataCellTypeParam& settings);
    void SetExtraCount(std::int32_t m) { m_extraCount = m; }
    // The time samples of the block held in `extra`: the extra count, at most what is allocated.
    std::int32_t ExtraCount() const { return std::min<std::int32_t>(m_extraCount, static_cast<std::int32_t>(extra.size())); }
    // Reads the first n values of a data part into `destination`.
    static bool LoadValues(std::span<const std::uint8_t> data, double* destination, std::int32_t n);

    std::int32_t Capacity() const { return m_capacity; }
    std::int32_t Lines() const { return m_lines; }
    std::vector<double> values;
    std::vector<double> optionalA;
    std::vector<double> optionalB;
    std::vector<double> second;
    std::vector<double> extra;
    std::array<double, 7> state{};

private:
    std::int32_t m_capacity = 0;
    std::int32_t m_extraCapacity = 0;
    std::int32_t m_lines = 0;
    std::int32_t m_extraCount = 0;
};

// Order analysis: 11 amplitudes, 11 phases, optional arrays A and B of 11 values, and the scale.
class OrdaStore : public KindBlockStore {
public:
    static constexpr std::int32_t ORDERS = 11;
    OrdaStore();

    std::int32_t DataSize(std::int32_t n) const override;
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void Recompute(const KindBlockSource& source) override;
    void ResetKind() override;
    void ZeroArrays() override;
    double* GetPrimaryArray() override { return amplitudes.data(); }
    void ListArrays(KindArrayLists& lists) override;
    std::vector<std::uint8_t> LegacyImage(std::int32_t n) override;
    bool FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload) override;

    std::array<double, ORDERS> amplitudes{};
    std::array<double, ORDERS> phases{};
    std::vector<double> optionalA;
    std::vector<double> optionalB;
    double scale = 1.0;
};

// Filtered orbit: amplitude and phase of two channels at 11 orders, and the scale.
class FOrbitStore : public KindBlockStore {
public:
    static constexpr std::int32_t ORDERS = 11;
    FOrbitStore();

    std::int32_t DataSize(std::int32_t) const override { return 32 * ORDERS; }
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void Recompute(const KindBlockSource& source) override;
    void ResetKind() override;
    void ZeroArrays() override;
    double* GetPrimaryArray() override { return arrays[0].data(); }
    void ListArrays(KindArrayLists& lists) override;
    std::vector<std::uint8_t> LegacyImage(std::int32_t n) override;
    bool FromLegacyImage(std::int32_t n, std::span<const std::uint8_t> payload) override;

    // amplitude 1, phase 1, amplitude 2, phase 2
    std::array<std::array<double, ORDERS>, 4> arrays{};
    double scale = 1.0;
};

// Byte images of the evaluation records.
inline constexpr std::size_t VERDIX_RECORD_SIZE = 79;
inline constexpr std::size_t TARVEL_RECORD_SIZE = 2244;
inline constexpr std::size_t TARVEL_VALUE_BLOCK_SIZE = 354;
inline constexpr std::size_t MCA_RECORD_SIZE = 56;

// The Verdix value record at reset: zero, with no value in the double at offset 70.
std::array<std::uint8_t, VERDIX_RECORD_SIZE> VerdixRecordReset();
// One Tarvel value block at reset (354 bytes, layout beside the definition).
std::array<std::uint8_t, TARVEL_VALUE_BLOCK_SIZE> TarvelValueBlockReset();
// The Tarvel value record as made at construction (2244 bytes, layout beside the definition).
std::array<std::uint8_t, TARVEL_RECORD_SIZE> TarvelRecordReset();

// Verdix (79-byte record) and Tarvel (the Verdix record, then the 2244-byte Tarvel record).
class VerdixStore : public KindBlockStore {
public:
    explicit VerdixStore(bool withTarvel);

    std::int32_t DataSize(std::int32_t) const override;
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void ResetKind() override;
    void ZeroArrays() override;
    void ListArrays(KindArrayLists& lists) override;

    bool IsTarvel() const { return m_tarvel; }
    // Four-byte aligned so the base can name it as signed 32-bit words.
    alignas(4) std::array<std::uint8_t, VERDIX_RECORD_SIZE + 1> verdix{};
    std::array<std::uint8_t, TARVEL_RECORD_SIZE> tarvel{};

private:
    bool m_tarvel;
};

// Motor current analysis: the 56-byte record.
class McaStore : public KindBlockStore {
public:
    std::int32_t DataSize(std::int32_t) const override { return static_cast<std::int32_t>(MCA_RECORD_SIZE); }
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void ResetKind() override { record.fill(0); }
    void ZeroArrays() override { record.fill(0); }
    void ListArrays(KindArrayLists& lists) override;

    std::array<std::uint32_t, MCA_RECORD_SIZE / 4> record{};
};

// Amplitude density: the histogram record.
class DensityStore : public KindBlockStore {
public:
    std::int32_t DataSize(std::int32_t) const override;
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void ResetKind() override { histogram.Clear(); }
    void ZeroArrays() override { histogram.Clear(); }

    DensityHistogram histogram;
};

// Pictures: stored as files in the block's image folder, no data part.
class ImageStore : public KindBlockStore {
public:
    std::int32_t DataSize(std::int32_t) const override { return 0; }
    // Copies the pictures into `folder` (none when empty). Success unless a copy failed.
    bool Save(Stream& stream, std::int32_t n, std::uint32_t& written) override;
    bool Load(const KindBlockSource& source, std::span<const std::uint8_t> data) override;
    void ResetKind() override { pictures.clear(); }
    std::vector<std::uint8_t> LegacyImage(std::int32_t) override { return {}; }
    bool FromLegacyImage(std::int32_t, std::span<const std::uint8_t>) override { return true; }

    // The block's image folder: set by the buffer before Save and Load.
    std::wstring folder;
    std::vector<std::wstring> pictures;
};

// Signal recording: the recording's channel descriptions; the recording itself lives in its own
// files, so the block has no data part.
class RecordStore : public KindBlockStore {
public:
    RecordStore() { ResetKind(); }

    std::int32_t DataSize(std::int32_t) const override { return 0; }
    bool Save(Stream&, std::int32_t, std::uint32_t& written) override { written = 0; return true; }
    bool Load(const KindBlockSource&, std::span<const std::uint8_t>) override { return true; }
    void ResetKind() override;
    std::vector<std::uint8_t> LegacyImage(std::int32_t) override { return {}; }
    bool FromLegacyImage(std::int32_t, std::span<const std::uint8_t>) override { return true; }
    void ClearChannelFlags();

    std::array<std::array<std::uint8_t, 70>, 4> descriptions{};
    std::array<std::array<std::uint8_t, 64>, 4> entries{};
    std::array<std::uint8_t, 64> lastEntry{};
    std::int64_t recordedTime = 0;
    std::uint8_t flag = 0;
};

// Kinds that exist but are never made: their storage is a stub that never succeeds.
class StubStore : public KindBlockStore {
public:
    explicit StubStore(std::int32_t bytesPerLine) : m_bytesPerLine(bytesPerLine) {}
    std::int32_t DataSize(std::int32_t n) const override { return m_bytesPerLine * n; }
    bool Save(Stream&, std::int32_t, std::uint32_t& written) override { written = 0; return false; }
    bool Load(const KindBlockSource&, std::span<const std::uint8_t>) override { return false; }
    std::vector<std::uint8_t> LegacyImage(std::int32_t) override { return {}; }
    bool FromLegacyImage(std::int32_t, std::span<const std::uint8_t>) override { return true; }

private:
    std::int32_t m_bytesPerLine;
};

}  // namespace k6120
