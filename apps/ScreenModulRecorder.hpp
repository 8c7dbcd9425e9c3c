#pragma once

#include "instrument/ConfigRecords.hpp"
#include "projects/ProjectRecorder.hpp"
#include "projects/RecordReader.hpp"
#include "shell/ScreenModul.hpp"
#include "utils/Hook.hpp"
#include "widgets/Ftion.hpp"

#include <memory>
#include <string>
#include <vector>

namespace widgets {
class LayerWndRecPreviewAll;
}
namespace k6120 {
class CGraphRecActual;
}

// The recorder app (app 5): the list of the records in the recorder folder, an open record with
// the preview of its whole length, Save Selection As of the previewed selection, the record
// settings, and the project menu of the list (New, Copy, Rename, Delete, Clear Data, Notices, the
// exports to the instrument disc as record folders, WAV and CSV files, the WAV export settings,
// Change speed). A record of the old single-file form is converted on the user's Yes.
class ScreenModulRecorder : public ScreenModul {
public:
    // The control id of the record list.
    static constexpr int RECORD_LIST = 2;
    // Project menu command ids.
    enum Command : int {
        CMD_NEW = 1, CMD_COPY = 5, CMD_RENAME = 6, CMD_DELETE = 7, CMD_CLEAR = 8, CMD_NOTICES = 10,
        CMD_EXPORT = 11, CMD_EXPORT_WAV = 16, CMD_WAV_SETTINGS = 19, CMD_EXPORT_CSV = 20, CMD_CHANGE_SPEED = 52
    };

    ScreenModulRecorder();
    ~ScreenModulRecorder() override;

    std::wstring ClassName() const override { return L"ScreenModulRecorder"; }
    void CreateContent() override;
    void Leave(int reason) override;
    std::wstring GetTitle() override;
    bool IsBusy() override { return GetEngine() != nullptr; }
    bool CanSelectSignalSource() override { return false; }
    void SetupKeys() override;
    void SetupSoftKeys() override;
    bool OnAfterKey() override { return true; }
    void FillMenu1(widgets::MyListBox& menu) override;
    void OnMenu1Chosen(int menuId, int rowId, const std::wstring& rowText) override;
    bool OnBack() override;
    bool OnEnterKey() override;
    bool OnEscapeKey() override;
    bool OnTabKey() override;
    bool OnF2Key() override;
    bool OnF3Key() override;
    // Old style Right on the list: the properties of the selected record, opened on its own.
    bool OnBaseListProperties() override;
    bool OnArrowKey(int code) override;
    void OnTimer(gui::UINT id) override;
    // Global settings changed: the live graph redrawn, the preview built again.
    void OnGlobalsChanged() override;
    void OnBaseListChosen(int code, int listId, int rowId, const std::wstring& rowText) override;

    // ---- views and commands ----
    void ShowRecordList();
    bool OpenRecord(const std::wstring& name);
    void CloseRecord();
    void CloseRecordViews();
    bool OpenPreview();
    void ClosePreview();
    // Deletes the live graph and the buffer of the last recording.
    void DeleteGraph();
    bool EditRecordSettings();
    bool SaveSelectionAs();
    // Records from the instrument into the open record (its data is replaced, its settings kept).
    bool StartRecording();
    void OnMeasurementEnd() override;
    // While recording: the recorded time (and length) and the wait for the trigger into the
    // header, and the live graph redrawn, when the buffer holds new data. True when shown.
    bool ShowRecordingState();
    // The header: item 0 the open record (with its start time and duration when previewed).
    void UpdateTitle();
    void RunCommand(int id);

    bool IsRecordOpen() const { return m_record.IsOpen(); }
    k6120::ProjectRecorder& Record() { return m_record; }
    widgets::LayerWndRecPreviewAll* Preview() const { return m_preview.get(); }
    k6120::RecordReader& Reader() { return m_reader; }
    k6120::CGraphRecActual* Graph() const { return m_graph.get(); }
    // The last recording state text shown in the header (empty outside a recording).
    const std::wstring& RecordingState() const { return m_stateText; }
    const std::wstring& Folder() const { return m_folder; }
    // The list's rows (its labels) and the selected one.
    std::vector<std::wstring> ListedNames() const;
    void SelectRecordRow(const std::wstring& name);
    void SelectRowIndex(int index);

private:
    bool OnMenuAppSettings();
    void NewRecord();
    void CopyRecord();
    void RenameRecord();
    void DeleteRecords();
    void ClearRecords();
    void EditRecordNotices();
    void ExportRecordsToDisc();
    void ExportRecordsToWav();
    void ExportRecordsToCsv();
    void EditWavExportSettings();
    void ChangeRecordSpeed();
    void ShowProperties(k6120::ProjectRecorder& record);
    // New style, with a preview: the selection page, or the zoom page (key page 1).
    void SetPreviewKeys(bool measuring);
    std::vector<std::wstring> ChosenRecords(int& firstIndex) const;
    std::wstring SelectedRecord() const;
    bool AnyRecordHasData() const;
    bool ListHasRows() const;
    bool ListHasMarks() const;
    // Asks for a name until `apply` answers 0 or the user cancels; the error of a refused name
    // is shown in between. True when a name was applied.
    bool AskName(std::wstring proposal, const std::function<int(const std::wstring&)>& apply);

    std::wstring m_folder;
    // The record the instrument played when the app was entered (empty: none).
    std::wstring m_sourceRecordName;
    k6120::ProjectRecorder m_record;
    k6120::RecordReader m_reader;
    std::unique_ptr<widgets::LayerWndRecPreviewAll> m_preview;
    // The record measurement's buffer (it hands the open record to the record processor) and
    // the live graph over it: from the start of a recording until a preview replaces them.
    std::unique_ptr<k6120::DataBuffer> m_buffer;
    std::unique_ptr<k6120::CGraphRecActual> m_graph;
    std::wstring m_stateText;
    // The start already told the record processor's failures: the end adds no second box.
    bool m_failuresTold = false;
    widgets::FtionBool<ScreenModulRecorder> m_appSettingsHandler;
};

// The recording settings checked against the instrument's channels, as the record settings
// dialog checks them; each finding is one line. True when they can be recorded.
bool CheckRecordSettings(const k6120::RecordSettings& settings, const k6120::RecordTrigger& trigger,
                           std::vector<std::wstring>& findings);
// The recording state of the header: "recorded (length)", or "recorded" without a length, and
// " Waiting for trigger" while the record waits for its start.
std::wstring RecordingStateText(std::int64_t recorded, std::int64_t length, bool waiting);

// Registers the recorder screen for its app number.
[[nodiscard]] std::vector<utils::HookRegistration> RegisterRecorderApp();

// The WAV export settings dialog (edits the settings; true when saved). Unset, WavExportDlg asks.
utils::Hook<bool(Tools::WavExportSettings& settings)>& RecorderWavExportDialog();
// The properties of a record (channels, sensors, times). Unset, RecPropertiesDlg shows them.
utils::Hook<void(k6120::ProjectRecorder& record)>& RecorderPropertiesDialog();
// The record settings dialog over (recording settings, start settings): true on OK. Unset, the
// record parameters dialog asks.
utils::Hook<bool(k6120::RecordSettings& settings, k6120::RecordTrigger& trigger)>& RecorderSettingsDialog();
// The name (or number) entry of the recorder: (heading, text, numeric) → the typed text, or
// nothing when the user cancelled. Unset, the text entry dialog asks.
utils::Hook<std::optional<std::wstring>(const std::wstring& heading, const std::wstring& text, bool numeric)>&
RecorderTextEntry();
