#pragma once

#include "analysis/PulseSpeedMeter.hpp"
#include "projects/ProjectRecorder.hpp"
#include "storage/DiscCopyJobs.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Turns a record kept in the old single-file form (versions 2, 3 and 4) into a recorder folder
// of the same name, by copy and swap: the folder is built as "<name>_tmp" (or _tmpNN) with the
// marker "error.km7" in it until it is complete; then the old file becomes "<name>_back" (or
// _backNN) and the folder takes the name. The old file is only read until that last rename.
//
// The old file: a header, then blocks of the record layout whose 16-byte device status stands in
// front of the groups. All numbers little-endian; header fields:
//    0 u32 version (2, 3 or 4)          4 u32 format value
//    8 u8[4] AC channel on              12 u8 tacho on
//   13 four sensor entries of 21 bytes (u32 kind, u8 icp, u32 output, i32 unit id, i32 prefix,
//      4 bytes unused)
//   97 f32[4] sensitivities (mV per unit)          113 f32[4] channel gains
//  129 f32 factor A, 133 f32 factor B
//  137 f32 tacho threshold, 141 f32 pulses per revolution, 145 f32 slowest speed (Hz)
//  149 f32 pre-trigger, 153 i32 start mode, 157 f32 level, 161 u8 trigger channel, 162 f32 length
//  166 u64 start time (local FILETIME; versions 3 and 4)
// Version 2 has a 262-byte header and its blocks are searched from byte 183 (it has no start
// time: the file's last-write time is taken); version 3 has 1024 bytes, version 4 2048.
// Results: 0 done or cancelled (the folder then removed); 14 the temporary folder or its marker
// not made; 22 the conversion or the swap failed (the old file untouched under its name, a
// failed temporary folder kept with its marker).
class RecConverter : public k6120::LongProcess {
public:
    static constexpr std::uint32_t V2_HEADER_SIZE = 262;
    static constexpr std::uint32_t V2_DATA_SEARCH = 183;
    static constexpr std::uint32_t V3_HEADER_SIZE = 1024;
    static constexpr std::uint32_t V4_HEADER_SIZE = 2048;
    // The scale of the DC values of the status (mV per count).
    static constexpr double DC_COUNT = 0.73547363;

    RecConverter(std::wstring folder, std::wstring name, k6120::ILongProcessListener* listener);
    ~RecConverter() override;
    int Run() override;

    // The header size of an old version; 0 for a version that is not converted.
    static std::uint32_t HeaderSizeOf(std::uint32_t version);
    // The values of an old header, checked: false (the header is not converted) for flags other
    // than 0 and 1, a pulse count outside 0 < n <= 1024, a slowest speed that is not positive,
    // a trigger channel above 3, a start mode above 2, or a real that is not finite.
    static bool ReadOldHeader(std::span<const std::uint8_t> bytes, std::uint32_t version,
                              k6120::OldRecordHeaderValues& values);

    // Where the converted folder was built and where the old file went (after Run).
    const std::wstring& GetTemporaryPath() const { return m_temporary; }
    const std::wstring& GetBackupPath() const { return m_backup; }

private:
    bool ConvertHeader(k6120::StreamFile& source, const std::wstring& headerPath, std::uint32_t version);
    bool ConvertData(k6120::StreamFile& source, k6120::StreamFile& data, k6120::StreamFile& preview);
    // The sample groups of a block (after its status) into the preview's per-channel range of
    // the channels `on` (from `acAt`), and the tacho into the speed meter.
    void ScanGroups(const std::uint8_t* group, const std::vector<std::uint32_t>& on, std::size_t acAt, bool tacho);
    bool FindFirstBlock(k6120::StreamFile& source, std::uint64_t blockSize);
    void PrepareScales();

    std::wstring m_folder;
    std::wstring m_name;
    std::wstring m_temporary;
    std::wstring m_backup;

    k6120::RecordHeader m_header;
    std::vector<std::uint8_t> m_block;
    std::vector<float> m_preview;
    std::array<double, 4> m_acScale{};
    std::array<double, 4> m_dcScale{};
    PulseSpeedMeter m_speed;
};
