#pragma once

#include "settings/RecordSettings.hpp"
#include "settings/SensorSettings.hpp"
#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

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
};

// What the writer records: the module's rate and the sensors of its channels, the recording
// settings (channel selection) and the recording trigger (start and length).
struct RecordWriterSetup {
    double sampleRate = 0.0;
    k6120::RecordSettings settings;
    k6120::RecordTrigger trigger;
    std::array<k6120::SensorSettings, 4> sensors;
    std::array<k6120::DcSensorSettings, 4> dcChannels;
};

// One block of the module as the writer takes it. Samples are in the units of their sensors.
struct RecordBlockView {
    std::uint64_t time = 0;  // local FILETIME of the first sample
    std::int32_t bias = 0;   // minutes
    std::size_t count = 0;   // samples per channel
    // One list per AC channel of the module; empty for a channel that is not recorded (the
    // trigger channel of an amplitude start is always given).
    std::array<std::span<const double>, 4> channels;
    std::span<const std::uint8_t> marks;  // one per sample, 1 = tacho or trigger mark; may be empty
    std::array<double, 4> dcValues{};
    double speed = 0.0;  // Hz
    // Faults of the module's channels in this block: sensor supply (ICP) and overload of the AC
    // channels, overload of the DC inputs (1 = fault).
    std::array<std::uint8_t, 4> icpFault{};
    std::array<std::uint8_t, 4> overload{};
    std::array<std::uint8_t, 4> dcOverload{};
};

// The record writer of one recording.
class IRecordWriter {
public:
    virtual ~IRecordWriter() = default;
    virtual bool Start(const RecordWriterSetup& setup) = 0;
    // The project the blocks go to; false when the writer cannot write into it.
    virtual bool SetRecorder(IRecorderProject* project) = 0;
    // Appends the block once the start condition was met; false when the record could not be
    // written (the writer is then finished and keeps the code of the failure).
    virtual bool Write(const RecordBlockView& block) = 0;
    // Ends the record (its tail) when one was begun; Release then lets go of the project.
    virtual void Stop() = 0;
    virtual void Release() = 0;
    // The record duration was reached, or writing failed.
    virtual bool IsFinished() const = 0;
    // 100-ns units of samples recorded so far.
    virtual std::int64_t GetRecordedTime() const = 0;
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
