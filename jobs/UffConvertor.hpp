#pragma once

#include "jobs/UffWriter.hpp"
#include "storage/Processor.hpp"

#include <cstdint>
#include <string>

// Writes one measurement as universal-file-format files (dataset 58): the current reading into
// one file, or every stored reading into its own file of a folder named after the block times.
// A frequency response gives two files per reading, the response and its coherence ("_coh").
// The source buffer and the path are the starter's and must outlive the run.
namespace k6120 {

class DataBuffer;

class UffConvertor : public Processor {
public:
    UffConvertor() = default;
    ~UffConvertor() override;

    // Whether the buffer holds a reading (current or stored) of a kind the format takes.
    static bool CanConvert(const DataBuffer* buffer);
    // The source and the target: a file path for the current reading, a folder for all stored.
    bool SetSource(DataBuffer* buffer, const std::wstring* path);
    void SetAllStored(bool on) { m_allStored = on; }
    unsigned GetOutputs() const { return m_outputs; }
    // The wait before the running flag falls (ms).
    void SetEndPause(std::uint32_t ms) { m_endPause = ms; }

    void Run() override;

    // The path of output `output` of a current-reading export to `path`.
    static std::wstring CoherencePath(const std::wstring& path);

private:
    void RunCurrent();
    void RunAllStored();
    // Writes output `output` of the buffer's current block to `path`; false after a reported error.
    bool WriteOutput(const DataBuffer& buffer, unsigned output, const std::wstring& path);
    void Report(const std::wstring& heading);

    bool m_allStored = false;
    DataBuffer* m_buffer = nullptr;
    const std::wstring* m_path = nullptr;
    unsigned m_outputs = 1;
    std::uint32_t m_endPause = 500;
    UffWriter m_writer;
};

}  // namespace k6120
