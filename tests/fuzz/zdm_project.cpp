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

#include "platform/WideText.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "utils/FileUtils.hpp"
#include "zdm/ZdmProject.hpp"

#include <cstring>
#include <filesystem>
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

std::unique_ptr<zdm::Record> RecordFor(const zdm::ZdmProject& project)
{
    const k6120::DataCellTypeParam& definition = project.GetMeasDefinition().content.settings.definition;
    const int n = zdm::RecordValueCount(definition);
    std::unique_ptr<zdm::Record> record;
    if (definition.GetEffectiveKind() == k6120::DATA_TYPE_FRESP) {
        record = std::make_unique<zdm::RecordFresp>(n);
    } else {
        record = std::make_unique<zdm::RecordOrda>(n);
    }
    record->definition = definition;
    return record;
}

// A measured record of the project's kind whose values tell the direction they were saved for.
std::unique_ptr<zdm::Record> MeasuredRecord(const zdm::ZdmProject& project, std::uint32_t direction)
{
    auto record = RecordFor(project);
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

// Empties the scratch folder but for the project's folder and its data folder, which stay from
// run to run (making and removing them cost as much as some of the reading).
void ClearProjectFiles()
{
    const auto clear = [](const std::filesystem::path& folder, const char* keep) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::error_code ignored;
            if (keep == nullptr || entry.path().filename() != keep || !entry.is_directory(ignored)) {
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    };
    const std::filesystem::path scratch(platform::WideToUtf8(km7fuzz::ScratchFolder()));
    clear(scratch, "project");
    clear(scratch / "project", "data");
    clear(scratch / "project" / "data", nullptr);
}

void ReadEverything(zdm::ZdmProject& project, const std::set<std::uint32_t>& directions)
{
    for (const std::uint32_t direction : directions) {
        auto target = RecordFor(project);
        try {
            project.ReadRecord(direction, *target);
        } catch (const zdm::Exception&) {
        }
        (void)project.ShapesOf(direction);
    }
    (void)project.GetShapes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto files = km7fuzz::SplitFiles(cursor.Rest(), 4);
    ClearProjectFiles();
    const std::wstring folder = k6120::JoinPath(km7fuzz::ScratchFolder(), L"project");
    k6120::CreateDirRecursive(k6120::JoinPath(folder, L"data"));
    zdm::ZdmProject project;
    project.SetPath(folder);
    if ((choice & HAS_SETTINGS) != 0) {
        km7fuzz::WriteScratchFile(L"project/zdm", files[0]);
    }
    if ((choice & HAS_SCRIPT) != 0) {
        km7fuzz::WriteScratchFile(L"project/script", files[1]);
    }
    const std::wstring dataFile = project.DataFilePath();
    const std::wstring dataName = L"project/data/" + dataFile.substr(dataFile.rfind(L'/') + 1);
    if ((choice & HAS_DATA) != 0) {
        km7fuzz::WriteScratchFile(dataName, files[2]);
    }
    const bool journal = (choice & HAS_JOURNAL) != 0;
    if (journal) {
        km7fuzz::WriteScratchFile(dataName + L".pending", files[3]);
    }

    const std::vector<std::uint8_t> stored = ReadBytes(dataFile);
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
    const std::vector<double> input(static_cast<std::size_t>(std::max(RecordFor(project)->ValueCount(), 0)), 1.0);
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
        auto back = RecordFor(again);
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
