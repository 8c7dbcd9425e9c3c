#pragma once

#include "instrument/ConfigRecords.hpp"
#include "storage/DiscCopyJobs.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes records as WAV files (name.wav) into a destination folder, usually the disc's "wav"
// folder. The exported channels are the enabled AC channels whose factor is not 0 (or their sum
// with the mix setting), plus the trigger channel when asked (and not mixed). Amplitude: range
// type 0 with a level above 0 sets full scale level × 1000 mV; type 1 keeps the record's codes at
// full scale 13800; otherwise a first pass finds the largest value and scales it to 12000.
// Results: 0 done, cancelled or declined; 22 a block's status fails; 23 too large or no space;
// 24 write failed; 25 read failed; 26 the file cannot be opened.
class RecordConverter : public k6120::LongProcess {
public:
    using ReplaceQuestion = std::function<bool(const std::wstring& path)>;

    // Encoding 0: 24 bit, 1: 16 bit.
    RecordConverter(std::wstring sourceFolder, std::wstring destinationFolder, std::vector<std::wstring> names,
                    const Tools::WavExportSettings& settings, int encoding, k6120::ILongProcessListener* listener);
    int Run() override;
    // Asked when name.wav exists: true replaces it. Unset: replaced.
    void SetReplaceQuestion(ReplaceQuestion question) { m_replace = std::move(question); }

private:
    int ConvertOne(const std::wstring& name);

    std::wstring m_source;
    std::wstring m_destination;
    std::vector<std::wstring> m_names;
    Tools::WavExportSettings m_settings;
    int m_encoding;
    ReplaceQuestion m_replace;
};
