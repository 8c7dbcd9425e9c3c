#include "projects/AnalyzerData.hpp"

#include "instrument/InstrumentGlobals.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"

#include <platform/SystemError.hpp>
#include <platform/WideText.hpp>
#include <platform/WriteBlocker.hpp>

#include <algorithm>

namespace k6120 {

namespace {

utils::Hook<void(const std::wstring&, const std::wstring&)> g_showError;
utils::Hook<int(const std::wstring&, bool)> g_askQuestion;
utils::Hook<std::shared_ptr<void>(const std::wstring&, std::int32_t, std::int32_t)> g_showNotice;

// The "Closing..." notice, or none when no one shows notices.
std::shared_ptr<void> ShowClosingNotice()
{
    const auto show = g_showNotice.Get();
    return show ? show(L"Closing...", 0, 100) : nullptr;
}

std::int32_t IdOf(const MeasDefinition* r) { return r != nullptr ? static_cast<std::int32_t>(r->id) : -1; }

}  // namespace

utils::Hook<void(const std::wstring&, const std::wstring&)>& ShowProjectError() { return g_showError; }
utils::Hook<int(const std::wstring&, bool)>& AskProjectQuestion() { return g_askQuestion; }
utils::Hook<std::shared_ptr<void>(const std::wstring&, std::int32_t, std::int32_t)>& ShowProjectNotice()
{
    return g_showNotice;
}

AnalyzerData::~AnalyzerData() { ReleaseAll(); }

bool AnalyzerData::AppendResult(int code, std::vector<std::wstring>& errors) const
{
    if (code != FileErrorCode::NoError) {
        errors.push_back(FileErrorText(code));
        return false;
    }
    return true;
}

// ---- project ----

bool AnalyzerData::OpenActualProject(const std::wstring& folder, const std::wstring& name, int& code,
                                     std::vector<std::wstring>& errors)
{
    ReleaseAll();
    code = FileErrorCode::Unknown;
    if (folder.empty() || name.empty()) {
        return false;
    }
    m_treeActual = std::make_unique<ProjectAnalyser>();
    code = m_treeActual->Open(folder, name, false);
    AppendResult(code, errors);
    m_discChanged = false;
    if (m_treeActual->IsOpen() && m_treeActual->GetRoot() != nullptr) {
        m_nodeActual = m_treeActual->GetRoot();
        m_showSetName = m_treeActual->RootLevel() != ProjectAnalyser::LEVEL_POINT;
    } else {
        ReleaseAll();
    }
    if (m_treeActual != nullptr && m_treeActual->IsOpen()) {
        code = FileErrorCode::NoError;
        return true;
    }
    return false;
}

bool AnalyzerData::OpenInMemory(const MeasDefinition& record)
{
    ReleaseAll();
    if (record.content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT) {
        return false;
    }
    m_treeActual = std::make_unique<ProjectAnalyser>();
    m_treeActual->NewWithRoot(&record);
    m_nodeActual = m_treeActual->GetRoot();
    m_showSetName = m_treeActual->RootLevel() != ProjectAnalyser::LEVEL_POINT;
    return m_treeActual->IsOpen();
}

// Saves the tree and then the extras; a failure is shown to the user and the rest goes on.
bool AnalyzerData::SaveWithError(ProjectAnalyser& project, const wchar_t* scriptDetail, const wchar_t* extrasDetail)
{
    if (project.IsTreeChanged() || project.IsRecordsChanged()) {
        m_discChanged = true;
        const int code = project.Save();
        if (code != FileErrorCode::NoError) {
            appLog.WriteFormatted(0, L"AnalyzerData: %s (%s)", std::wstring(scriptDetail), FileErrorText(code));
            g_showError.Call(L"Error while saving project", FileErrorText(code));
            return false;
        }
    }
    if (project.ExtrasChanged()) {
        m_discChanged = true;
        const int code = project.SaveExtras();
        if (code != FileErrorCode::NoError) {
            appLog.WriteFormatted(0, L"AnalyzerData: %s (%s)", std::wstring(extrasDetail), FileErrorText(code));
            g_showError.Call(L"Error while saving project", FileErrorText(code));
            return false;
        }
    }
    return true;
}

bool AnalyzerData::SaveActual()
{
    ProjectAnalyser* project = m_treeActual.get();
    if (project == nullptr || !project->IsOpen() ||
        !(project->IsTreeChanged() || project->IsRecordsChanged() || project->ExtrasChanged())) {
        return true;
    }
    const auto show = g_showNotice.Get();
    std::shared_ptr<void> notice = show ? show(texts::Messages.Saving, 0, 100) : nullptr;
    return SaveWithError(*project, L"Error while saving analyzer project script",
                         L"Error while saving analyzer project extras");
}

void AnalyzerData::CloseActualProject()
{
    if (m_treeActual != nullptr && m_treeActual->IsOpen()) {
        std::shared_ptr<void> notice = ShowClosingNotice();
        StopContinuousSaving();
        CloseHistoryProject();
        if (m_setActual != nullptr) {
            m_discChanged = m_discChanged || m_setActual->IsSaved();
            m_setActual.reset();
        }
        SaveWithError(*m_treeActual, L"Error while saving analyzer project script",
                      L"Error while saving analyzer project extras");
        notice.reset();
    }
    ReleaseAll();
}

void AnalyzerData::ReleaseAll()
{
    m_nodeActual = nullptr;
    if (m_setActual != nullptr && m_setActual->IsSaved()) {
        m_discChanged = true;
    }
    m_setHistory.reset();
    m_setActual.reset();
    m_treeHistory.reset();
    m_treeTrend.reset();
    m_treeActual.reset();
    m_dataFolders.clear();
}

bool AnalyzerData::SetActualProjectName(const std::wstring& name)
{
    if (m_treeActual == nullptr) {
        return false;
    }
    // Only the name in memory changes; the folder is renamed by the caller.
    const std::wstring folder = m_treeActual->GetFolder();
    m_treeActual->SetBinding(folder, name);
    return true;
}

std::wstring AnalyzerData::GetActualProjectName() const
{
    return m_treeActual != nullptr ? m_treeActual->GetName() : std::wstring();
}

std::wstring AnalyzerData::GetActualProjectPath() const
{
    if (m_treeActual == nullptr || m_treeActual->GetName().empty()) {
        return {};
    }
    return m_treeActual->GetPath();
}

// ---- tree position ----

void AnalyzerData::StopSetAndHistory()
{
    StopContinuousSaving();
    CloseHistoryProject();
    CloseActualSet();
}

MeasDefinition* AnalyzerData::EnterChild(std::int32_t id)
{
    StopSetAndHistory();
    if (m_nodeActual != nullptr && m_nodeActual->content.itemKind != ProjectAnalyser::LEVEL_POINT) {
        MeasDefinition* child = m_treeActual->GetChild(IdOf(m_nodeActual), id);
        if (child != nullptr && child->content.itemKind != ProjectAnalyser::LEVEL_MEASUREMENT) {
            m_nodeActual = child;
        }
    }
    return m_nodeActual;
}

MeasDefinition* AnalyzerData::GoUp()
{
    StopSetAndHistory();
    if (m_nodeActual != nullptr &&
        static_cast<std::int32_t>(m_nodeActual->content.itemKind) != m_treeActual->RootLevel()) {
        MeasDefinition* parent = m_treeActual->GetParent(IdOf(m_nodeActual));
        if (parent != nullptr && parent->id == m_nodeActual->parentId &&
            parent->content.itemKind != ProjectAnalyser::LEVEL_MEASUREMENT) {
            m_nodeActual = parent;
        }
    }
    return m_nodeActual;
}

void AnalyzerData::ResetToRoot()
{
    StopSetAndHistory();
    if (m_treeActual == nullptr || !m_treeActual->IsOpen() || m_treeActual->GetRoot() == nullptr) {
        ReleaseAll();
        return;
    }
    m_nodeActual = m_treeActual->GetRoot();
    m_showSetName = m_treeActual->RootLevel() != ProjectAnalyser::LEVEL_POINT;
}

bool AnalyzerData::IsAtRootLevel() const
{
    return m_nodeActual != nullptr &&
           static_cast<std::int32_t>(m_nodeActual->content.itemKind) == m_treeActual->RootLevel();
}

// ---- queries ----

MeasDefinition* AnalyzerData::GetChild(std::int32_t id) const
{
    return m_nodeActual != nullptr ? m_treeActual->GetChild(IdOf(m_nodeActual), id) : nullptr;
}

std::vector<MeasDefinition*> AnalyzerData::GetChildren() const
{
    return m_nodeActual != nullptr ? m_treeActual->FindChildren(IdOf(m_nodeActual)) : std::vector<MeasDefinition*>{};
}

bool AnalyzerData::ChildNameExists(std::string_view name) const
{
    const auto children = GetChildren();
    return std::any_of(children.begin(), children.end(), [&](const MeasDefinition* r) { return r->Name() == name; });
}

std::string AnalyzerData::UniqueChildName(std::string_view base) const
{
    for (int n = 1;; ++n) {
        std::string candidate = std::string(base) + (n < 10 ? "0" : "") + std::to_string(n);
        if (!ChildNameExists(candidate)) {
            return candidate;
        }
    }
}

std::wstring AnalyzerData::GetNodePathText(const MeasDefinition* node) const
{
    if (m_treeActual == nullptr || !m_treeActual->IsOpen()) {
        return {};
    }
    std::wstring text;
    // Levels shrink by one per step, so at most four names are put in front.
    for (int guard = 0; node != nullptr && guard < 4 &&
                        static_cast<std::int32_t>(node->content.itemKind) != m_treeActual->RootLevel();
         ++guard) {
        const std::wstring name = platform::Utf8ToWide(std::string(node->Name()));
        text = text.empty() ? name : name + L"/" + text;
        node = m_treeActual->GetParent(IdOf(node));
    }
    const std::wstring project = m_treeActual->GetName();
    return text.empty() ? project : project + L"/" + text;
}

// ---- editing ----

MeasDefinition* AnalyzerData::InsertItem(std::int32_t positionNode, std::string_view name,
                                         const MeasSettings* settings, std::vector<std::wstring>& errors)
{
    if (m_treeActual == nullptr || m_nodeActual == nullptr) {
        return nullptr;
    }
    MeasDefinition* created = nullptr;
    if (!AppendResult(m_treeActual->InsertItem(IdOf(m_nodeActual), positionNode, name, 0, true, &created), errors)) {
        return nullptr;
    }
    if (created->content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT && settings != nullptr) {
        MeasDefinition copy(*created);
        copy.content.settings = *settings;
        copy.content.settings.valid = true;
        copy.content.settings.flags = 0;
        m_treeActual->UpdateRecord(copy, true);
    }
    return created;
}

MeasDefinition* AnalyzerData::DuplicateItem(std::int32_t source, std::string_view name, const MeasSettings* settings,
                                            std::vector<std::wstring>& errors)
{
    if (m_treeActual == nullptr || m_nodeActual == nullptr) {
        return nullptr;
    }
    MeasDefinition* created = nullptr;
    if (!AppendResult(m_treeActual->DuplicateItem(IdOf(m_nodeActual), source, name, 0, &created), errors)) {
        return nullptr;
    }
    if (created->content.itemKind == ProjectAnalyser::LEVEL_MEASUREMENT && settings != nullptr) {
        MeasDefinition copy(*created);
        copy.content.settings = *settings;
        m_treeActual->UpdateRecord(copy, true);
    }
    return created;
}

bool AnalyzerData::DeleteItem(std::int32_t id, std::vector<std::wstring>& errors)
{
    return m_treeActual != nullptr && m_nodeActual != nullptr &&
           AppendResult(m_treeActual->DeleteItem(IdOf(m_nodeActual), id), errors);
}

bool AnalyzerData::RenameItem(std::int32_t id, std::string_view name, std::vector<std::wstring>& errors)
{
    return m_treeActual != nullptr && m_nodeActual != nullptr &&
           AppendResult(m_treeActual->RenameItem(IdOf(m_nodeActual), id, name, 0, true), errors);
}

bool AnalyzerData::ClearChecksData(std::int32_t id, std::vector<std::wstring>& errors)
{
    return m_treeActual != nullptr && m_nodeActual != nullptr &&
           AppendResult(m_treeActual->ClearChecksAndData(IdOf(m_nodeActual), id, m_setActual == nullptr), errors);
}

bool AnalyzerData::ClearChecksItem(std::int32_t id, std::vector<std::wstring>& errors)
{
    return m_treeActual != nullptr && m_nodeActual != nullptr &&
           AppendResult(m_treeActual->ClearChecksItem(IdOf(m_nodeActual), id), errors);
}

bool AnalyzerData::ClearAllData(bool markSet)
{
    if (m_treeActual == nullptr) {
        return false;
    }
    if (m_treeActual->ClearAllData(m_setActual == nullptr, false) == FileErrorCode::NoError && markSet &&
        m_setActual != nullptr) {
        m_setActual->MarkAllUnsaved();
    }
    return true;
}

Json::Value AnalyzerData::GetExtraJson(const std::string& key) const
{
    return m_treeActual != nullptr && m_treeActual->IsOpen() ? m_treeActual->GetExtra(key) : Json::Value();
}

bool AnalyzerData::SetExtraJson(const std::string& key, const Json::Value& value)
{
    if (m_treeActual == nullptr || !m_treeActual->IsOpen()) {
        return false;
    }
    m_treeActual->SetExtra(key, value);
    const int code = m_treeActual->SaveExtras();
    if (code != FileErrorCode::NoError) {
        appLog.WriteFormatted(0, L"AnalyzerData: the extras were not saved (%s)", FileErrorText(code));
        return false;
    }
    return true;
}

bool AnalyzerData::StoreActualPoints(const ChannelGroupSettings& setup)
{
    UpdatePointChannels(setup);
    return UpdateSetInProject();
}

// ---- set ----

bool AnalyzerData::LoadSet(std::int32_t point, std::int32_t measurement, bool single)
{
    StopSetAndHistory();
    const MeasDefinition* record = m_treeActual != nullptr ? m_treeActual->GetRecord(point) : nullptr;
    if (record == nullptr || record->content.itemKind != ProjectAnalyser::LEVEL_POINT) {
        return false;
    }
    auto set = std::make_unique<MeasurementSet>();
    const bool loaded = single ? set->LoadOne(m_treeActual.get(), point, measurement)
                               : set->LoadAll(m_treeActual.get(), point, true);
    if (!loaded) {
        return false;
    }
    set->AttachReferences(m_treeActual.get());
    m_setActual = std::move(set);
    return true;
}

bool AnalyzerData::OpenPointSet(std::int32_t point) { return LoadSet(point, -1, false); }

bool AnalyzerData::OpenMeasurementSet(std::int32_t point, std::int32_t measurement)
{
    return LoadSet(point, measurement, true);
}

void AnalyzerData::CloseActualSet()
{
    StopContinuousSaving();
    CloseHistoryProject();
    if (m_setActual != nullptr) {
        m_discChanged = m_discChanged || m_setActual->IsSaved();
        m_setActual.reset();
    }
}

const MeasDefinition* AnalyzerData::GetActualSetPoint() const
{
    return m_setActual != nullptr ? m_setActual->GetPoint() : nullptr;
}

void AnalyzerData::CollectValidMeasurements(std::vector<DataBuffer*>& list) const
{
    if (m_setActual == nullptr) {
        return;
    }
    for (const auto& buffer : m_setActual->GetBuffers()) {
        if (buffer->GetLiveSettings().dataType != DATA_TYPE_UNDEF) {
            list.push_back(buffer.get());
        }
    }
}

bool AnalyzerData::HasVerdixMeasurement() const
{
    std::vector<DataBuffer*> list;
    CollectValidMeasurements(list);
    return std::any_of(list.begin(), list.end(),
                       [](const DataBuffer* b) { return b->GetLiveSettings().GetEffectiveKind() == DATA_TYPE_VERDIX; });
}

bool AnalyzerData::ConfirmUnsavedSet(bool withCancel)
{
    if (!globals.askSaveData || m_setActual == nullptr || !m_setActual->IsModified()) {
        return true;
    }
    int answer = withCancel ? ANSWER_CANCEL : ANSWER_NO;
    if (const auto ask = g_askQuestion.Get()) {
        answer = ask(L"Save data?", withCancel);
    } else {
        appLog.WriteFormatted(1, L"AnalyzerData::ConfirmUnsavedSet: no one to ask, answered %d", answer);
    }
    if (answer == ANSWER_YES) {
        if (SaveActualSet()) {
            return true;
        }
        // The readings stay in the set, unsaved: the operation stops so that they can be saved
        // again once the cause is mended.
        g_showError.Call(texts::Messages.Error, FileErrorText(FileErrorCode::Write) + L"\n" + SaveFailureText());
        return false;
    }
    if (answer == ANSWER_NO) {
        appLog.WriteFormatted(0, L"AnalyzerData: \"Save data?\" answered No: the readings of point %d are not saved",
                              static_cast<int>(m_setActual->GetPointId()));
        return true;
    }
    return false;
}

bool AnalyzerData::SaveActualSet(bool show)
{
    if (m_setActual == nullptr) {
        return false;
    }
    if (m_setActual->Save()) {
        // The reading is stored, but a damaged file it went into lost its damaged tail to a side
        // file: the user learns which file and where the bytes went.
        std::wstring problems = m_setActual->DescribeDataFileProblems();
        if (!problems.empty()) {
            std::replace(problems.begin(), problems.end(), L'\n', L' ');
            appLog.WriteFormatted(0, L"AnalyzerData: saving the readings of point %d: %s",
                                  static_cast<int>(m_setActual->GetPointId()), problems);
            if (show) {
                ShowSaveProblems();
            }
        }
        return true;
    }
    std::wstring text = SaveFailureText();
    std::replace(text.begin(), text.end(), L'\n', L' ');
    appLog.WriteFormatted(0, L"AnalyzerData: the readings of point %d were not saved: %s",
                          static_cast<int>(m_setActual->GetPointId()), text);
    return false;
}

std::wstring AnalyzerData::SaveFailureText() const
{
    if (m_setActual == nullptr || m_setActual->LastSaveFailure().path.empty()) {
        return std::wstring();
    }
    const MeasurementSet::SaveFailure& failure = m_setActual->LastSaveFailure();
    // The file system says what stands in the way; the project's own code when it sees nothing.
    const int blocker = platform::WriteBlocker(platform::WideToUtf8(failure.path), failure.folder);
    std::wstring reason;
    if (blocker != 0) {
        reason = platform::ErrnoText(blocker);
    } else {
        reason = FileErrorText(failure.fileError != 0 ? failure.fileError : FileErrorCode::Write);
    }
    // A damaged file found on the way is named with the failure: one box says all.
    const std::wstring damaged = m_setActual->DescribeDataFileProblems(true);
    return failure.path + L"\n" + reason + (damaged.empty() ? std::wstring() : L"\n" + damaged);
}

void AnalyzerData::ShowSaveProblems() const
{
    if (m_setActual == nullptr) {
        return;
    }
    const std::wstring text = m_setActual->DescribeDataFileProblems();
    if (!text.empty()) {
        g_showError.Call(FileErrorText(m_setActual->GetLastError()), text);
    }
}

// ---- extras ----

Json::Value AnalyzerData::GetAlarms() const
{
    return m_treeActual != nullptr ? m_treeActual->GetAlarms() : Json::Value();
}

Json::Value AnalyzerData::GetLimits(std::int32_t id) const
{
    const ProjectAnalyser* project = m_treeHistory != nullptr ? m_treeHistory.get() : m_treeActual.get();
    return project != nullptr ? project->GetLimits(id) : Json::Value();
}

void AnalyzerData::SetLimits(std::int32_t id, const Json::Value& limits, const Json::Value& alarms)
{
    ProjectAnalyser* project = m_treeHistory != nullptr ? m_treeHistory.get() : m_treeActual.get();
    if (project != nullptr) {
        project->SetLimits(id, limits, alarms);
    }
}

// ---- trend folders and history ----

void AnalyzerData::RefreshDataFolders()
{
    m_dataFolders.clear();
    const std::wstring path = GetActualProjectPath();
    if (path.empty()) {
        return;
    }
    std::vector<FindData> entries;
    ListDir(entries, path, L"*");
    for (const FindData& entry : entries) {
        if (entry.isDir && IsTrendFolderName(entry.name)) {
            m_dataFolders.push_back(entry.name);
        }
    }
    std::stable_sort(m_dataFolders.begin(), m_dataFolders.end());
}

bool AnalyzerData::HasDataFolders() const
{
    const std::wstring path = GetActualProjectPath();
    if (path.empty()) {
        return false;
    }
    std::vector<FindData> entries;
    ListDir(entries, path, L"*");
    return std::any_of(entries.begin(), entries.end(),
                       [](const FindData& e) { return e.isDir && IsTrendFolderName(e.name); });
}

std::wstring AnalyzerData::GetDataFolder(std::size_t index) const
{
    return index < m_dataFolders.size() ? m_dataFolders[index] : std::wstring();
}

std::wstring AnalyzerData::GetLastDataFolder() const
{
    return m_dataFolders.empty() ? std::wstring() : m_dataFolders.back();
}

bool AnalyzerData::DeleteDataFolder(const std::wstring& name, std::vector<std::wstring>& errors)
{
    if (m_treeActual == nullptr || !IsSafeEntryName(name) || IsHistoryFolder(name)) {
        return false;
    }
    if (!AppendResult(DeleteDir(JoinPath(GetActualProjectPath(), name), nullptr), errors)) {
        return false;
    }
    m_discChanged = true;
    return true;
}

bool AnalyzerData::OpenHistoryFolder(const std::wstring& name)
{
    CloseHistoryProject();
    const std::wstring path = GetActualProjectPath();
    if (m_treeActual == nullptr || m_setActual == nullptr || name.empty() || path.empty()) {
        return false;
    }
    m_treeHistory = std::make_unique<ProjectAnalyser>();
    bool ok = m_treeHistory->Open(path, name, false) == FileErrorCode::NoError;
    const MeasDefinition* root = ok ? m_treeHistory->GetRoot() : nullptr;
    ok = root != nullptr && root->content.itemKind == ProjectAnalyser::LEVEL_POINT;
    if (ok) {
        m_setHistory = std::make_unique<MeasurementSet>();
        ok = m_setHistory->LoadAll(m_treeHistory.get(), static_cast<std::int32_t>(root->id), false) &&
             m_setHistory->LoadData();
    }
    if (!ok) {
        CloseHistoryProject();
        return false;
    }
    ReportDataFileProblems(*m_setHistory);
    m_setHistory->AttachReferences(m_treeActual.get());
    m_setHistory->SyncFrom(*m_setActual);
    return true;
}

void AnalyzerData::CloseHistoryProject()
{
    if (m_setHistory == nullptr && m_treeHistory == nullptr) {
        return;  // nothing to close, so no notice either
    }
    if (m_setActual != nullptr && m_setHistory != nullptr) {
        m_setActual->SyncFrom(*m_setHistory);
    }
    std::shared_ptr<void> notice = ShowClosingNotice();
    if (m_treeHistory != nullptr && m_treeHistory->IsOpen()) {
        SaveWithError(*m_treeHistory, L"Error while saving history project script",
                      L"Error while saving history project extras");
    }
    m_setHistory.reset();
    m_treeHistory.reset();
}

bool AnalyzerData::LoadHistoryData()
{
    if (m_setHistory == nullptr || !m_setHistory->LoadData()) {
        return false;
    }
    ReportDataFileProblems(*m_setHistory);
    return true;
}

std::wstring AnalyzerData::GetHistoryName() const
{
    return m_treeHistory != nullptr ? m_treeHistory->GetName() : std::wstring();
}

bool AnalyzerData::IsHistoryFolder(const std::wstring& name) const
{
    return m_treeHistory != nullptr && m_treeHistory->GetName() == name;
}

// ---- speed ----

SpeedInfo& AnalyzerData::GetSpeedInfo()
{
    const MeasDefinition* point = GetActualSetPoint();
    const MeasDefinition* machine = m_treeActual != nullptr && m_nodeActual != nullptr
                                        ? m_treeActual->GetMachine(IdOf(m_nodeActual))
                                        : nullptr;
    m_speedInfo.Refresh(this, m_treeActual.get(), machine, point);
    return m_speedInfo;
}

}  // namespace k6120
