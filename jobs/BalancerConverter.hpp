#pragma once

#include "settings/BalancingRecords.hpp"
#include "storage/DiscCopyJobs.hpp"

#include <cstdint>
#include <span>
#include <string>

// Turns a balancer project file of version 0, 1 or 2 into version 4 by copy and swap: the new
// file is written as "<name>_tmpNN.err"; when it is complete the old file becomes "<name>_backNN"
// and the new one takes the name. The old file is only read until that last rename.
//
// The old file: u32 version, a 155-byte settings record, then 128-byte run records. All numbers
// little-endian; an old unit is 12 bytes (i32 id, i32 prefix, i32 unit code).
// Settings record: 50 u32 balancing kind (0 to 3), 54 u32 rotation, 58 u32 option, 62 unit of
// the vibration, 74 unit of the speed, 86 unit of the trial mass, 98 u32 option, 110 u8 block
// count, 119 f32 balancing speed, 123 u8 blades of plane 1.
// Run record: 0 u8 state, 1 u8 switch, 2 u64 time, 10 u32, 14 u32, 18 u8, 19 u8, 20 unit of the
// vibration, 32 unit of the speed, 44 unit of the mass, 56 f64[5] values.
// Results: 0 done or cancelled (the new file then deleted); 22 another version, a balancing
// kind outside 0 to 3, a write failure or a failed swap (the old file untouched under its name,
// a failed new file kept).
namespace k6120 {

class BalancerConverter : public LongProcess {
public:
    static constexpr std::uint32_t OLD_SETTINGS_SIZE = 155;
    static constexpr std::uint32_t OLD_RUN_SIZE = 128;

    BalancerConverter(std::wstring folder, std::wstring name, ILongProcessListener* listener);
    ~BalancerConverter() override;
    int Run() override;

    // The conversions of the two records; false for a balancing kind outside 0 to 3.
    static bool ConvertSettings(std::span<const std::uint8_t, OLD_SETTINGS_SIZE> old, BalancerSettings& settings);
    static void ConvertRun(std::span<const std::uint8_t, OLD_RUN_SIZE> old, BalancingRunRecord& run);

    const std::wstring& GetTemporaryPath() const { return m_temporary; }
    const std::wstring& GetBackupPath() const { return m_backup; }

private:
    bool Convert(Stream& source, Stream& target);

    std::wstring m_folder;
    std::wstring m_name;
    std::wstring m_temporary;
    std::wstring m_backup;
};

}  // namespace k6120
