// A whole machine-model project as opening reads it: the settings "zdm", the definitions
// "script", the record data file and the journal of a rewrite in place, any of them missing or
// damaged. The first byte says which files are there; the rest holds the files in that order,
// joined by the separator. Opened, every record read and the shapes computed, then (unless the
// first byte says no) saved (a new direction, a stored one rewritten in place, the current
// direction) and opened again.
// Checks: opening, failed or not, changes no record data unless a journal finishes a rewrite;
// after the saves, done or refused, the project opens with every record it held, and the
// records saved read back as they were written.
#include "support/FuzzSupport.hpp"
#include "support/ZdmRecords.hpp"

#include "platform/WideText.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"
#include "utils/FileUtils.hpp"
#include "zdm/ZdmProject.hpp"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string_view>
#include <unistd.h>
#include <memory>
#include <set>
#include <vector>

namespace {

enum : std::uint8_t {
    HAS_SETTINGS = 1,
    HAS_SCRIPT = 2,
    HAS_DATA = 4,
    HAS_JOURNAL = 8,
    // A stored direction is saved again (a rewrite in place).
    REWRITE = 16,
    // The saves and the second opening are left out.
    NO_SAVE = 32,
};

// A record has no more than a few thousand values; a file of fuzz input is far smaller.
constexpr std::uintmax_t MAX_FILE = 64u << 20;

std::vector<std::uint8_t> ReadBytes(const std::wstring& path)
{
    std::vector<std::uint8_t> bytes;
    if (!utils::ReadWholeFile(path, bytes, MAX_FILE)) {
        bytes.clear();
    }
    return bytes;
}

// A measured record of the project's kind whose values tell the direction they were saved for.
std::unique_ptr<zdm::Record> MeasuredRecord(const zdm::ZdmProject& project, std::uint32_t direction)
{
    auto record = km7fuzz::NewRecordFor(project);
    record->header.pointId = project.GetMeasDefinition().id;
    record->header.lineCount = record->ValueCount();
    for (int a = 0; a < record->ArrayCount(); ++a) {
        double* values = record->MutableValues(a);
        for (int i = 0; i < record->ValueCount(); ++i) {
            values[i] = 0.25 * (a + 1) + i + 1000.0 * direction;
        }
    }
    return record;
}

bool SameValues(const zdm::IRecord& a, const zdm::IRecord& b)
{
    if (a.ArrayCount() != b.ArrayCount() || a.ValueCount() != b.ValueCount()) {
        return false;
    }
    for (int i = 0; i < a.ArrayCount(); ++i) {
        const double* x = a.Values(i);
        const double* y = b.Values(i);
        if ((x == nullptr) != (y == nullptr) ||
            (x != nullptr && std::memcmp(x, y, sizeof(double) * static_cast<std::size_t>(a.ValueCount())) != 0)) {
            return false;
        }
    }
    return true;
}

// The project's folder and the names of its files, made once.
struct ProjectPaths {
    std::wstring folder;
    std::wstring dataFolder;
    std::wstring dataFile;
    std::string folderUtf8;
    std::string dataFolderUtf8;
    std::string settings;
    std::string script;
    std::string data;
    std::string journal;
    // The names of the last two in the data folder.
    std::string dataName;
    std::string journalName;
};

const ProjectPaths& Paths()
{
    static const ProjectPaths paths = [] {
        ProjectPaths made;
        made.folder = k6120::JoinPath(km7fuzz::ScratchFolder(), L"project");
        zdm::ZdmProject project;
        project.SetPath(made.folder);
        made.dataFolder = project.DataFolderPath();
        made.dataFile = project.DataFilePath();
        made.folderUtf8 = platform::WideToUtf8(made.folder);
        made.dataFolderUtf8 = platform::WideToUtf8(made.dataFolder);
        made.settings = platform::WideToUtf8(project.SettingsPath());
        made.script = platform::WideToUtf8(project.ScriptPath());
        made.data = platform::WideToUtf8(made.dataFile);
        made.journal = platform::WideToUtf8(project.JournalPath());
        made.dataName = std::filesystem::path(made.data).filename().string();
        made.journalName = std::filesystem::path(made.journal).filename().string();
        return made;
    }();
    return paths;
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    if (!km7fuzz::WriteFileInPlace(path, bytes)) {
        __builtin_trap();
    }
}

void ReadEverything(zdm::ZdmProject& project, const std::set<std::uint32_t>& directions)
{
    for (const std::uint32_t direction : directions) {
        auto target = km7fuzz::NewRecordFor(project);
        try {
            project.ReadRecord(direction, *target);
        } catch (const zdm::Exception&) {
        }
        (void)project.ShapesOf(direction);
    }
    (void)project.GetShapes();
}

}  // namespace

// The project logs each file it repairs and each record it leaves out: none of it is wanted here.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    appLog.SetLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto files = km7fuzz::SplitFiles(cursor.Rest(), 4);
    const ProjectPaths& paths = Paths();
    km7fuzz::ClearFolderExcept(paths.folderUtf8, {"data", (choice & HAS_SETTINGS) != 0 ? "zdm" : "",
                                                  (choice & HAS_SCRIPT) != 0 ? "script" : ""});
    km7fuzz::ClearFolderExcept(paths.dataFolderUtf8, {(choice & HAS_DATA) != 0 ? paths.dataName.c_str() : "",
                                                      (choice & HAS_JOURNAL) != 0 ? paths.journalName.c_str() : ""});
    const std::wstring& folder = paths.folder;
    k6120::CreateDirRecursive(paths.dataFolder);
    zdm::ZdmProject project;
    project.SetPath(folder);
    if ((choice & HAS_SETTINGS) != 0) {
        WriteFile(paths.settings, files[0]);
    }
    if ((choice & HAS_SCRIPT) != 0) {
        WriteFile(paths.script, files[1]);
    }
    // What the data file holds before opening (no file reads as none).
    std::vector<std::uint8_t> stored;
    if ((choice & HAS_DATA) != 0) {
        WriteFile(paths.data, files[2]);
        stored.assign(files[2].begin(), files[2].end());
    }
    const bool journal = (choice & HAS_JOURNAL) != 0;
    if (journal) {
        WriteFile(paths.journal, files[3]);
    }
    const std::wstring& dataFile = paths.dataFile;

    bool opened = true;
    try {
        project.Open(folder);
    } catch (const zdm::Exception&) {
        opened = false;
    }
    // Opening reads; only a journal's rewrite may change a record (an empty file is made).
    if (!journal && ReadBytes(dataFile) != stored) {
        __builtin_trap();
    }
    if (!opened) {
        return 0;
    }
    const std::set<std::uint32_t> before = project.MeasuredDirections();
    ReadEverything(project, before);
    if ((choice & NO_SAVE) != 0) {
        return 0;
    }

    // The saves: a new direction, and a stored one rewritten in place when asked.
    std::vector<std::uint32_t> saved;
    std::vector<std::uint32_t> wanted{before.empty() ? 7u : *before.rbegin() + 1};
    if ((choice & REWRITE) != 0) {
        // Not the reference of a frequency response: every save rewrites that one already.
        for (const std::uint32_t direction : before) {
            if (direction != project.GetSettings().referenceDirection || project.GetReference() == nullptr) {
                wanted.push_back(direction);
                break;
            }
        }
    }
    const std::vector<double> input(static_cast<std::size_t>(std::max(km7fuzz::NewRecordFor(project)->ValueCount(), 0)), 1.0);
    for (const std::uint32_t direction : wanted) {
        auto record = MeasuredRecord(project, direction);
        try {
            project.SaveRecord(direction, *record, input.data(), k6120::ChannelGroupSettings());
            saved.push_back(direction);
        } catch (const zdm::Exception&) {
            break;
        }
    }
    if (!saved.empty()) {
        try {
            project.SetCurrentDirection(saved.front());
        } catch (const zdm::Exception&) {
        }
    }
    project.Close();

    zdm::ZdmProject again;
    try {
        again.Open(folder);
    } catch (const zdm::Exception& e) {
        // Stored records whose sensor units differ from those of the saved one are refused as
        // they should be; any other failure means a save, done or refused, damaged the project.
        if (e.line != 707) {
            __builtin_trap();
        }
        return 0;
    }
    const std::set<std::uint32_t> after = again.MeasuredDirections();
    for (const std::uint32_t kept : before) {
        if (after.count(kept) == 0) {
            __builtin_trap();
        }
    }
    for (const std::uint32_t direction : saved) {
        auto back = km7fuzz::NewRecordFor(again);
        try {
            again.ReadRecord(direction, *back);
        } catch (const zdm::Exception&) {
            __builtin_trap();
        }
        if (!SameValues(*back, *MeasuredRecord(again, direction))) {
            __builtin_trap();
        }
    }
    ReadEverything(again, after);
    return 0;
}
