#pragma once

#include "processors/OnlineLinks.hpp"

#include <cstdint>
#include <memory>
#include <string>

class OnlineData;
class OnlineQueue;
class OnlineRegulator;

namespace k6120 {
class DataBuffer;
}

// One measurement taking part in online monitoring: the snapshot of its latest reading, its
// regulator (with a current queue and a regulated measurement), its cell log and summary log in
// "_meas" of the log folder, and the pass-through of the database's commands. Members are set in
// the constructor and stay; the cell takes no lock of its own (the snapshot and the logs have
// theirs, the command flags are single values).
class OnlineCell : public IOnlineCell {
public:
    // Throws std::runtime_error ("OnlineCell: null buf") and the snapshot's errors. `name` goes
    // into the log file names, made a plain file name first. `queue`: the current queue, or null.
    OnlineCell(k6120::DataBuffer* buffer, IOnlineCellCmdListener* listener, const std::wstring& name,
               OnlineQueue* queue = nullptr);
    ~OnlineCell() override;
    OnlineCell(const OnlineCell&) = delete;
    OnlineCell& operator=(const OnlineCell&) = delete;

    // Refreshes the snapshot, writes the "saving" line at log level 4 and runs the regulator.
    int OnNewData() override;
    Logger* GetLogger() override { return GetLog(); }

    void RequestOneReading();
    void OneReadingButton();
    void SetAllReadings(bool on, std::uint64_t until);
    void Button(std::uint32_t bits, std::uint64_t until);
    bool IsAllReadingsOn();
    int GetButton();
    // The cell log when it exists and its level is above 3, else null.
    Logger* GetLog() const;
    OnlineData& GetData() const { return *m_data; }

    OnlineRegulator* GetRegulator() const { return m_regulator.get(); }
    Logger* GetCellLog() const { return m_cellLog.get(); }
    Logger* GetSummaryLog() const { return m_summaryLog.get(); }
    int GetLogLevel() const { return m_logLevel; }

    // The log file names of a cell: "%s_id=%05d_cellid=%05d.log" and "..._summary.csv".
    static std::wstring CellLogName(const std::wstring& name, std::uint32_t id, std::uint32_t cellId);
    static std::wstring SummaryLogName(const std::wstring& name, std::uint32_t id, std::uint32_t cellId);
    static constexpr int OPEN_FILES_LIMIT = 8192;

private:
    void OpenLogs(const k6120::DataBuffer& buffer, const std::wstring& name);
    static void RaiseOpenFilesLimit();

    std::unique_ptr<OnlineData> m_data;
    IOnlineCellCmdListener* m_listener = nullptr;
    std::uint32_t m_buttonMask = 0;
    int m_logLevel = 0;
    std::unique_ptr<OnlineRegulator> m_regulator;
    std::unique_ptr<Logger> m_cellLog;
    std::unique_ptr<Logger> m_summaryLog;
};
