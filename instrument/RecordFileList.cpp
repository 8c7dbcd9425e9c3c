/*
 * Steps the instrument through the records of one folder. The names are settled and sorted in the
 * constructor, and Next walks them by index, handing each to Instrument::OpenRecord until one
 * opens. Records added to the folder later are not seen.
 */
#include "instrument/RecordFileList.hpp"

#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

std::vector<std::wstring> ListRecords(const Instrument& instrument, const std::wstring& folder)
{
    std::vector<std::wstring> names;
    const InstrumentHooks& hooks = instrument.GetHooks();
    // Without the RecordHasData hook no entry can be checked, so the list stays empty and Next
    // returns false.
    if (folder.empty() || !hooks.RecordHasData) {
        return names;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(platform::WideToUtf8(folder)), ec)) {
        const std::wstring name = platform::Utf8ToWide(entry.path().filename().string());
        if (hooks.RecordHasData(folder, name)) {
            names.push_back(name);
        }
    }
    return names;
}

std::wstring RecordsFolderOf(const Instrument& instrument)
{
    const InstrumentHooks& hooks = instrument.GetHooks();
    return hooks.GetRecordsFolder ? hooks.GetRecordsFolder() : std::wstring();
}

}  // namespace

RecordFileList::RecordFileList(Instrument& instrument)
    : RecordFileList(instrument, RecordsFolderOf(instrument), ListRecords(instrument, RecordsFolderOf(instrument)))
{
}

RecordFileList::RecordFileList(Instrument& instrument, std::wstring folder, std::vector<std::wstring> names)
    : m_instrument(instrument), m_folder(std::move(folder)), m_recordNames(std::move(names))
{
    std::sort(m_recordNames.begin(), m_recordNames.end());
}

bool RecordFileList::Next()
{
    // The request is used up by this one call; a further call goes on with the next name and does
    // not restart the list.
    if (m_stopRequested) {
        m_stopRequested = false;
        return false;
    }
    while (m_nextIndex < m_recordNames.size()) {
        // The index moves on before the open, so a record that fails is not tried again.
        const std::wstring& name = m_recordNames[m_nextIndex++];
        if (m_instrument.OpenRecord(m_folder, name, true)) {
            return true;
        }
        appLog.WriteFormatted(0, L"RecordFileList::Next: record %s does not open, skipped", name);
    }
    return false;
}
