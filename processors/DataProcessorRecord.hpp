#pragma once

#include "processors/DataProcessor.hpp"
#include "processors/RecordLinks.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ChannelInput;
namespace k6120 {
class DataBufferRecord;
}

// Records the raw signals of its module into a recorder project while the engine runs. It
// computes no result: at the first block it creates the record folder (named after the next
// record name, else after the block's time) and hands every block to the record writer until
// the writer has recorded the record's length. The engine module does not wait for it while
// other measurements run; a module that only records ends once its recordings are complete.
class DataProcessorRecord : public DataProcessor {
public:
    DataProcessorRecord();
    ~DataProcessorRecord() override;

    // The folder in which recordings are created and the name of the next one (empty: named
    // after its start time). Set by the analyser before measuring.
    static void SetRecordFolder(const std::wstring& folder);
    static std::wstring GetRecordFolder();
    static void SetRecordName(const std::wstring& name);
    static std::wstring GetRecordName();
    // The tree path of the measured node ("project/machine/point"), set by the analyser at each
    // start: without a record name, a recording is named after it and its start time.
    static void SetRecordNodePath(const std::wstring& path);
    static std::wstring GetRecordNodePath();
    // The record name made of a node path and a start time: the path as one folder name (its
    // separators and the characters a FAT disc refuses become "_"), "_", RecordNameOfTime;
    // the time name alone for an empty path.
    static std::wstring RecordNameOfNode(const std::wstring& path, std::uint64_t time);
    // "%04d_%02d_%02d_%02d_%02d_%02d_%03d" of a FILETIME taken as it is (no zone conversion).
    static std::wstring RecordNameOfTime(std::uint64_t time);

    bool UsesAcChannel(std::uint32_t channel) const override;
    bool UsesDcChannel(std::uint32_t channel) const override;
    void ProcessSample() override;
    void AfterBlock() override;
    void FreeWorkArrays() override;
    bool IsResultReady() const override;
    bool IsIdle() const override { return false; }
    bool IsBackground() const override { return true; }
    bool Attach(k6120::DataBuffer& buffer, int& status, ErrorList& errors, ErrorList& warnings) override;
    bool Prepare(ChannelRouter& router) override;
    void RestartAveraging() override {}

    // Creates the recorder project of this run and hands it to the writer; false (with the
    // reason logged and kept) when it cannot be created or opened.
    bool OpenRecorder(std::uint64_t blockTime);

    // The folder of this measurement's recordings and the folder name of the recording (the
    // buffer's open record's name when it is written in place).
    const std::wstring& GetRecordPath() const { return m_recordPath; }
    const std::wstring& GetRecordingName() const { return m_recordingName; }
    bool IsStarted() const { return m_started != 0; }
    bool IsRecording() const { return m_project != nullptr && m_writer != nullptr; }
    // True when the buffer brought its own open record (the recording screen's): it is written
    // in place, and no record folder or record of the processor's own is made.
    bool UsesBufferRecord() const;
    // What went wrong at the start or while recording (texts as in the engine's error list) and
    // the file error code of the last failure (0: none).
    const ErrorList& GetErrors() const { return m_errors; }
    int GetLastError() const { return m_lastError; }

private:
    void Fail(const std::wstring& text, int code);
    void CreateInputs(ChannelRouter& router);
    void PublishRecordedTime();
    const k6120::RecordSettings& Settings() const;
    const k6120::RecordTrigger& Trigger() const;

    k6120::DataBufferRecord* m_record = nullptr;
    std::wstring m_recordPath;
    std::wstring m_recordingName;
    std::uint8_t m_started = 0;
    std::uint8_t m_finished = 0;  // the writer recorded the whole length
    // The project written to: the one made by the processor (owned), or the buffer's own.
    std::unique_ptr<IRecorderProject> m_ownProject;
    IRecorderProject* m_project = nullptr;
    std::unique_ptr<IRecordWriter> m_writer;
    // The inputs of the AC channels (null where a channel is not read) and this block's samples.
    std::array<ChannelInput*, 4> m_inputs{};
    std::array<std::vector<double>, 4> m_samples;
    std::vector<std::uint8_t> m_marks;
    std::size_t m_count = 0;
    std::uint64_t m_blockTime = 0;
    // The record's sampling rate and the speed of the last block (Hz): a tacho mark per turn
    // needs two samples per turn, so a speed above half the rate cannot be followed.
    double m_recordRate = 0.0;
    double m_lastSpeed = 0.0;
    std::int32_t m_blockBias = 0;
    ErrorList m_errors;
    int m_lastError = 0;
};
