#pragma once

#include "projects/ProjectRecorder.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file work of the recorder app, apart from its windows: the record list, the copy of a
// selection of blocks into a new record, the checks of typed names and speeds.
namespace recorder {

// The longest record name, in bytes of UTF-8 (a FAT folder name).
inline constexpr std::size_t RECORD_NAME_BYTES = 255;
// The copy of blocks moves at least this many bytes per read and write.
inline constexpr std::uint64_t COPY_CHUNK_BYTES = 64 * 1024;

// One row of the record list.
struct RecordRow {
    std::wstring name;
    std::uint64_t time = 0;  // last write (local FILETIME) of "data", else of "header"
    bool notices = false;
};

// The entries of the recorder folder (record folders and old single-file records), sorted by
// name without regard to case; unfinished folders ("error.km7" in them) and ".err" files are
// deleted and left out.
std::vector<RecordRow> ListRecords(const std::wstring& folder);
// The notice mark of a row: "(N)" with the first letter of the word; empty without notices.
std::wstring NoticeMark(const std::wstring& word, bool notices);

// Copies blocks first..last of the open source into the open target, which becomes a record of
// the source's settings starting at block first's time, with the source's tail. True with nothing
// copied when first > last. A failed copy still writes the target's tail; progress(done, total)
// is told after each chunk.
bool CopyRecordBlocks(k6120::ProjectRecorder& source, k6120::ProjectRecorder& target, std::uint64_t first,
                      std::uint64_t last, const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});

// Saves blocks first..last of the open source as a new record `name` in the folder. 0; 12 for a
// name that is no plain entry name (a path, "..", control characters); the code of the create
// (9 when the name exists); 22 when the copy failed (the new record is then deleted again).
int SaveSelection(k6120::ProjectRecorder& source, const std::wstring& folder, const std::wstring& name,
                  std::uint64_t first, std::uint64_t last);

// A typed speed for Change speed: its absolute value in Hz (`parse` turns the text into Hz and
// throws on a text that is no number). False unless 0 < speed <= sampleRate / 2 (at least two
// samples per revolution).
bool ParseChangeSpeed(const std::wstring& text, std::int32_t sampleRate,
                      const std::function<double(const std::wstring&)>& parse, double& speed);

// A name the user typed for a new, copied, renamed or saved record: 0 or 12.
int CheckRecordName(const std::wstring& name);

}  // namespace recorder
