#pragma once

#include "analysis/LevelCrossingDetector.hpp"
#include "sources/Generator.hpp"
#include "sources/SyntheticSource.hpp"

#include <array>
#include <string>

// The generator source: every AC channel, DC input and the tacho input has its own generator
// tree, read from a generator file (a JSON object with the optional members "AC1".."AC4",
// "DC1".."DC4" and "TACHO") when the transfer starts. AC and tacho trees run at the sample
// rate, DC trees give one value per block.
class SignalSourceGenerator final : public SyntheticSource {
public:
    SignalSourceGenerator() = default;
    ~SignalSourceGenerator() override;

    std::wstring GetKindText() const override { return L"GENERATOR"; }
    bool Connect() override;
    bool Setup() override;
    // Reads the slot's generator file; status error 10 when there is none or it cannot be read.
    bool StartTransfer(int skipCount) override;

    // Replaces every tree by the file's (an absent member leaves the channel without one).
    // Raises utils::UtilsError "SignalSourceGenerator: Error while loading generator file <path>"
    // around the cause; a user abort passes unchanged. The trees stay as they were on error.
    void LoadGeneratorFile(const std::wstring& path);

    // The path of a generator file: the data root's Generator folder, or the one shipped beside
    // the program when the file is not in the data root.
    static std::wstring FindGeneratorFile(const std::wstring& name);

protected:
    bool ReadBlock(std::uint8_t* block, std::uint32_t length) override;
    bool OnReadingStart() override;

private:
    std::array<k6120::GeneratorPtr, 4> m_ac;
    std::array<k6120::GeneratorPtr, 4> m_dc;
    k6120::GeneratorPtr m_tacho;
    LevelCrossingDetector m_tachoDetector;
    BlockTrailer m_trailer;
    std::uint32_t m_blockCounter = 0;
};
