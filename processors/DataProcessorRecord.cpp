#include "processors/DataProcessorRecord.hpp"

#include "analysis/ChannelRouter.hpp"
#include "buffers/BufferKinds.hpp"
#include "instrument/Instrument.hpp"
#include "platform/Clock.hpp"
#include "platform/Format.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "sources/RecordInfo.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSystem.hpp"
#include "storage/FileTimes.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"

#include <mutex>

using k6120::DataBuffer;
namespace FileErrorCode = k6120::FileErrorCode;

namespace {

// 1 ms in 100-ns units: two recordings begun in the same millisecond get the next one's name.
constexpr std::int64_t NAME_STEP = 10'000;
// Names tried before the folder is given up as unusable (a folder full of recordings of the
// same second would otherwise be walked without end).
constexpr int MAX_NAME_TRIES = 100'000;

struct RecordGlobals {
    std::mutex lock;
    std::wstring folder;
    std::wstring name;
    std::wstring nodePath;
};

RecordGlobals& Globals()
{
    static RecordGlobals globals;
    return globals;
}

const k6120::RecordSettings DEFAULT_SETTINGS{};
const k6120::RecordTrigger DEFAULT_TRIGGER{};

}  // namespace

RecordHooks& GetRecordHooks()
{
    static RecordHooks hooks;
    return hooks;
}

void DataProcessorRecord::SetRecordFolder(const std::wstring& folder)
{
    std::lock_guard guard(Globals().lock);
    Globals().folder = folder;
}

std::wstring DataProcessorRecord::GetRecordFolder()
{
    std::lock_guard guard(Globals().lock);
    return Globals().folder;
}

void DataProcessorRecord::SetRecordName(const std::wstring& name)
{
    std::lock_guard guard(Globals().lock);
    Globals().name = name;
}

std::wstring DataProcessorRecord::GetRecordName()
{
    std::lock_guard guard(Globals().lock);
    return Globals().name;
}

void DataProcessorRecord::SetRecordNodePath(const std::wstring& path)
{
    std::lock_guard guard(Globals().lock);
    Globals().nodePath = path;
}

std::wstring DataProcessorRecord::GetRecordNodePath()
{
    std::lock_guard guard(Globals().lock);
    return Globals().nodePath;
}

std::wstring DataProcessorRecord::RecordNameOfNode(const std::wstring& path, std::uint64_t time)
{
    if (path.empty()) {
        return RecordNameOfTime(time);
    }
    // One folder name, short enough to leave room for the time behind it.
    return utils::MakeSafeFileName(path) + L"_" + RecordNameOfTime(time);
}

std::wstring DataProcessorRecord::RecordNameOfTime(std::uint64_t time)
{
    const platform::SystemTime st = platform::FileTimeToSystemTime(platform::FileTime{time});
    return platform::FormatWide(L"%04d_%02d_%02d_%02d_%02d_%02d_%03d", int(st.wYear), int(st.wMonth), int(st.wDay),
                                int(st.wHour), int(st.wMinute), int(st.wSecond), int(st.wMilliseconds));
}

DataProcessorRecord::DataProcessorRecord() = default;

DataProcessorRecord::~DataProcessorRecord()
{
    // The record ends with its tail even when the engine never freed the work arrays.
    FreeWorkArrays();
}

const k6120::RecordSettings& DataProcessorRecord::Settings() const
{
    return m_buffer != nullptr ? m_buffer->GetLiveSettings().block.record.signalSource : DEFAULT_SETTINGS;
}

const k6120::RecordTrigger& DataProcessorRecord::Trigger() const
{
    return m_buffer != nullptr ? m_buffer->GetLiveSettings().block.record.recordSettings : DEFAULT_TRIGGER;
}

bool DataProcessorRecord::UsesAcChannel(std::uint32_t channel) const
{
    if (channel >= 4) {
        return false;
    }
    const k6120::RecordTrigger& trigger = Trigger();
    return Settings().acEnabled[channel] != 0 ||
           (trigger.startOfRec == k6120::RECORDER_TRIGGER_AMPLITUDE && trigger.trigChannel == channel);
}

bool DataProcessorRecord::UsesDcChannel(std::uint32_t channel) const
{
    return channel < 4 && Settings().dcEnabled[channel] != 0;
}

bool DataProcessorRecord::UsesBufferRecord() const { return m_record != nullptr && m_record->recorder != nullptr; }

bool DataProcessorRecord::Attach(DataBuffer& buffer, int& status, ErrorList& errors, ErrorList&)
{
    m_record = dynamic_cast<k6120::DataBufferRecord*>(&buffer);
    if (m_record == nullptr) {
        AddError(errors, L"not a record buffer", L"DataProcessorRecord", __LINE__);
        status = 1;
        return false;
    }
    return true;
}

void DataProcessorRecord::Fail(const std::wstring& text, int code)
{
    appLog.WriteFormatted(0, L"DataProcessorRecord: point %u: %s (%d)", m_buffer != nullptr ? m_buffer->GetPointId() : 0U,
                          text, code);
    LogControlText(text);
    // The screen's own record is named in what the user is told (the processor's own records
    // are named in the texts themselves).
    m_errors.push_back(UsesBufferRecord() && !m_recordingName.empty() ? m_recordingName + L": " + text : text);
    m_lastError = code;
    // Nothing more is tried in this run, and nothing counts as recorded.
    m_readingComplete = 1;
}

bool DataProcessorRecord::Prepare(ChannelRouter& router)
{
    m_inputs.fill(nullptr);
    m_count = 0;
    if (m_buffer == nullptr) {
        return false;
    }
    if (m_started == 0) {
        m_errors.clear();
        m_lastError = 0;
        m_finished = 0;
        m_readingComplete = 0;
        m_recordPath.clear();
        m_recordingName = UsesBufferRecord() ? m_record->recorder->GetRecordName() : std::wstring();
    }
    if (m_started == 0 && !UsesBufferRecord()) {
        const std::wstring folder = GetRecordFolder();
        if (folder.empty()) {
            Fail(L"rec dir not specified", FileErrorCode::FileNotSpecified);
            return false;
        }
        if (!k6120::PathExists(folder)) {
            Fail(platform::FormatWide(L"%s not exists", folder), FileErrorCode::InvalidPath);
            return false;
        }
        const std::wstring records = k6120::JoinPath(folder, L"records");
        m_recordPath = k6120::JoinPath(records, platform::FormatWide(L"Records_%05d", m_buffer->GetDefinition().id));
        k6120::FsError error;
        if (!k6120::create_dir_inoexist(&error, records) || !k6120::create_dir_inoexist(&error, m_recordPath)) {
            Fail(platform::FormatWide(L"%s not created", m_recordPath), FileErrorCode::DirNotCreated);
            return false;
        }
    }

    // A module that starts again (a device reconnected) goes on with the recording it began: the
    // writer is set up once more and marks the restart in the record.
    const bool restart = m_started != 0 && IsRecording();
    if (!restart) {
        if (m_writer) {
            m_writer->WriteTail();
            m_writer->Free();
        }
        const auto makeWriter = GetRecordHooks().NewRecordWriter.Get();
        m_writer = makeWriter ? makeWriter() : nullptr;
        if (!m_writer) {
            Fail(L"no record writer", FileErrorCode::Unknown);
            return false;
        }
    }
    CreateInputs(router);
    RecordWriterSetup setup;
    setup.sampleRate = router.GetSampleRate();
    setup.recordRate = setup.sampleRate;
    for (ChannelInput* input : m_inputs) {
        if (input != nullptr && input->GetRate() > 0.0) {
            setup.recordRate = input->GetRate();
            break;
        }
    }
    setup.groupsPerBlock = static_cast<std::uint32_t>(router.GetGroupCount(setup.recordRate, RECORD_GROUPS_PER_BLOCK));
    setup.settings = Settings();
    setup.trigger = Trigger();
    if (m_moduleSlot != nullptr) {
        setup.sensors = m_moduleSlot->channels.acSensors;
        setup.dcChannels = m_moduleSlot->channels.dcSensors;
    }
    for (std::uint32_t channel = 0; channel < 4; ++channel) {
        setup.moduleAcOn[channel] = m_inputs[channel] != nullptr ? 1 : 0;
    }
    setup.live = m_record;
    m_recordRate = setup.recordRate;
    if (!m_writer->Setup(setup)) {
        if (!restart) {
            m_writer.reset();
        }
        Fail(L"record writer not started", FileErrorCode::Unknown);
        return false;
    }
    return true;
}

void DataProcessorRecord::CreateInputs(ChannelRouter& router)
{
    // The module's own samples, at the measurement's rate limit when it is below the module's.
    m_inputs.fill(nullptr);
    const std::int32_t limit = Settings().sampleRate;
    for (std::uint32_t channel = 0; channel < 4; ++channel) {
        if (UsesAcChannel(channel)) {
            ChannelInputRecord request;
            request.channel = static_cast<std::int32_t>(channel);
            if (limit > 0 && static_cast<double>(limit) < router.GetSampleRate()) {
                request.sampleRate = static_cast<double>(limit);
            }
            m_inputs[channel] = router.CreateInput(request);
        }
    }
}

void DataProcessorRecord::ProcessSample()
{
    if (IsComplete() || !m_writer) {
        return;
    }
    if (m_count == 0 && m_timing != nullptr) {
        m_timing->GetTiming(m_blockTime, m_blockBias);
    }
    bool any = false;
    std::uint8_t mark = 0;
    for (std::size_t channel = 0; channel < 4; ++channel) {
        ChannelInput* input = m_inputs[channel];
        if (input == nullptr || !input->HasSample()) {
            continue;
        }
        std::vector<double>& samples = m_samples[channel];
        if (samples.size() <= m_count) {
            samples.resize(m_count + 1);
        }
        samples[m_count] = input->GetSample();
        mark = static_cast<std::uint8_t>(mark | input->GetMark());
        any = true;
    }
    if (!any) {
        return;
    }
    if (m_marks.size() <= m_count) {
        m_marks.resize(m_count + 1);
    }
    m_marks[m_count] = mark;
    ++m_count;
}

void DataProcessorRecord::AfterBlock()
{
    const std::size_t count = m_count;
    m_count = 0;
    if (IsComplete()) {
        return;
    }
    if (m_router != nullptr && m_blockTime == 0) {
        m_blockTime = m_router->GetBlockTime();
    }
    if (m_started == 0) {
        m_started = 1;
        if (!OpenRecorder(m_blockTime)) {
            return;
        }
    }
    if (!IsRecording()) {
        return;
    }
    RecordBlockView view;
    view.time = m_blockTime;
    view.bias = m_blockBias;
    view.count = count;
    for (std::size_t channel = 0; channel < 4; ++channel) {
        if (m_inputs[channel] != nullptr) {
            view.channels[channel] = std::span<const double>(m_samples[channel].data(), count);
        }
    }
    view.marks = std::span<const std::uint8_t>(m_marks.data(), count);
    if (m_timing != nullptr) {
        const ProcessorChannelStatus& status = m_timing->GetChannelStatus();
        for (std::uint32_t i = 0; i < 4; ++i) {
            view.dcValues[i] = UsesDcChannel(i) ? m_timing->GetDcValue(i) : 0.0;
            view.icpFault[i] = status.faultA[i] ? 1 : 0;
            view.overload[i] = status.faultB[i] ? 1 : 0;
            view.dcOverload[i] = status.dcFault[i] ? 1 : 0;
        }
    }
    view.speed = m_router != nullptr ? m_router->GetSpeed() : 0.0;
    m_lastSpeed = view.speed;
    if (m_timing != nullptr) {
        if (const std::uint8_t* status = m_timing->GetDeviceStatus(); status != nullptr) {
            view.status = std::span<const std::uint8_t>(status, 16);
        }
    }
    m_blockTime = 0;
    const bool written = m_writer->Process(view);
    PublishRecordedTime();
    if (!written) {
        const int code = m_writer->GetLastError();
        appLog.WriteFormatted(0, L"DataProcessorRecord::AfterBlock: %s: the record could not be written (%d)",
                              k6120::JoinPath(m_recordPath, m_recordingName), code);
        m_errors.push_back(platform::FormatWide(L"%s not written", m_recordingName));
        m_lastError = code != 0 ? code : FileErrorCode::Write;
    }
    if (m_writer->IsDone()) {
        m_finished = written ? 1 : 0;
        FreeWorkArrays();
        m_readingComplete = 1;
    }
}

void DataProcessorRecord::PublishRecordedTime()
{
    const std::int64_t recorded = m_writer ? m_writer->GetRecordedTime() : 0;
    const bool waiting = m_writer && m_writer->IsWaitingForStart();
    if (m_record != nullptr) {
        std::lock_guard guard(m_record->Mutex());
        m_record->Record().recordedTime = recorded;
        m_record->Record().flag = waiting ? 1 : 0;
        m_record->Live().recordedTime = recorded;
        m_record->Live().waitingForTrigger = waiting;
        m_record->Live().highSpeed = m_recordRate > 0.0 && m_lastSpeed > m_recordRate / 2.0;
    }
    m_header.averages = recorded > 0 ? 1 : 0;
}

bool DataProcessorRecord::OpenRecorder(std::uint64_t blockTime)
{
    RecordHooks& hooks = GetRecordHooks();
    m_project = nullptr;
    m_ownProject.reset();
    m_recordingName.clear();
    if (UsesBufferRecord()) {
        m_recordingName = m_record->recorder->GetRecordName();
        // The buffer's open record is written in place: it takes this run's settings and the
        // writer begins it anew at the start of the record.
        IRecorderProject* project = m_record->recorder;
        project->SetTrigger(&Trigger());
        project->SetSpeed(&Settings());
        if (!m_writer || !m_writer->SetProject(project)) {
            Fail(L"open record not taken", FileErrorCode::Unknown);
            FreeWorkArrays();
            PublishRecordedTime();
            return false;
        }
        m_project = project;
        return true;
    }
    auto create = hooks.CreateRecorderProject.Get();
    auto makeProject = hooks.NewRecorderProject.Get();
    if (!create || !makeProject || !m_writer) {
        Fail(platform::FormatWide(L"%s: no recorder", m_recordPath), FileErrorCode::Unknown);
        FreeWorkArrays();
        return false;
    }
    std::unique_ptr<IRecorderProject> project = makeProject();
    std::wstring name = GetRecordName();
    int code = FileErrorCode::Unknown;
    if (!name.empty()) {
        code = create(m_recordPath, name);
    } else {
        // Every start at the same node gets its own record: the time part keeps them apart.
        const std::wstring nodePath = GetRecordNodePath();
        platform::FileTime time{blockTime};
        for (int tries = 0; tries < MAX_NAME_TRIES; ++tries) {
            name = RecordNameOfNode(nodePath, time.ticks);
            code = create(m_recordPath, name);
            if (code != FileErrorCode::ItemExists) {
                break;
            }
            time = k6120::FileTimeAdd(time, NAME_STEP);
        }
    }
    if (code == FileErrorCode::NoError && project) {
        code = project->Open(m_recordPath, name);
    } else if (code == FileErrorCode::NoError) {
        code = FileErrorCode::Unknown;
    }
    if (code == FileErrorCode::NoError) {
        project->SetTrigger(&Trigger());
        project->SetSpeed(&Settings());
        if (!m_writer->SetProject(project.get())) {
            code = FileErrorCode::Unknown;
        }
    }
    if (code != FileErrorCode::NoError) {
        // Reported, and the run records nothing: no block is handed to a writer without a project.
        Fail(platform::FormatWide(L"%s not created", k6120::JoinPath(m_recordPath, name)), code);
        FreeWorkArrays();
        PublishRecordedTime();
        return false;
    }
    m_recordingName = name;
    m_ownProject = std::move(project);
    m_project = m_ownProject.get();
    return true;
}

void DataProcessorRecord::FreeWorkArrays()
{
    if (m_writer) {
        m_writer->WriteTail();
        m_writer->Free();
        m_writer.reset();
    }
}

bool DataProcessorRecord::IsResultReady() const
{
    return IsComplete() && m_finished != 0 && m_project != nullptr && m_lastError == 0;
}
