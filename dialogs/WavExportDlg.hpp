#pragma once

#include "dialogs/ModalParamDlg.hpp"

#include <cstdint>
#include <vector>

// How the recorder writes records as WAV files: one factor per AC channel, the tacho channel, the
// mixer and the full-scale range. The recorder screen writes the working copy before DoModal and
// takes it back after a saved one. A typed range outside 0.1 to 12 V is refused with a message.
// User-interface thread.
class WavExportDlg : public ModalParamDlg {
public:
    // Range modes.
    static constexpr std::int32_t RANGE_FIXED = 0, RANGE_MAX = 1, RANGE_AUTO = 2;
    static constexpr double RANGE_MIN_V = 0.1, RANGE_MAX_V = 12.0;
    static constexpr int ROW_FACTOR = 100, ROW_TACHO = 10, ROW_MIXER = 11, ROW_RANGE = 12;

    struct RangeSetting {
        std::int32_t mode = RANGE_MAX;
        std::int32_t reserved = 0;  // keeps the record free of padding: choices compare its bytes
        double value = 1.5;         // volts, used by the fixed mode
    };

    // The working copy.
    RangeSetting range;
    std::vector<double> factors;
    bool mixer = false;
    bool tacho = false;

    std::wstring RangeText() const;

    void BuildRows() override;
    void FillChoices(int rowId) override;
    void ApplyText(const std::wstring& text, int rowId) override;
    void ApplyChoiceItem() override { TakeChoiceKey(); }
};
