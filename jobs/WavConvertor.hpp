#pragma once

#include "storage/Processor.hpp"
#include "storage/WavHeader.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace k6120 {
class DataBuffer;
}

// Exports the current waveform of a time or orbit buffer to a WAV file of two channels: the
// samples at the chosen full scale, and the tacho marks (largest code where marked). An orbit
// gives two files, the target name with "_A" and "_B" before its extension. The buffer and the
// path are borrowed and must not change while the job runs.
class WavConvertor : public Processor {
public:
    WavConvertor() = default;
    ~WavConvertor() override;

    // The buffer holds a current time or orbit waveform.
    static bool CanConvert(const k6120::DataBuffer* buffer);
    // The larger of |minimum| and |maximum| of the waveform; 0 for null.
    static double GetFullScaleProposal(const k6120::DataBuffer* buffer);
    // Encoding 0: 24 bit, 1: 16 bit; another one throws std::invalid_argument. A full scale ≤ 0
    // is taken as 1.
    bool SetSource(k6120::DataBuffer* buffer, const std::wstring* path, double fullScale, int encoding);

    void Run() override;

    // `path` with the suffix before its last "." (not a leading one), else at its end.
    static std::wstring InsertSuffix(const std::wstring& path, const std::wstring& suffix);
    // The whole file: header and frames of (sample, mark bit 0).
    static std::vector<std::uint8_t> BuildFile(const WavSampleCoder& coder, const std::vector<double>& samples,
                                               const std::vector<std::uint8_t>& marks, std::uint32_t sampleRate,
                                               const std::wstring& unitText);

private:
    bool WriteFile(const std::wstring& path, const std::vector<double>& samples, const std::vector<std::uint8_t>& marks);

    k6120::DataBuffer* m_buffer = nullptr;
    const std::wstring* m_path = nullptr;
    WavSampleCoder m_coder;
    // Taken from the buffer under its lock when the run starts.
    std::uint32_t m_sampleRate = 0;
    std::wstring m_unitText;
};
