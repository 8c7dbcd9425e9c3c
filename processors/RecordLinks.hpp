#pragma once

#include "settings/RecordSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace k6120 {
class DataBufferRecord;
}

// What the record processor asks of the recorder project and of the record writer, both of
// which live in the application layer above the processors: the projects layer's ProjectRecorder
// implements IRecorderProject, the file jobs' RecordProcessor implements IRecordWriter, and the
// application registers the makers at start (RegisterRecordWriter). With nothing registered a
// record measurement cannot start and says so.

// One recording's project folder.
class IRecorderProject {
public:
    virtual ~IRecorderProject() = default;
    // 0 when the record folder `name` in `folder` could be opened.
    virtual int Open(const std::wstring& folder, const std::wstring& name) = 0;
    // The measurement's recording trigger and recording settings into the record's header.
    virtual bool SetTrigger(const k6120::RecordTrigger* trigger) = 0;
    virtual bool SetSpeed(const k6120::RecordSettings* settings) = 0;
    // The record's folder name, for the messages about it (empty when not known).
    virtual std::wstring GetRecordName() const { return {}; }
};

// What the writer records: the module's rate and block length, the rate and group count of the
// recorded samples (the module's, or lower when the measurement limits the rate), the sensors of
// the module's channels, the measurement's channel selection and the recording trigger (start,
// pre-trigger history and length), and the live record buffer the graphs follow.
struct RecordWriterSetup {
    double sampleRate = 0.0;       // Hz of the module
    double recordRate = 0.0;       // Hz of the recorded samples; 0: the module's
    std::uint32_t groupsPerBlock = 1024;  // 8-sample groups per recorded block
    k6120::RecordSettings settings;
    k6120::RecordTrigger trigger;
    std::array<k6120::SensorSettings, 4> sensors;
    std::array<k6120::DcSensorSettings, 4> dcChannels;
    // AC channels the module delivers (on in its header); a selected channel that is off is not
    // recorded.
    std::array<std::uint8_t, 4> moduleAcOn{1, 1, 1, 1};
    k6120::DataBufferRecord* live = nullptr;
    // Status byte of the module's signal path for the record's tail (0: none).
    std::uint8_t pathStatus = 0;
};

// One block of the module as the writer takes it. Samples are in the units of their sensors.
struct RecordBlockView {
    std::uint64_t time = 0;  // local FILETIME of the first sample
    std::int32_t bias = 0;   // minutes
    std::size_t count = 0;   // samples per channel
    // One list per AC channel of the module; empty for a channel that is not recorded (the
    // trigger channel of an amplitude start is always given).
    std::array<std::span<const double>, 4> channels;
    std::span<const std::uint8_t> marks;  // one per sample, 1 = trigger mark; may be empty
    std::array<double, 4> dcValues{};
    double speed = 0.0;  // Hz
    // Faults of the module's channels in this block: sensor supply (ICP) and overload of the AC
    // channels, overload of the DC inputs (1 = fault).
    std::array<std::uint8_t, 4> icpFault{};
    std::array<std::uint8_t, 4> overload{};
    std::array<std::uint8_t, 4> dcOverload{};
    // The 16-byte device status of the module's block ("KM7", counter, ..., XOR), or empty.
    std::span<const std::uint8_t> status;
};

// The record writer of one recording.
class IRecordWriter {
public:
    virtual ~IRecordWriter() = default;
    // Prepares a reading; false when the pre-trigger history cannot be allocated (or nothing can
    // be recorded). A second set-up continues the record it began (a restarted module).
    virtual bool Setup(const RecordWriterSetup& setup) = 0;
    // The project the blocks go to; false when the writer cannot write into it.
    virtual bool SetProject(IRecorderProject* project) = 0;
    // Takes one module block: the live buffer, the trigger, the pre-trigger history and, once
    // started, the record. False when the record could not be written (the writer is then done
    // and keeps the code of the failure).
    virtual bool Process(const RecordBlockView& block) = 0;
    // The record length was reached, or writing failed.
    virtual bool IsDone() const = 0;
    // Writes the record's tail (its channel warnings) when a record was begun.
    virtual void WriteTail() = 0;
    // Lets go of the project, the history and the blocks.
    virtual void Free() = 0;
    // 100-ns units of signal recorded so far (the pre-trigger history included).
    virtual std::int64_t GetRecordedTime() const = 0;
    // True while the writer waits for the start of its record (a trigger that has not come).
    virtual bool IsWaitingForStart() const { return false; }
    // 0, or the file error code of the failure that finished the writer.
    virtual int GetLastError() const = 0;
};

struct RecordHooks {
    // 0 when created, 9 when it exists already, other file error codes on failure.
    utils::Hook<int(const std::wstring& folder, const std::wstring& name)> CreateRecorderProject;
    utils::Hook<std::unique_ptr<IRecorderProject>()> NewRecorderProject;
    utils::Hook<std::unique_ptr<IRecordWriter>()> NewRecordWriter;
};

RecordHooks& GetRecordHooks();
