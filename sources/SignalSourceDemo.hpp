#pragma once

#include "analysis/ProfileTable.hpp"
#include "sources/SyntheticSource.hpp"

#include <array>
#include <memory>
#include <string>

// The demo source: channel 1 carries three sine tones whose frequency and RMS amplitude follow
// profile files (tone 1 the module slot's file, tones 2 and 3 "demo1.txt" and "demo2.txt" of the
// demo folder); the other channels carry zero and the DC words are fixed. The tacho marks every
// upward zero crossing of channel 1.
class SignalSourceDemo final : public SyntheticSource {
public:
    static constexpr int TONES = 3;

    SignalSourceDemo() = default;
    ~SignalSourceDemo() override;

    std::wstring GetKindText() const override { return L"DEMO"; }
    // Loads the profiles; false when the slot names no file. A profile that cannot be read
    // leaves its tone silent.
    bool Connect() override;
    bool Setup() override;
    bool StartTransfer(int skipCount) override;

    // The path of a demo file: the data root's demo folder, or the demo folder shipped beside
    // the program when the file is not in the data root.
    static std::wstring FindDemoFile(const std::wstring& name);

protected:
    bool ReadBlock(std::uint8_t* block, std::uint32_t length) override;
    bool OnReadingStart() override;

private:
    std::array<std::unique_ptr<SignalAnalysis::ProfileTable>, TONES> m_profiles;
    BlockTrailer m_trailer;
    double m_previousCode = -1.0;
    std::uint32_t m_blockCounter = 0;
    double m_rate = 0.0;
    std::array<double, TONES> m_phases{};
};
