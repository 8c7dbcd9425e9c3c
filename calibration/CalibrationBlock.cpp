/*
 * Reads and edits numbers inside the raw calibration bytes and moves the whole block to and from
 * the instrument. The accessors work on a block in memory and do not touch its check byte.
 * WriteCalibrationBlock seals a copy, sends it, reads it back through a second source and reports
 * the outcome in a box. GainConstant and OffsetSteps turn measurements into storable values, or
 * into none when they do not fit.
 */
#include "calibration/CalibrationBlock.hpp"

#include "instrument/Instrument.hpp"
#include "shell/ScreenModul.hpp"
#include "shell/ShellBoxes.hpp"
#include "shell/WindowGeometry.hpp"
#include "sources/SignalSourceHw.hpp"
#include "utils/Logger.hpp"
#include "utils/XorChecksum.hpp"
#include "widgets/CNotifyWnd.hpp"

#include <bit>
#include <cmath>
#include <limits>

namespace calibblock {

namespace {

std::uint32_t Read32(const CalibrationBlock& block, std::size_t offset)
{
    // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would not fit a signed int. The offset is not checked, so offset + 3 must lie inside the
    // block.
    return (std::uint32_t{block[offset]} << 24) | (std::uint32_t{block[offset + 1]} << 16) |
           (std::uint32_t{block[offset + 2]} << 8) | std::uint32_t{block[offset + 3]};
}

void Write32(CalibrationBlock& block, std::size_t offset, std::uint32_t value)
{
    block[offset] = static_cast<std::uint8_t>(value >> 24);
    block[offset + 1] = static_cast<std::uint8_t>(value >> 16);
    block[offset + 2] = static_cast<std::uint8_t>(value >> 8);
    block[offset + 3] = static_cast<std::uint8_t>(value);
}

// Keeps the two low bits, so any number lands on channels 0 to 3 and the offsets stay inside their
// tables: 5 becomes 1.
std::size_t Channel(int channel) { return static_cast<std::size_t>(channel & 3); }

}  // namespace

// Reinterprets the bits and does not convert the number: the bytes 3F 80 00 00 give 1.0.
// Assembling byte by byte also allows odd offsets such as that of the battery constant, 75.
float GetFloat(const CalibrationBlock& block, std::size_t offset) { return std::bit_cast<float>(Read32(block, offset)); }
void SetFloat(CalibrationBlock& block, std::size_t offset, float value)
{
    Write32(block, offset, std::bit_cast<std::uint32_t>(value));
}
float GetAcConstant(const CalibrationBlock& block, int channel) { return GetFloat(block, AC_CONSTANTS + 4 * Channel(channel)); }
void SetAcConstant(CalibrationBlock& block, int channel, float value)
{
    SetFloat(block, AC_CONSTANTS + 4 * Channel(channel), value);
}
float GetDcConstant(const CalibrationBlock& block, int channel) { return GetFloat(block, DC_CONSTANTS + 4 * Channel(channel)); }
void SetDcConstant(CalibrationBlock& block, int channel, float value)
{
    SetFloat(block, DC_CONSTANTS + 4 * Channel(channel), value);
}
std::int16_t GetDcOffsetSteps(const CalibrationBlock& block, int channel)
{
    const std::size_t at = DC_OFFSETS + 2 * Channel(channel);
    // The cast restores the sign: FF FE is joined to 65534 and becomes -2.
    return static_cast<std::int16_t>((block[at] << 8) | block[at + 1]);
}
double GetDcOffsetMv(const CalibrationBlock& block, int channel) { return GetDcOffsetSteps(block, channel) * OFFSET_STEP_MV; }
void SetDcOffsetSteps(CalibrationBlock& block, int channel, std::int16_t steps)
{
    const std::size_t at = DC_OFFSETS + 2 * Channel(channel);
    const auto bits = static_cast<std::uint16_t>(steps);
    block[at] = static_cast<std::uint8_t>(bits >> 8);
    block[at + 1] = static_cast<std::uint8_t>(bits);
}
float GetBatteryConstant(const CalibrationBlock& block) { return GetFloat(block, BATTERY_CONSTANT); }
void SetBatteryConstant(CalibrationBlock& block, float value) { SetFloat(block, BATTERY_CONSTANT, value); }
// Any setter used after this leaves the check byte out of date, so sealing has to be the last
// change.
void Seal(CalibrationBlock& block) { block[CHECK_BYTE] = XorChecksum(block.data(), CHECK_BYTE); }

std::optional<float> GainConstant(double reference, double measured)
{
    if (!std::isfinite(reference) || !std::isfinite(measured) || measured == 0.0) {
        return std::nullopt;
    }
    const auto constant = static_cast<float>(reference / measured);
    // Tested after narrowing to float, because a quotient of 1e-60 is positive as a double but
    // becomes 0 as a float. A reference of 100 with 80 measured gives 1.25.
    if (!std::isfinite(constant) || constant <= 0.0f) {
        return std::nullopt;
    }
    return constant;
}

std::optional<std::int16_t> OffsetSteps(double volts)
{
    if (!std::isfinite(volts)) {
        return std::nullopt;
    }
    // Truncation goes toward zero: 0.1 V is 100 mV, or 135.97 steps, and is stored as 135; -0.1 V
    // gives -135.
    const double steps = std::trunc(volts * 1000.0 / OFFSET_STEP_MV);
    // The range is tested before the cast, as converting a double that does not fit 16 bits is
    // undefined.
    if (steps < std::numeric_limits<std::int16_t>::min() || steps > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(steps);
}

}  // namespace calibblock

namespace {

// The boxes of the calibration memory stand at the top of the app's work area, above the values
// of the test page (which stay readable under them).
int BoxTop()
{
    Screen* screen = GetCurrentScreen();
    auto* app = dynamic_cast<ScreenModul*>(screen);
    const gui::Window* main = MainWindow();
    // Without a live app screen and main window there is nothing to measure against, so the box
    // goes to the top.
    if (app == nullptr || main == nullptr || !app->IsLive() || !main->IsLive()) {
        return 0;
    }
    const gui::Rect work = app->ClientToScreen(app->GetWorkRect());
    // The work area is taken through screen coordinates into those of the main window, then moved
    // down by 8 to leave a small gap.
    return main->ScreenToClient({work.left, work.top}).y + 8;
}

void ShowMemoryBox(const wchar_t* text, const std::wstring& reason = {}) { ShowOkBoxAt(text, reason, BoxTop()); }

// Why the memory could not be read: without an instrument on USB there is none to read.
std::wstring ReadFailureReason()
{
    std::size_t index = 0;
    // Only whether a module is found matters here; the index is not used.
    if (!GetInstrument().FindHwModule(index)) {
        return L"No instrument is connected on USB: the memory is the instrument's.";
    }
    return L"The instrument on USB did not answer.";
}

}  // namespace

bool ReadCalibrationBlock(CalibrationBlock& block)
{
    SignalSourceHw source;
    if (!source.ReadCalibration(block)) {
        ShowMemoryBox(L"Error while reading flash!", ReadFailureReason());
        return false;
    }
    return true;
}

bool WriteCalibrationBlock(const CalibrationBlock& block)
{
    appLog.WriteFormatted(0, L"Writing");
    CalibrationBlock sealed = block;
    // Sealing the copy spares callers from doing it and leaves their block as it was.
    calibblock::Seal(sealed);
    bool written = false;
    CalibrationBlock back{};
    bool readBack = false;
    {
        // The notice stands while the memory is written and read back; it is gone before the
        // outcome is shown.
        widgets::NotifyWndGuard notice(L"Writing");
        {
            // The inner scope destroys the writer before the reader is created, so the two sources
            // never exist at the same time.
            SignalSourceHw writer;
            written = writer.WriteCalibration(sealed);
        }
        SignalSourceHw reader;
        readBack = reader.ReadCalibration(back);
    }
    // The writer checks its own read-back too: a memory that holds other bytes than were sent is
    // a verification error however the write itself ended.
    if (readBack && back != sealed) {
        ShowMemoryBox(L"Error while verification!");
        return false;
    }
    // Reached when the bytes match or could not be read back; success needs both a completed write
    // and a completed read.
    if (!written || !readBack) {
        ShowMemoryBox(L"Error while reading flash!", ReadFailureReason());
        return false;
    }
    ShowMemoryBox(L"Writing successful");
    return true;
}
