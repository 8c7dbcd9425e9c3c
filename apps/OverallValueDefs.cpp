/*
 * Holds the program-wide list of measurement templates, builds its default content and moves it to
 * and from the chunked templates file. EnsureBasicMeasurementsLoaded must run before the list is
 * used; it reads through the callbacks of TemplatesFileIo, which parse into a fresh list and then
 * replace g_defs. If no template results, the defaults are built instead. Saving runs the other
 * way, after a file marked as damaged has been copied aside. The load flag, the damage mark and
 * the list are plain globals without locking, so all of this belongs on one thread.
 */
#include "apps/OverallValueDefs.hpp"

#include "platform/WideText.hpp"
#include "shell/ShellBoxes.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/StreamChunk.hpp"
#include "text/TextCatalogue.hpp"
#include "units/CodeTexts.hpp"
#include "utils/DefinitionsFile.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/SampleRateSteps.hpp"
#include "widgets/CMsgDlg.hpp"

#include <filesystem>
#include <limits>

using k6120::DataCellTypeParam;
using k6120::Stream;
namespace FileErrorCode = k6120::FileErrorCode;

namespace {

constexpr k6120::KM7_Subtype LAST_PREDEFINED_SUBTYPE = 15;

// One row of the default list; a negative band limit keeps the kind's default.
struct DefaultTemplate {
    const char* name;
    k6120::DataType kind;
    // Used by the wideband rows only; MakeDefault ignores it for the other kinds.
    k6120::DetectTypes detector;
    float lower;
    float upper;
    k6120::Unit unit;
    int samplesOrLines;  // 0: the kind's default
    std::uint32_t averages;  // 0: the kind's default
};

// The sample counts of one second at the sampling step of an upper frequency.
int SamplesFor(float upperHz)
{
    // A rate in samples per second is also the number of samples in one second, so it is returned
    // as the count.
    int rate = 0;
    MaxFreqToSampleRate(&upperHz, nullptr, &rate);
    return rate;
}

DataCellTypeParam MakeDefault(const DefaultTemplate& row, k6120::KM7_Subtype subtype)
{
    DataCellTypeParam d = DataCellTypeParam::Default();
    d.dataType = row.kind;
    // The kind must be set before its defaults are loaded, and the row's values written after, or
    // the defaults would replace them.
    d.LoadKindDefaults();
    d.subtype = subtype;
    auto& b = d.block;
    switch (row.kind) {
    case k6120::DATA_TYPE_SPEED:
        b.speed.unit = row.unit;
        b.speed.channel = 0;
        break;
    case k6120::DATA_TYPE_WIDEBAND:
        b.wideband.detectType = row.detector;
        b.wideband.highpass = row.lower;
        b.wideband.lowpass = row.upper;
        b.wideband.unit = row.unit;
        b.wideband.numSamples = row.samplesOrLines;
        b.wideband.channel = 0;
        break;
    case k6120::DATA_TYPE_TIME:
        b.time.highpass = row.lower;
        b.time.lowpass = row.upper;
        b.time.unit = row.unit;
        b.time.numSamples = row.samplesOrLines;
        b.time.channel = 0;
        break;
    case k6120::DATA_TYPE_SPEC:
        b.spectrum.highpass = row.lower;
        // For spectra the upper limit is the range and the count is the number of lines: 25600 Hz
        // over 1600 lines gives 16 Hz a line.
        b.spectrum.range = row.upper;
        b.spectrum.unit = row.unit;
        b.spectrum.lines = row.samplesOrLines;
        b.spectrum.numAvg = row.averages;
        b.spectrum.channel = 0;
        break;
    default:
        break;
    }
    return d;
}

// The template chunk's payload is read whole (its length bounded by the bytes left) and parsed
// from memory, so no field of it can reach past the chunk.
bool ReadTemplate(Stream& stream, OverallValueDef& def)
{
    // Taken before the length is read because the length counts its own four bytes. With the chunk
    // at 4 in a stream of 50 bytes, 46 remain and a length of 47 is refused.
    const std::int64_t start = stream.Position();
    const std::int64_t size = stream.Size();
    std::uint32_t length = 0;
    if (start < 0 || size < 0 || !stream.Read(&length, 4)) {
        stream.error = FileErrorCode::Read;
        return false;
    }
    if (length < 4 || static_cast<std::int64_t>(length) > size - start) {
        stream.error = FileErrorCode::CorruptedData;
        return false;
    }
    // Allocated only after the length check, so a damaged length cannot ask for more memory than
    // the stream has bytes. A length of exactly 4 gives an empty payload, which is accepted as a
    // template with an empty name and the default definition.
    std::vector<std::uint8_t> payload(length - 4);
    if (!payload.empty() && !stream.Read(payload.data(), static_cast<std::uint32_t>(payload.size()))) {
        return false;
    }
    k6120::StreamMem mem;
    mem.Attach(payload.data(), static_cast<std::uint32_t>(payload.size()));
    if (payload.size() >= 4) {
        std::uint32_t count = 0;
        mem.Read(&count, 4);
        // The subtraction cannot wrap, as this branch has at least four bytes. A payload of 20
        // bytes allows a name of up to 16.
        if (count > payload.size() - 4) {
            stream.error = FileErrorCode::CorruptedData;
            return false;
        }
        def.name.assign(reinterpret_cast<const char*>(payload.data()) + 4, count);
        // The name was copied straight from the payload, so the memory stream must be moved past
        // it to reach the settings block.
        mem.SeekBegin(4 + static_cast<std::int64_t>(count));
    } else if (!payload.empty()) {
        // Fewer bytes than the name's count.
        stream.error = FileErrorCode::CorruptedData;
        return false;
    }
    // A chunk that ends right after the name is valid and keeps the default definition. Bytes left
    // over after the settings block are ignored.
    if (mem.Position() < static_cast<std::int64_t>(payload.size()) && !def.definition.Read(mem)) {
        // The caller sees only the outer stream, so the memory stream's error is carried over,
        // with a general code if it has none.
        stream.error = mem.error != 0 ? mem.error : static_cast<int>(FileErrorCode::CorruptedData);
        return false;
    }
    return true;
}

OverallValueDefs g_defs;
bool g_loaded = false;
// The templates file was damaged and is still in place: kept aside before it is replaced.
bool g_keepDamaged = false;

void ShowFileMessage(const std::wstring& heading, const std::wstring& message)
{
    // A registered message box hook takes precedence; the widget box is used only without one.
    if (const auto box = ShellMessageBoxHook().Get()) {
        box(heading, message, BOX_OK);
        return;
    }
    widgets::ShowMessageBox(heading, message);
}

// Both callbacks work on g_defs. The reader keeps a reference to the caller's flag, so that
// variable must live as long as the returned object is in use.
DefinitionsFileIo TemplatesFileIo(bool& damaged)
{
    DefinitionsFileIo io;
    io.read = [&damaged](std::span<const std::uint8_t> bytes) {
        // Refused before anything is touched: the list and the damage flag stay as they were.
        if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<int>(FileErrorCode::Read);
        }
        // AttachVector needs a vector it may modify, while the bytes passed in are read-only.
        std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
        k6120::StreamMem stream;
        stream.AttachVector(&copy);
        // Load appends to its list, so reading into g_defs directly would put a backup's templates
        // behind those of a damaged first file.
        OverallValueDefs fresh;
        const bool whole = fresh.Load(stream);
        // The templates read before a damaged one stay in use; a backup read whole after a
        // damaged file clears the mark.
        g_defs = std::move(fresh);
        damaged = !whole;
        if (whole) {
            return 0;
        }
        appLog.WriteFormatted(0, L"EnsureBasicMeasurementsLoaded: templates file damaged after %d templates (error %d)",
                              static_cast<int>(g_defs.Count()), static_cast<int>(stream.error));
        return static_cast<int>(FileErrorCode::CorruptedData);
    };
    io.write = [](std::vector<std::uint8_t>& bytes) {
        k6120::StreamMem stream;
        stream.AttachVector(&bytes);
        if (!g_defs.Save(stream)) {
            return stream.error != 0 ? static_cast<int>(stream.error) : static_cast<int>(FileErrorCode::Write);
        }
        return 0;
    };
    io.showMessage = ShowFileMessage;
    return io;
}

std::filesystem::path PathOf(const std::wstring& wide) { return std::filesystem::path(platform::WideToUtf8(wide)); }

}  // namespace

// ---- OverallValueDef ----------------------------------------------------------------------------

DataCellTypeParam OverallValueDef::MakeDefinition(const k6120::Unit& speedUnit, bool imperial) const
{
    // Works on a copy, so the template itself keeps its stored units whatever the user's choice.
    DataCellTypeParam copy = definition;
    if (IsUserDefined()) {
        return copy;
    }
    k6120::Unit* unit = copy.GetUnit();
    if (unit == nullptr) {
        return copy;
    }
    // The pointer leads into the copy. The SPEED template, stored in Hz, takes the user's speed
    // unit; on an imperial instrument ISO RMS changes from mm/s to ips, while templates in g stay
    // as they are.
    if (unit->GetQuantity() == k6120::QUANTITY_FREQUENCY) {
        *unit = speedUnit;
    }
    if (imperial && unit->GetQuantity() == k6120::QUANTITY_VELOCITY) {
        *unit = k6120::UNIT_IPS;
    }
    return copy;
}

// ---- OverallValueDefs ---------------------------------------------------------------------------

void OverallValueDefs::InsertAt(const OverallValueDef& def, std::size_t index)
{
    m_defs.insert(m_defs.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_defs.size())), def);
}

void OverallValueDefs::EraseAt(std::size_t index)
{
    // An index past the end is ignored.
    if (index < m_defs.size()) {
        m_defs.erase(m_defs.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void OverallValueDefs::ResetToDefaults()
{
    using namespace k6120;
    const int iso = SamplesFor(1000.0f);
    const int wide = SamplesFor(25600.0f);
    // Half the samples of one second, so the two bearing time signals last half a second.
    const int bearingTime = wide / 2;
    const DefaultTemplate rows[] = {
        {"SPEED", DATA_TYPE_SPEED, 0, 0.0f, 0.0f, UNIT_HZ, 0, 0},
        {"ISO RMS", DATA_TYPE_WIDEBAND, 0, 10.0f, 1000.0f, UNIT_MM_S, iso, 0},
        {"BEARING RMS", DATA_TYPE_WIDEBAND, 0, 5000.0f, 25600.0f, UNIT_G, wide, 0},
        {"LBEARING RMS", DATA_TYPE_WIDEBAND, 0, 500.0f, 25600.0f, UNIT_G, wide, 0},
        {"OVERALL RMS", DATA_TYPE_WIDEBAND, 0, 0.0f, 25600.0f, UNIT_G, wide, 0},
        {"ISO 0P", DATA_TYPE_WIDEBAND, 1, 10.0f, 1000.0f, UNIT_MM_S, iso, 0},
        {"BEARING 0P", DATA_TYPE_WIDEBAND, 1, 5000.0f, 25600.0f, UNIT_G, wide, 0},
        {"LBEARING 0P", DATA_TYPE_WIDEBAND, 1, 500.0f, 25600.0f, UNIT_G, wide, 0},
        {"OVERALL 0P", DATA_TYPE_WIDEBAND, 1, 0.0f, 25600.0f, UNIT_G, wide, 0},
        {"SUBTYPE_ISO_TIME", DATA_TYPE_TIME, 0, 10.0f, 1000.0f, UNIT_MM_S, iso, 0},
        {"BEARING TIME", DATA_TYPE_TIME, 0, 5000.0f, 25600.0f, UNIT_G, bearingTime, 0},
        {"LBEARING TIME", DATA_TYPE_TIME, 0, 500.0f, 25600.0f, UNIT_G, bearingTime, 0},
        {"OVERALL TIME", DATA_TYPE_TIME, 0, 0.0f, 25600.0f, UNIT_G, wide, 0},
        {"ISO SPEC", DATA_TYPE_SPEC, 0, 10.0f, 1600.0f, UNIT_MM_S, 1600, 4},
        {"OVERALL SPEC", DATA_TYPE_SPEC, 0, 0.0f, 25600.0f, UNIT_G, 1600, 16},
    };
    m_defs.clear();
    // Subtypes follow the row order: SPEED gets 1, ISO RMS 2 and OVERALL SPEC 15. Since
    // GetSourceNameText picks the shown text by this number, moving a row would show its
    // measurement under another name.
    KM7_Subtype subtype = 1;
    for (const DefaultTemplate& row : rows) {
        OverallValueDef def;
        def.name = row.name;
        def.definition = MakeDefault(row, subtype++);
        m_defs.push_back(def);
    }
}

bool OverallValueDefs::Load(Stream& stream)
{
    k6120::StreamChunkReader header;
    if (!header.Begin(stream) || header.Length() < 4 || !header.End()) {
        // An error the stream has already recorded is kept, as it names the first cause; only a
        // header that read without one but is unusable counts as corrupted data.
        if (stream.error == 0) {
            stream.error = FileErrorCode::CorruptedData;
        }
        return false;
    }
    for (;;) {
        const std::int64_t position = stream.Position();
        const std::int64_t size = stream.Size();
        if (position < 0 || size < 0) {
            stream.error = FileErrorCode::Read;
            return false;
        }
        // Ending exactly between two chunks is the only successful way out. A file with just the
        // header is therefore whole and holds no templates.
        if (position >= size) {
            return true;
        }
        OverallValueDef def;
        // The half-filled template is dropped; those pushed in earlier rounds remain.
        if (!ReadTemplate(stream, def)) {
            return false;
        }
        m_defs.push_back(std::move(def));
    }
}

bool OverallValueDefs::Save(Stream& stream) const
{
    k6120::StreamChunkWriter header;
    if (!header.Begin(stream, 4) || !header.End()) {
        return false;
    }
    for (const OverallValueDef& def : m_defs) {
        DataCellTypeParam definition = def.definition;
        // The length is written ahead of the content, so it must be worked out beforehand and
        // match what follows. For "ISO RMS", with 7 bytes, it is 4 + (4 + 7) + b = 15 + b, where b
        // is the size of the settings block.
        const std::uint32_t length = 4 + k6120::ChunkSize(def.name) + definition.GetStoredSize();
        k6120::StreamChunkWriter writer;
        if (!writer.Begin(stream, length) || !writer.WriteNarrowString(def.name) || !definition.Write(stream) ||
            !writer.End()) {
            return false;
        }
    }
    return true;
}

// ---- the program's list -------------------------------------------------------------------------

std::wstring GetSourceNameText(const OverallValueDef& def)
{
    if (def.definition.subtype == 0) {
        return platform::Utf8ToWide(def.name);
    }
    // A negative subtype gets the placeholder too, so only 1 to 15 reach the text lookup.
    if (def.definition.subtype < 0 || def.definition.subtype > LAST_PREDEFINED_SUBTYPE) {
        return L"???";
    }
    return k6120::GetSubtypeText(static_cast<int>(def.definition.subtype));
}

OverallValueDefs& GetOverallValueDefs() { return g_defs; }

void EnsureBasicMeasurementsLoaded()
{
    if (g_loaded) {
        return;
    }
    // Set before the load, so a load that fails is not tried again and a nested call returns at
    // once.
    g_loaded = true;
    g_defs.Clear();
    const std::wstring path = GetMeasTemplatesPath();
    bool damaged = false;
    LoadDefinitionsFile(TemplatesFileIo(damaged), path, texts::Messages.BasicMeasurements, true);
    std::error_code ec;
    // A backup that loaded whole has set the damaged file aside already.
    g_keepDamaged = damaged && std::filesystem::exists(PathOf(path), ec);
    // Also covers a file damaged in its very first template. The defaults exist only in memory
    // until the next save.
    if (g_defs.Count() == 0) {
        g_defs.ResetToDefaults();
    }
}

bool SaveBasicMeasurements()
{
    const std::wstring path = GetMeasTemplatesPath();
    std::error_code ec;
    // The error is not looked at here; without the folder the save below has nowhere to write and
    // reports that itself.
    std::filesystem::create_directories(PathOf(path).parent_path(), ec);
    if (g_keepDamaged) {
        // The damaged file is kept for a later look before the list replaces it.
        std::filesystem::copy_file(PathOf(path), PathOf(path + L".damaged"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            appLog.WriteFormatted(0, L"SaveBasicMeasurements: damaged file not kept: %hs", ec.message());
        }
        // The copy is tried once per damaged load; if it fails, that is logged and the save still
        // goes ahead.
        g_keepDamaged = false;
    }
    // Only fills the reference the read callback needs; its value is not looked at after saving.
    bool unused = false;
    return SaveDefinitionsFile(TemplatesFileIo(unused), path, texts::Messages.BasicMeasurements, true);
}

bool FindBasicMeasurement(const std::wstring& name)
{
    // Converted once, outside the loop, for the comparison with the stored names. The list is
    // searched as it stands and not loaded here, so before loading the answer is false.
    const std::string utf8 = platform::WideToUtf8(name);
    for (std::size_t i = 0; i < g_defs.Count(); ++i) {
        const OverallValueDef& def = g_defs.At(i);
        if (GetSourceNameText(def) == name || def.name == utf8) {
            return true;
        }
    }
    return false;
}

void ResetBasicMeasurementsForTest()
{
    // All three globals go back to their starting state together, so the next
    // EnsureBasicMeasurementsLoaded reads the file anew.
    g_defs.Clear();
    g_loaded = false;
    g_keepDamaged = false;
}
