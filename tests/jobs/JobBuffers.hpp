/*
 * Builds DataBuffer objects with known readings, so tests can use them without a measurement. A
 * test creates a buffer with MakeBuffer, fills it with SetBlock or SetFrfBlock, and can then write
 * it to a data file with StoreBlock. The fill helpers size the buffer, copy the values and set the
 * block header last. Their ASSERT_TRUE leaves only the helper on failure, so the calling test
 * carries on.
 */
#pragma once

#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "platform/Clock.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Buffers with readings for the export tests: spectra and waveforms as current blocks or stored
// in a data file, and a frequency response.
namespace jobtest {

using namespace k6120;

// Checked with EXPECT_TRUE because gtest's fatal assertions need a function returning void.
inline std::uint64_t Stamp(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    platform::SystemTime t;
    t.wYear = static_cast<std::uint16_t>(year);
    t.wMonth = static_cast<std::uint16_t>(month);
    t.wDay = static_cast<std::uint16_t>(day);
    t.wHour = static_cast<std::uint16_t>(hour);
    t.wMinute = static_cast<std::uint16_t>(minute);
    t.wSecond = static_cast<std::uint16_t>(second);
    t.wMilliseconds = static_cast<std::uint16_t>(ms);
    platform::FileTime ft;
    EXPECT_TRUE(platform::SystemTimeToFileTime(t, ft));
    return ft.ticks;
}

inline std::unique_ptr<DataBuffer> MakeBuffer(DataType type, std::uint32_t id = 7)
{
    DataCellTypeParam settings;
    settings.dataType = type;
    settings.baseDataType = type;
    settings.LoadKindDefaults();
    std::unique_ptr<DataBuffer> buffer =
        type == DATA_TYPE_FRESP ? MakeDataBufferFresp(false) : DataBuffer::CreateByType(type, 1, settings);
    // The frequency response factory takes no settings, so that buffer gets them only here.
    buffer->GetLiveSettings() = settings;
    buffer->GetDefinition().id = id;
    buffer->GetDefinition().content.itemKind = ItemContent::MEASUREMENT;
    buffer->GetDefinition().SetName("Spectrum01", 65001);
    return buffer;
}

// The values become the current block of a spectrum or waveform buffer.
inline void SetBlock(DataBuffer& buffer, const std::vector<double>& values, std::uint64_t stamp, double speed = 0.0,
                     double origin = 0.0)
{
    const int n = static_cast<int>(values.size());
    // Spectrum buffers are filled through Arrays(), others through GetMainArray(). Both are
    // resized first, since std::copy does not grow its target.
    if (auto* spec = dynamic_cast<DataBufferSpec*>(&buffer)) {
        spec->ResizeWith(n, 0);
        std::copy(values.begin(), values.end(), spec->Arrays().values.begin());
    } else {
        buffer.Resize(n);
        std::copy(values.begin(), values.end(), buffer.GetMainArray());
    }
    BlockHeader header;
    header.lineCount = n;
    header.timeStamp = stamp;
    header.speed = speed;
    header.xOrigin = origin;
    header.averages = 1;
    ASSERT_TRUE(buffer.SetBlockHeader(header, false, false));
}

inline void SetFrfBlock(DataBuffer& buffer, const std::vector<double>& re, const std::vector<double>& im,
                        const std::vector<double>& coh, std::uint64_t stamp)
{
    // A buffer of another class throws std::bad_cast here. The length of `re` sizes all three
    // arrays, so `im` and `coh` must be equally long.
    auto& frf = dynamic_cast<DataBufferFresp&>(buffer);
    const std::size_t n = re.size();
    frf.Resize(static_cast<std::int32_t>(n));
    std::copy(re.begin(), re.end(), frf.Signals().RealData(n));
    std::copy(im.begin(), im.end(), frf.Signals().ImagData(n));
    std::copy(coh.begin(), coh.end(), frf.Signals().CoherenceData(n));
    BlockHeader header;
    header.lineCount = static_cast<std::int32_t>(n);
    header.timeStamp = stamp;
    header.averages = 1;
    ASSERT_TRUE(buffer.SetBlockHeader(header, false, false));
}

// Stores the current block into the buffer's data file in `data`.
inline void StoreBlock(DataBuffer& buffer, const std::wstring& data, std::uint64_t stamp)
{
    // Set on each call, so the save does not depend on the flag's earlier state.
    buffer.SetUnsaved(true);
    ASSERT_TRUE(buffer.SaveBlock(data, stamp, data));
}

}  // namespace jobtest
