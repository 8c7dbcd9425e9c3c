/*
 * Tests the input numbers a measurement definition uses against the inputs an instrument has, and
 * adds a readable finding for each one that is missing. The AC, DC and speed lists are judged for
 * every kind, the binary input for its own kind only.
 */
#include "settings/DataCellTypeParam.hpp"

#include "platform/Format.hpp"
#include "settings/MeasParamSet.hpp"

namespace k6120 {

namespace {

// One finding per listed input at or beyond `count`.
bool CheckInputs(const std::vector<std::uint8_t>& inputs, std::size_t count, const wchar_t* what,
                 std::vector<std::wstring>& findings)
{
    bool ok = true;
    for (const std::uint8_t input : inputs) {
        if (input < count) {
            continue;
        }
        ok = false;
        // Inputs count from zero but are shown from one: with a count of 2, input 2 fails and
        // reads as 3.
        findings.push_back(platform::FormatWide(L"%s %d does not exist (the instrument has %d).", what,
                                                static_cast<int>(input) + 1, static_cast<int>(count)));
    }
    return ok;
}

}  // namespace

bool DataCellTypeParam::CheckAgainstChannels(const ParamsConditions& channels, std::vector<std::wstring>& findings) const
{
    bool ok = CheckInputs(GetAcChannels(), channels.sensors.size(), L"AC channel", findings);
    // The call stands left of `&& ok`, so an earlier failure cannot skip it.
    ok = CheckInputs(GetDcChannels(), channels.dcSensors.size(), L"DC channel", findings) && ok;
    ok = CheckInputs(GetSpeedChannels(), channels.speedInputs.size(), L"Speed input", findings) && ok;
    if (GetEffectiveKind() == DATA_TYPE_BINARY_INPUT) {
        ok = CheckInputs({block.binaryInput.channel}, channels.binaryInputCount, L"Binary input", findings) && ok;
    }
    return ok;
}

}  // namespace k6120
