#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Instrument;

// Plays the recorder's stored records one after another as the instrument's signal source: the
// records folder is listed once (the entries whose data file holds data, in name order), and each
// step installs the next record that opens in the instrument. A screen steps it during its
// multi-record measuring and may stop it.
class RecordFileList {
public:
    // Lists the records folder of the instrument's hooks.
    explicit RecordFileList(Instrument& instrument);
    // The names given (tests, or a caller that listed the folder itself), sorted.
    RecordFileList(Instrument& instrument, std::wstring folder, std::vector<std::wstring> names);

    // Installs the next listed record that opens and returns true. A record that no longer opens
    // is logged and skipped, so that the run never measures the live inputs in its place; false
    // at the end of the list, or once after Stop.
    bool Next();
    void Stop() { m_stopRequested = true; }
    const std::vector<std::wstring>& GetNames() const { return m_recordNames; }

private:
    Instrument& m_instrument;
    std::wstring m_folder;
    std::vector<std::wstring> m_recordNames;
    std::size_t m_nextIndex = 0;
    bool m_stopRequested = false;
};
