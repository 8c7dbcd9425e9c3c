#include "apps/ScreenModulRecorder.hpp"

#include "buffers/DataBuffer.hpp"
#include "engine/AcqCore.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "processors/RecordLinks.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/FileErrorCode.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "widgets/CMsgDlg.hpp"

namespace {

constexpr std::uint32_t ENGINE_END_WAIT_MS = 20'000;

int RunBox(const std::wstring& heading, const std::wstring& message, int buttons)
{
    if (const auto box = ShellMessageBoxHook().Get()) {
        return box(heading, message, buttons);
    }
    if (buttons == BOX_YES_NO) {
        return static_cast<int>(widgets::AskYesNo(heading, message));
    }
    widgets::ShowMessageBox(heading, message);
    return BOX_OK;
}

std::wstring Lines(const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines) {
        text += (text.empty() ? L"" : L"\n") + line;
    }
    return text;
}

}  // namespace

bool ScreenModulRecorder::StartRecording()
{
    if (IsBusy() || !m_record.IsOpen()) {
        return false;
    }
    if (CheckBatteryLow(true) || CheckInstrumentIdle() == 0) {
        return false;
    }
    appLog.WriteFormatted(0, L"Starting meas");
    if (m_record.HasData() &&
        RunBox(texts::Messages.RecordContainsDataRewrite, L"", BOX_YES_NO) != BOX_ANSWER_YES) {
        return false;
    }
    ClosePreview();
    const k6120::RecordHeader header = m_record.GetHeader();
    m_recordingName = m_record.GetName();

    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_RECORD;
    settings.baseDataType = k6120::DATA_TYPE_RECORD;
    settings.LoadKindDefaults();
    settings.block.record.signalSource = header.settings;
    settings.block.record.recordSettings = header.trigger;
    m_buffer = k6120::DataBuffer::CreateByType(settings.dataType, 3, settings);
    m_buffer->GetLiveSettings() = settings;

    // The recording goes into the open record: its data is cleared and its header kept, the
    // processor opens it under its name and writes the blocks into it.
    DataProcessorRecord::SetRecordFolder(m_folder);
    DataProcessorRecord::SetRecordName(m_recordingName);
    const std::wstring folder = m_folder;
    const std::wstring name = m_recordingName;
    m_intoOpenRecord = GetRecordHooks().CreateRecorderProject.Register(
        [folder, name](const std::wstring& f, const std::wstring& n) {
            if (f == folder && n == name) {
                return k6120::ClearRecorderProject(f, n);
            }
            return k6120::CreateRecorderProject(f, n);
        });
    m_record.Close();

    AcqCore::ErrorList errors;
    AcqCore::ErrorList extra;
    auto engine = std::make_unique<AcqCore>();
    bool started = engine->Init(errors, L"", nullptr);
    PrepareModuleModes();
    int code = 0;
    started = started && engine->AddMeas(m_buffer.get(), nullptr, code, errors, extra) &&
              engine->EndInitialisation(errors, false);
    if (started) {
        ConfirmInstrumentMode(false);
        started = engine->Start(errors);
    }
    SetEngine(std::move(engine));
    if (!started) {
        RunBox(texts::Messages.Error, Lines(errors), BOX_OK);
        OnMeasurementEnd();
        return false;
    }
    UpdateHeader();
    UpdateKeyBar();
    return true;
}

void ScreenModulRecorder::OnMeasurementEnd()
{
    RunEndScope scope(*this);
    if (!scope.IsFirst()) {
        return;
    }
    if (AcqCore* engine = GetEngine()) {
        engine->StopModules(false, false);
        engine->WaitEnded(ENGINE_END_WAIT_MS);
    }
    DeleteEngine();
    m_buffer.reset();
    m_intoOpenRecord = {};
    DataProcessorRecord::SetRecordName(L"");
    if (!m_recordingName.empty()) {
        // The recorded record, opened again with what the run wrote.
        if (m_record.Open(m_folder, m_recordingName) != k6120::FileErrorCode::NoError) {
            RunBox(texts::Messages.CannotOpen, m_recordingName, BOX_OK);
        }
        m_recordingName.clear();
    }
    OpenPreview();
    UpdateHeader();
    UpdateKeyBar();
    appLog.WriteFormatted(0, L"Meas stopped");
}
