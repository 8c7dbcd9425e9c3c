#pragma once

#include "storage/Stream.hpp"
#include "units/Unit.hpp"

#include <array>
#include <cstdint>
#include <vector>

// How the graph of a measurement shows its result: views, cursors, scales, units and display
// options. Every measurement's settings carry one beside the measurement definition (there it
// is called its extended settings), data buffers and project entries keep it, the graph
// properties dialog edits it. Members are named after the dialog rows (or their field number
// where no row shows them); the graphs give the meanings.
namespace k6120 {

struct GraphSettings {
    std::uint32_t size = 248;  // never stored or compared
    std::uint8_t flag1 = 1;                  // 1
    std::int32_t frespView = 3;              // 2
    std::int32_t orbitView = 0;              // 3
    std::int32_t polarView = 0;              // 4, the amplitude-and-phase view
    std::int32_t spectrumView = 0;           // 5, the spectrum view of the trend display
    std::int32_t scaleMode = 0;              // 6, the level scale: 0 max, 1 auto, 2 user
    double value7 = 1.0;                     // 7, the user level scale, in the stored unit
    double value8 = 1.0;                     // 8
    std::int32_t axisX = 0;                  // 9
    std::int32_t axisY = 0;                  // 10
    std::uint8_t flag11 = 0;                 // 11, not compared
    std::int32_t axisZ = 0;                  // 12
    double rangeDb = 100.0;                  // 13
    std::uint8_t ordersTable = 0;            // 14
    std::uint8_t primaryCursor = 0;          // 15
    std::int32_t spectrumCursor = 0;         // 16
    std::int32_t timeCursor = 0;             // 17
    std::uint8_t bearingFaults = 0;          // 18
    std::int32_t cascadeOrder = 0;           // 19, order Z of the cascade
    std::int32_t detect = 0;                 // 20, 0 = the default detection
    std::uint8_t peakList = 0;               // 21
    std::uint8_t statisticsTable = 0;        // 22
    double value23 = 120.0;                  // 23
    std::array<std::uint8_t, 5> periodMarks{};  // 24-28: speed, FTF, BSF2, BPFO, BPFI periods
    std::uint8_t synchTable = 0;             // 29
    std::int32_t spectrumView2 = 0;          // 30, the spectrum view of the actual display
    std::int32_t display = 0;                // 31
    std::int32_t graphLines = 0;             // 32
    std::int32_t phaseShiftView = 0;         // 33
    std::int32_t timeView = 0;               // 34
    std::int32_t orbitOrdersView = 0;        // 35
    std::int32_t fftOutput = 0;              // 36
    // 37-47: the orders a filtered orbit draws, 1/2 then 1 to 10.
    std::array<bool, 11> shownOrders{true, true, true, true, true, true, true, true, true, true, true};
    Unit graphUnit{};                        // 48, no unit = same as the measurement
    std::int32_t xMinMode = 0;               // 49, as scaleMode for the lower end of the x axis
    std::int32_t xMaxMode = 0;               // 50, and the upper end
    double xMinValue = 1.0;                  // 51
    double xMaxValue = 1.0;                  // 52
    std::int32_t frfFormat = 0;              // 53
    std::int32_t frespGraphLines = 2;        // 54
    std::int32_t timeAxisUnit = 0;           // 55
    std::vector<std::int32_t> tableLines;    // 56, lines of the frequency-response table

    // Block, 212 + 4n bytes:
    //   offset 0 u32 length, 4 fields 1 to 47 in order and width (bools 37 to 47 above 1 read
    //   as 1), 136 field 48 as a unit block (36), 172 fields 49 to 55, 208 u32 count n,
    //   212 n × i32 tableLines. A count the block cannot hold fails with 20.
    bool Read(Stream& stream);
    bool Write(Stream& stream) const;
    std::uint32_t StoredSize() const;
    std::uint32_t GetStoredSize() const { return StoredSize(); }
    void Assign(const GraphSettings& other) { *this = other; }

    bool IsModeAWide() const { return spectrumCursor == 2 || spectrumCursor == 3; }
    bool IsModeBSet() const { return timeCursor == 1 || timeCursor == 2; }
    bool IsBinaryOption() const { return IsBinaryOption(fftOutput); }
    static bool IsBinaryOption(std::int32_t option) { return option == 0 || option == 1; }
    void NormalizeOption();
    void ClearMarks() { periodMarks = {}; }
};

// The measurement settings' name of the record.
using ExtendedSettings = GraphSettings;

// Every field but 11 and the size; the item lists in order.
bool SettingsRecordsEqual(const GraphSettings& a, const GraphSettings& b);

// The record's detection (field 20) when not 0, else the default when not 0, else 3.
std::int32_t GetUnitsTypeOrDefault(const GraphSettings& settings, std::int32_t defaultDetection);

}  // namespace k6120
