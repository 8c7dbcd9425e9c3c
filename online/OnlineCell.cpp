/*
 * Joins one measurement's snapshot, logs and regulator, and forwards commands to the regulator,
 * the database's listener or both. The constructor builds the parts in order of need: the
 * snapshot, then the logs, then the regulator, which is handed both. From then on a new reading
 * enters through OnNewData, which refreshes the snapshot before the regulator looks at it. Logs
 * and regulator are optional, so the methods test for them; a cell with neither still keeps its
 * snapshot current.
 */
#include "online/OnlineCell.hpp"

#include "buffers/DataBuffer.hpp"
#include "online/OnlineData.hpp"
#include "online/OnlineQueueCfg.hpp"
#include "online/OnlineRegulator.hpp"
#include "platform/Clock.hpp"
#include "platform/Format.hpp"
#include "platform/OpenFilesLimit.hpp"
#include "platform/SystemError.hpp"
#include "settings/DataNames.hpp"
#include "storage/FileSteps.hpp"
#include "utils/DurationMs.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <stdexcept>

namespace {

constexpr int CELL_LOG_FILES = 2;
constexpr int LEVEL_SUMMARY = 1;
constexpr int LEVEL_CELL_LOG = 2;
constexpr int LEVEL_SAVING_LINES = 4;

}  // namespace

std::wstring OnlineCell::CellLogName(const std::wstring& name, std::uint32_t id, std::uint32_t cellId)
{
    // Five digits are a minimum width, not a limit: id 42 with cell id 7 gives
    // "_id=00042_cellid=00007.log", and a six-digit id is written in full.
    return platform::FormatWide(L"%s_id=%05d_cellid=%05d.log", MakeSafeFileName(name), id, cellId);
}

std::wstring OnlineCell::SummaryLogName(const std::wstring& name, std::uint32_t id, std::uint32_t cellId)
{
    return platform::FormatWide(L"%s_id=%05d_cellid=%05d_summary.csv", MakeSafeFileName(name), id, cellId);
}

OnlineCell::OnlineCell(k6120::DataBuffer* buffer, IOnlineCellCmdListener* listener, const std::wstring& name,
                       OnlineQueue* queue)
{
    if (buffer == nullptr) {
        throw std::runtime_error("OnlineCell: null buf");
    }
    m_data = std::make_unique<OnlineData>(buffer);
    m_listener = listener;
    const k6120::MeasDefinition& definition = buffer->GetDefinition();
    const k6120::OnlineMeasFields& fields = buffer->GetOnlineFields();
    m_buttonMask = fields.buttonMask;

    // Regulator settings are looked up by cell id, or by measurement id when the cell id is 0.
    // OpenLogs has to use the same key, or level and line count would come from different entries.
    const std::uint32_t key = definition.cellId != 0 ? definition.cellId : definition.id;
    m_logLevel = GetOnlineQueueCfg().GetRegulatorCfg(key).log;
    // A script can raise the configured level but not lower it: configured 1 with script 4 gives
    // 4, configured 4 with script 1 stays 4.
    if (fields.fromScript && fields.scriptLogLevel > m_logLevel) {
        m_logLevel = fields.scriptLogLevel;
    }
    if (m_logLevel > 0) {
        OpenLogs(*buffer, name);
    }
    // Must follow OpenLogs, because the regulator takes the log pointers as they are now; a log
    // the level left unopened reaches it as null.
    if (queue != nullptr && fields.regulated != 0) {
        m_regulator = std::make_unique<OnlineRegulator>(*m_data, m_cellLog.get(), m_summaryLog.get(), *queue);
    }
    if (m_cellLog || m_summaryLog) {
        RaiseOpenFilesLimit();
    }
}

OnlineCell::~OnlineCell()
{
    m_summaryLog.reset();
    m_cellLog.reset();
    m_regulator.reset();
    m_data.reset();
}

void OnlineCell::OpenLogs(const k6120::DataBuffer& buffer, const std::wstring& name)
{
    const k6120::MeasDefinition& definition = buffer.GetDefinition();
    const std::wstring folder = GetMeasLogPath();
    k6120::CreateDirRecursive(folder);
    const int lines = GetOnlineQueueCfg().GetRegulatorCfg(definition.cellId != 0 ? definition.cellId : definition.id)
                          .logLines;
    if (m_logLevel >= LEVEL_CELL_LOG) {
        m_cellLog = std::make_unique<Logger>();
        m_cellLog->Open(JoinFolder(folder, CellLogName(name, definition.id, definition.cellId)), lines,
                        CELL_LOG_FILES);
        m_cellLog->SetLevel(m_logLevel);
        m_cellLog->WriteRaw("***************************************************");
        m_cellLog->WriteLine("");
        m_cellLog->WriteRaw(k6120::MakeMeasKeyString(definition.id, k6120::ITEM_KIND_MEASUREMENT,
                                                     buffer.GetLiveSettings(), 256));
    }
    // The levels add up: 1 opens the summary alone, 2 and above open both logs.
    if (m_logLevel >= LEVEL_SUMMARY) {
        m_summaryLog = std::make_unique<Logger>();
        m_summaryLog->Open(JoinFolder(folder, SummaryLogName(name, definition.id, definition.cellId)), lines,
                           CELL_LOG_FILES);
        m_summaryLog->OmitMilliseconds();
        m_summaryLog->SetLevel(m_logLevel);
    }
}

void OnlineCell::RaiseOpenFilesLimit()
{
    if (platform::GetOpenFilesLimit() >= OPEN_FILES_LIMIT) {
        return;
    }
    const int result = platform::RaiseOpenFilesLimit(OPEN_FILES_LIMIT);
    // _setmaxstdio returns the new limit on success and -1 on failure. A failure is only logged,
    // and the cell goes on with the old limit.
    if (result == OPEN_FILES_LIMIT) {
        appLog.WriteFormatted(0, L"_setmaxstdio OK");
    } else {
        appLog.WriteFormatted(0, L"_setmaxstdio ret = %d, %s", result, platform::ErrnoText(platform::LastErrno()));
    }
}

int OnlineCell::OnNewData()
{
    m_data->Update();
    if (m_cellLog && m_cellLog->GetLevel() >= LEVEL_SAVING_LINES) {
        k6120::BlockHeader header;
        {
            // The header is copied under the snapshot's lock so that the line is formatted and
            // written without holding it.
            std::lock_guard guard(m_data->Mutex());
            header = m_data->GetHeader();
        }
        m_cellLog->WriteFormatted(0, L"%s; status: 0x%08x; buflen: %d; saving",
                                  utils::FileTimeToText(platform::FileTime{header.timeStamp}), header.status,
                                  header.dataBytes);
    }
    if (m_regulator) {
        return m_regulator->OnNewReading();
    }
    return 0;
}

void OnlineCell::RequestOneReading()
{
    if (m_regulator) {
        m_regulator->RequestOneReading();
    }
}

void OnlineCell::OneReadingButton()
{
    // A mask of 0 turns the button off for this cell, for the listener as well; RequestOneReading
    // has no such test.
    if (m_buttonMask == 0) {
        return;
    }
    if (m_regulator) {
        m_regulator->RequestOneReading();
    }
    if (m_listener != nullptr) {
        m_listener->OnOneReadingButton();
    }
}

void OnlineCell::SetAllReadings(bool on, std::uint64_t until)
{
    if (m_regulator) {
        m_regulator->SetAllReadings(on, until);
    }
}

void OnlineCell::Button(std::uint32_t bits, std::uint64_t until)
{
    if (m_buttonMask == 0) {
        return;
    }
    // The mask filters the regulator only. With mask 0x2, bits 0x4 request no reading, yet the
    // listener below still gets 0x4 and the end time.
    if (m_regulator && (bits & m_buttonMask) != 0) {
        m_regulator->RequestOneReading();
    }
    if (m_listener != nullptr) {
        m_listener->OnAllReadingsButton(bits, until);
    }
}

bool OnlineCell::IsAllReadingsOn()
{
    return m_regulator ? m_regulator->IsAllReadingsOn() : false;
}

int OnlineCell::GetButton()
{
    return m_listener != nullptr ? static_cast<int>(m_listener->IsAllReadingsActive()) : 0;
}

Logger* OnlineCell::GetLog() const
{
    if (m_cellLog && m_cellLog->GetLevel() > 3) {
        return m_cellLog.get();
    }
    return nullptr;
}
