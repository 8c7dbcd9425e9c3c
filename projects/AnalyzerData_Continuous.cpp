#include "buffers/IntervalClock.hpp"
#include "buffers/MeasuringFlags.hpp"
#include "buffers/RunupChecker.hpp"
#include "projects/AnalyzerData.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"

#include <platform/Format.hpp>

// Continuous saving: every block of the actual set goes into the measurements' data files,
// either in the project's own "data" folder or in trend folders (small projects of one point
// named by the time of the block that started them) that the run-up checker cuts.
namespace k6120 {

namespace {

std::wstring g_currentTrendFolder;
std::wstring g_failure;

// Logs a failure, raises the run-up checker's error flag and the stop-measuring request, which
// every engine module polls: measuring must not go on as if its blocks were stored. The first
// failure of a run is kept for the user: what could not be done ("Folder not created") and where.
void Fail(const std::wstring& text, int code = FileErrorCode::Unknown, const std::wstring& path = {})
{
    appLog.WriteFormatted(0, L"%s", text);
    runupChecker.SetError();
    SetStopMeasuringRequest(true);
    if (g_failure.empty()) {
        g_failure = path.empty() ? FileErrorText(code) : path + L": " + FileErrorText(code);
    }
}

// True when the folder holds no file with data (a data file is opened before its first block).
bool HoldsNoData(const std::wstring& folder)
{
    std::vector<FindData> entries;
    if (ListDir(entries, folder, L"*") != FileErrorCode::NoError) {
        return true;
    }
    for (const FindData& entry : entries) {
        if (entry.isDir || entry.size > 0) {
            return false;
        }
    }
    return true;
}

std::wstring Stamp(const platform::SystemTime& t)
{
    return platform::FormatWide(L"%04d_%02d_%02d_%02d_%02d_%02d_%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                t.wSecond, t.wMilliseconds);
}

}  // namespace

std::wstring& CurrentTrendFolderName() { return g_currentTrendFolder; }

const std::wstring& ContinuousSavingFailure() { return g_failure; }

void ClearContinuousSavingFailure()
{
    g_failure.clear();
    runupChecker.ClearError();
    SetStopMeasuringRequest(false);
    GetIntervalClock().SetWriteFailed(false);
}

std::wstring AnalyzerData::MakeTrendFolderName(platform::FileTime splitTime, bool twoTimeStamps,
                                               const platform::SystemTime& now)
{
    const std::wstring split = Stamp(platform::FileTimeToSystemTime(splitTime));
    return twoTimeStamps ? Stamp(now) + L"_" + split : split;
}

std::vector<DataBuffer*> AnalyzerData::TakingPartBuffers() const
{
    std::vector<DataBuffer*> list;
    if (m_setActual == nullptr) {
        return list;
    }
    for (const auto& buffer : m_setActual->GetBuffers()) {
        const auto kind = buffer->GetLiveSettings().dataType;
        if (kind != DATA_TYPE_UNDEF && kind != DATA_TYPE_RECORD) {
            list.push_back(buffer.get());
        }
    }
    return list;
}

bool AnalyzerData::IsContinuousSavingApp(int appNumber, bool pointContinuous) const
{
    if (appNumber == 3) {
        return true;
    }
    return appNumber == 2 && m_setActual != nullptr && pointContinuous;
}

bool AnalyzerData::IsMultiRecordPoint(const MeasDefinition& point)
{
    // The route trigger mode of the point's channel group: 1 measures continuously.
    return point.content.channels.routeTrigMode == 1;
}

bool AnalyzerData::IsMultiRecordPoint() const
{
    const MeasDefinition* point = GetActualSetPoint();
    return point != nullptr && IsMultiRecordPoint(*point);
}

void AnalyzerData::StartContinuousSaving(bool newFolder)
{
    m_trendNewFolder = newFolder;
    PrepareContinuousSavingCut(newFolder);
    OpenContinuousFiles();
    FinishContinuousSavingCut();
}

void AnalyzerData::StopContinuousSaving()
{
    CloseContinuousFiles();
    FinishContinuousSavingCut();
}

void AnalyzerData::PrepareContinuousSavingCut(bool newFolder)
{
    m_trendNext.reset();
    m_nextNewFolder = newFolder;
    m_nextPrepared = false;
    if (m_treeActual == nullptr) {
        return Fail(L"ERR START CONT SAVING: m_treeActual == NULL");
    }
    if (m_setActual == nullptr) {
        return Fail(L"ERR START CONT SAVING: m_setActual == NULL");
    }
    if (!runupChecker.IsEnabled()) {
        return Fail(L"ERR START CONT SAVING: runup checker not used");
    }
    if (!newFolder) {
        m_nextPrepared = true;
        return;
    }
    const std::wstring projectPath = m_treeActual->GetPath();
    auto next = std::make_unique<TrendCut>();
    next->name = MakeTrendFolderName(runupChecker.GetSplitTime(), runupChecker.HasTwoTimeStamps(), platform::GetLocalTime());
    const std::wstring trendPath = JoinPath(projectPath, next->name);
    m_discChanged = true;
    if (CreateDirRecursive(trendPath) != FileErrorCode::NoError) {
        return Fail(platform::FormatWide(L"ERR START CONT SAVING: datadir not created (%s)", trendPath),
                    FileErrorCode::DirNotCreated, trendPath);
    }
    next->dataPath = JoinPath(trendPath, L"data");
    if (CreateDirRecursive(next->dataPath) != FileErrorCode::NoError) {
        return Fail(platform::FormatWide(L"ERR START CONT SAVING: datadir not created (%s)", next->dataPath),
                    FileErrorCode::DirNotCreated, next->dataPath);
    }
    // The folder's project is on disc before any data file opens in it: a folder with data
    // always has a project that lists it, whenever the program stops.
    next->project = std::make_unique<ProjectAnalyser>();
    const MeasDefinition* point = m_setActual->GetPoint();
    next->project->AddRecord(point, 0);
    for (DataBuffer* buffer : TakingPartBuffers()) {
        std::lock_guard lock(buffer->Mutex());
        next->project->AddRecord(&buffer->GetDefinition(), static_cast<std::int32_t>(point->id));
    }
    next->saved = next->project->SaveTo(projectPath, next->name) == FileErrorCode::NoError;
    if (!next->saved) {
        Fail(L"ERR START CONT SAVING: trend not saved", FileErrorCode::Write, trendPath);
    }
    m_trendNext = std::move(next);
    m_nextPrepared = true;
}

void AnalyzerData::CutContinuousSaving()
{
    CloseContinuousFiles();
    m_trendNewFolder = m_nextNewFolder;
    OpenContinuousFiles();
}

void AnalyzerData::FinishContinuousSavingCut()
{
    if (m_treeTrendDone != nullptr) {
        const std::wstring trendPath = m_treeTrendDone->GetPath();
        if (HoldsNoData(JoinPath(trendPath, L"data"))) {
            DeleteDir(trendPath, nullptr);
        } else if (m_treeTrendDone->Save() != FileErrorCode::NoError) {
            Fail(L"ERR STOP CONT SAVING: trend not saved", FileErrorCode::Write, trendPath);
        }
        m_treeTrendDone.reset();
    }
    if (m_trendResave && m_treeTrend != nullptr && m_treeTrend->Save() != FileErrorCode::NoError) {
        Fail(L"ERR START CONT SAVING: trend not saved", FileErrorCode::Write, m_treeTrend->GetPath());
    }
    m_trendResave = false;
    if (m_actualSavePending && m_treeActual != nullptr) {
        const int code = m_treeActual->Save();
        if (code != FileErrorCode::NoError) {
            Fail(platform::FormatWide(L"AnalyzerData::StartContinuousSaving: Error while saving project script (%s)",
                                      FileErrorText(code)),
                 code, JoinPath(m_treeActual->GetPath(), L"script"));
        }
    }
    m_actualSavePending = false;
}

void AnalyzerData::OpenContinuousFiles()
{
    if (!m_nextPrepared) {
        return;
    }
    m_nextPrepared = false;
    if (m_nextNewFolder) {
        std::unique_ptr<TrendCut> next = std::move(m_trendNext);
        if (next == nullptr) {
            return;
        }
        g_currentTrendFolder = next->name;
        const MeasDefinition* point = m_setActual->GetPoint();
        std::vector<DataBuffer*> opened;
        const std::vector<DataBuffer*> buffers = TakingPartBuffers();
        for (DataBuffer* buffer : buffers) {
            if (buffer->BeginDataFile(next->dataPath)) {
                opened.push_back(buffer);
            } else {
                Fail(platform::FormatWide(L"ERR START CONT SAVING: datafile not opened (%s)", next->dataPath),
                     FileErrorCode::FileDescriptor, next->dataPath);
            }
        }
        if (opened.size() != buffers.size()) {
            // A measurement whose file did not open is left out of the folder's project.
            next->project->ClearRecords();
            next->project->AddRecord(point, 0);
            for (DataBuffer* buffer : opened) {
                next->project->AddRecord(&buffer->GetDefinition(), static_cast<std::int32_t>(point->id));
            }
            m_trendResave = true;
        }
        // A project that could not be written is tried again once the modules measure on.
        m_trendResave = m_trendResave || !next->saved;
        m_treeTrend = std::move(next->project);
        return;
    }
    const std::wstring dataPath = JoinPath(m_treeActual->GetPath(), L"data");
    if (!EnsureDir(dataPath)) {
        return Fail(platform::FormatWide(L"ERR START CONT SAVING: datadir not created (%s)", dataPath),
                    FileErrorCode::DirNotCreated, dataPath);
    }
    for (DataBuffer* buffer : TakingPartBuffers()) {
        if (!buffer->BeginDataFile(dataPath)) {
            Fail(platform::FormatWide(L"ERR START CONT SAVING: datafile not opened (%s)", dataPath),
                 FileErrorCode::FileDescriptor, dataPath);
        }
    }
    if (m_treeActual->IsTreeChanged()) {
        m_discChanged = true;
        m_actualSavePending = true;
    }
}

void AnalyzerData::CloseContinuousFiles()
{
    if (m_setActual == nullptr) {
        return;
    }
    for (const auto& buffer : m_setActual->GetBuffers()) {
        buffer->CloseDataFile();
    }
    if (m_trendNewFolder) {
        if (m_treeTrend == nullptr) {
            return;
        }
        // The records are taken from the buffers now, so that they carry the latest results; the
        // project is saved once the measuring goes on.
        const MeasDefinition* point = m_setActual->GetPoint();
        m_treeTrend->ClearRecords();
        m_treeTrend->AddRecord(point, 0);
        m_discChanged = true;
        for (const auto& buffer : m_setActual->GetBuffers()) {
            if (buffer->GetLiveSettings().dataType != DATA_TYPE_UNDEF && point != nullptr) {
                m_treeTrend->AddRecord(&buffer->GetDefinition(), static_cast<std::int32_t>(point->id));
            }
        }
        m_treeTrendDone = std::move(m_treeTrend);
        m_trendResave = false;
        return;
    }
    if (m_treeActual != nullptr) {
        const std::wstring data = JoinPath(m_treeActual->GetPath(), L"data");
        if (IsDir(data) && IsDirEmpty(data)) {
            DeleteDirIfEmpty(data);
        }
    }
}

}  // namespace k6120
