/*
 * Keeps the program's settings between a configuration file and the typed records that the other
 * parts use, and guards the start-up against a damaged settings file. Init checks and if need be
 * recovers the base file, opens it and reads the profile name; Load then walks the sections in a
 * fixed order and puts channel data into m_records and the rest into members and globals. The
 * loaders and setters share one current document, m_config, with m_currentFile naming its file;
 * profile operations swap both for a while and put them back, so a later Save goes to the former
 * file. The ReadProfile and WriteProfile functions at the end work on a file named by the caller
 * instead and leave that document alone.
 */
#include "instrument/InstrumentConfig.hpp"

#include "instrument/GlobalGraphPropertiesParams.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentRecords.hpp"
#include "platform/FileReplace.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "text/TextFileStream.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"
#include "utils/ProfileTable.hpp"

#include <cstdio>
#include <filesystem>

using namespace Tools;

// LoadLayout calls this with the layout it has just read; while nothing is registered, the layout
// is still read and saved.
utils::Hook<void(const LayoutKeys&)> InstrumentConfig::ApplyLayout;

// EnsureBatteryLevels works on this instance, so its levels come from whatever file is current
// here at that moment.
InstrumentConfig instrumentConfig;

namespace {

// Reads a section into `target` over `defaults` (factory values with reset, else the present ones).
template <class R>
void ReadSection(const Config& config, const std::wstring& section, std::span<const ConfigKey<R>> keys, R& target,
                 const R& defaults)
{
    // Reading goes into a copy that starts as the defaults, so a field the table does not list
    // ends up with its default, and the target changes in one step after the whole section is
    // read.
    R result = defaults;
    ReadKeys(config, section, keys, result, defaults);
    target = std::move(result);
}

// The same for a record that only part of the table fills: unlisted fields stay.
template <class R>
void ReadOver(const Config& config, const std::wstring& section, std::span<const ConfigKey<R>> keys, R& target, bool reset)
{
    // The defaults are a copy, so they hold still while the target is replaced. With reset they
    // are R{}, and then the fields outside the table take factory values as well; a caller that
    // fills such fields from another section must do so after this call.
    const R defaults = reset ? R{} : target;
    ReadSection(config, section, keys, target, defaults);
}

// A configuration file is a few kilobytes; anything far beyond that is not one.
constexpr std::uintmax_t MAX_CONFIG_FILE_BYTES = 64u << 20;

// A configuration file on disc as the start finds it.
struct FileCheck {
    // Missing stands for a path where nothing exists. Damaged also covers a folder under that
    // name, a status error and a file that could not be read, not just bad content.
    enum class State { Missing, Reads, Damaged } state = State::Missing;
    // Empty for Missing and Reads; for Damaged it goes in brackets into the notices of
    // RecoverBaseFile.
    std::wstring reason;  // why it does not read
    // The content when the file could be read, even if it was then judged damaged. RecoverBaseFile
    // writes the backup's bytes from here, so it need not read the backup a second time.
    std::vector<std::uint8_t> bytes;
};

// Rules out one obstacle after another: no such path, a status error, not a regular file, a failed
// read, and last the content itself through ConfigFileDamage. The state is set to Damaged early,
// so every return in between reports damage and just the final test can turn it into Reads.
FileCheck CheckConfigFile(const std::filesystem::path& path)
{
    FileCheck check;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // The type is tested before the error code, because a missing path may set the error code too.
    // In the other order a first start would count as damage.
    if (status.type() == std::filesystem::file_type::not_found) {
        return check;
    }
    check.state = FileCheck::State::Damaged;
    if (ec) {
        check.reason = platform::Utf8ToWide(ec.message());
        return check;
    }
    if (!std::filesystem::is_regular_file(status)) {
        check.reason = L"not a file";
        return check;
    }
    if (!utils::ReadWholeFile(platform::Utf8ToWide(path.string()), check.bytes, MAX_CONFIG_FILE_BYTES)) {
        check.reason = L"it cannot be read";
        // A failed read may have left part of the content behind; nothing must take that for the
        // file.
        check.bytes.clear();
        return check;
    }
    // An empty reason is the sign that the content is fine.
    check.reason = ConfigFileDamage(check.bytes);
    if (check.reason.empty()) {
        check.state = FileCheck::State::Reads;
    }
    return check;
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, const char* suffix)
{
    std::filesystem::path result = path;
    // Appending with += adds no separator, so "a.cfg" with ".damaged" becomes "a.cfg.damaged" in
    // the same folder, where a rename stays on the same disc.
    result += suffix;
    return result;
}

std::wstring NameOf(const std::filesystem::path& path) { return platform::Utf8ToWide(path.filename().string()); }

// The first free name of "<path>.damaged", "<path>.damaged01", "<path>.damaged02", …: every
// recovery keeps its damaged file, none overwrites an older one.
std::filesystem::path FreeDamagedPath(const std::filesystem::path& path)
{
    std::filesystem::path candidate = WithSuffix(path, ".damaged");
    std::error_code ec;
    // If the test for existence itself fails, exists gives false and the candidate at hand is
    // taken; the rename in RecoverBaseFile then reports any real trouble.
    for (int n = 1; std::filesystem::exists(candidate, ec) && n < 1000; ++n) {
        char suffix[24];
        // At least two digits: n = 1 gives ".damaged01", n = 12 gives ".damaged12" and n = 100
        // gives ".damaged100", all well within the 24 bytes.
        std::snprintf(suffix, sizeof suffix, ".damaged%02d", n);
        candidate = WithSuffix(path, suffix);
    }
    return candidate;
}

// Whether a unit of the UTF-16 text (byte-order mark skipped) is a control character other than
// white space. A loop over every unit of the file: the fuzz build gives it no coverage feedback
// (as the character loops of tests/fuzz/coverage-ignorelist.txt).
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
bool InstrumentConfigUtf16HasControl(std::span<const std::uint8_t> bytes, bool littleEndian)
{
    // Starts behind the two mark bytes and takes whole units, so an odd last byte is never read
    // past. Little-endian 0A 00 is 0x0A, a line feed, and passes; 01 00 is 0x01 and ends the
    // search with true.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = littleEndian ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1];
        if (unit < 0x20 && (unit < 0x09 || unit > 0x0D)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Gives the reason why the bytes cannot be a configuration text, or an empty string when they can.
// The checks go from cheap to costly, and each relies on the one before: the empty test lets the
// next ones look at bytes[0], and the length test gives the unit loop whole pairs.
std::wstring ConfigFileDamage(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return L"empty";
    }
    // The two byte orders of the UTF-16 mark: FF FE is little-endian, FE FF big-endian. The size
    // is tested first because a single byte has no bytes[1].
    const bool utf16Le = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool utf16Be = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    // Neither 0xFF nor 0xFE can occur in UTF-8, so text without a full mark cannot begin with one.
    // The single byte FF gives "cut short"; FF followed by 41 gives "not text".
    if (!utf16Le && !utf16Be && (bytes[0] == 0xFF || bytes[0] == 0xFE)) {
        // Half a mark, or bytes that begin no text.
        return bytes.size() == 1 ? L"cut short" : L"not text";
    }
    // The mark and each unit take two bytes, so FF FE 41 with its three bytes has lost the second
    // half of a unit.
    if ((utf16Le || utf16Be) && bytes.size() % 2 != 0) {
        return L"cut short";
    }
    // Control characters other than the white space of a text: a file overwritten by something
    // else (random bytes hold them within a few dozen characters).
    const auto isControl = [](std::uint32_t c) { return c < 0x20 && (c < 0x09 || c > 0x0D); };
    // A file of nothing but the mark passes, as the loop finds no unit behind it. It has to: a
    // newly made settings file looks just like that.
    if (utf16Le || utf16Be) {
        // A character below U+0020 is a unit below 0x20 and no unit of a pair: the units tell
        // without decoding the text.
        return InstrumentConfigUtf16HasControl(bytes, utf16Le) ? L"not text" : std::wstring();
    }
    // What is left has no UTF-16 mark; it is decoded first and then tested character by character.
    const std::wstring text = platform::DecodeTextFile(bytes);
    for (const wchar_t c : text) {
        if (isControl(static_cast<std::uint32_t>(c))) {
            return L"not text";
        }
    }
    return {};
}

// m_records is filled here and SetRecords never stores null, which is why the loaders use it
// without a test. The document is a different matter: the getters and setters allow for a null
// m_config, while the loaders need Open or Init to have run.
InstrumentConfig::InstrumentConfig()
    : m_records(std::make_shared<InstrumentRecords>()), m_specSettings(SpecSettingsConfigParams(globalGraphProperties))
{
}

void InstrumentConfig::SetRecords(std::shared_ptr<InstrumentConfigRecords> records)
{
    // Null means going back to a fresh InstrumentRecords. Values already loaded are not carried
    // over to the new object; a Load has to follow if it is to hold them.
    m_records = records ? std::move(records) : std::make_shared<InstrumentRecords>();
}

// Fills five of the hooks and leaves the others as the caller set them. The lambdas read the
// settings when they are called, so they follow later loads. Those that capture this object need
// it to outlive the hooks.
void InstrumentConfig::FillInstrumentHooks(InstrumentHooks& hooks)
{
    hooks.IsVirtualUseWindow = [] { return globals.virtualUseWindow; };
    hooks.GetMultiplexerPort = [this] { return multiplexer.port; };
    hooks.IsDcAndTachoMultiplexed = [this] { return multiplexer.dcAndTachoMultiplexed; };
    hooks.GetInterfaceStyle = [this] { return layout.InterfaceStyle(); };
    hooks.OnBrandChanged = [this](int brand) { OnBrandChanged(-1, brand); };
}

// ---- files -----------------------------------------------------------------------------------

bool InstrumentConfig::Open(const std::wstring& path)
{
    // The name and the document change together on every path. Even when conversion fails and the
    // result is false, m_config is set, so the caller may go on reading from it.
    m_currentFile = path;
    if (path.empty()) {
        // Without a path there is nothing to convert, and the settings live in a document that has
        // no file name.
        m_config = Config::Create(path);
        return true;
    }
    // Convert first, so that the document is read from the file as it stays on disc.
    const bool converted = ConvertTextFileToUnicode(std::filesystem::path(platform::WideToUtf8(path)));
    if (!converted) {
        appLog.WriteFormatted(0, L"InstrumentConfig::Open: %s cannot be converted or created", path);
    }
    m_config = Config::Create(path);
    return converted;
}

std::vector<ConfigNotice> InstrumentConfig::TakeNotices()
{
    // Swapping empties the member, so each notice is handed out once.
    std::vector<ConfigNotice> notices;
    notices.swap(m_notices);
    return notices;
}

// Makes sure that Init may open the base file. A damaged file is first renamed out of the way,
// then the backup, if it reads, is written under the old name. True means the path may be opened,
// with its old content, with the backup's or as a new file; false makes Init run without a file,
// so that nothing is saved over what is on the disc.
bool InstrumentConfig::RecoverBaseFile(const std::wstring& baseFile)
{
    const std::filesystem::path path(platform::WideToUtf8(baseFile));
    const std::filesystem::path backupPath = platform::BackupPathOf(path);
    const std::wstring folder = platform::Utf8ToWide(path.parent_path().string());
    // Init runs before the log is open: the start-up logs the notices once it is.
    auto notify = [this](const wchar_t* heading, std::wstring message) {
        m_notices.push_back({heading, std::move(message)});
    };

    const FileCheck file = CheckConfigFile(path);
    if (file.state != FileCheck::State::Damaged) {
        // A missing file is a first start: it is made holding only the mark.
        return true;
    }

    // Init hands this on to the document after opening it, so it must be cleared here, before the
    // file is opened and first saved.
    m_keepBaseBackup = false;
    // The name is chosen and the file moved before anything is written under the old name; writing
    // first would destroy the damaged content that the user may still want.
    const std::filesystem::path damagedPath = FreeDamagedPath(path);
    std::error_code ec;
    std::filesystem::rename(path, damagedPath, ec);
    // The damaged file is still in its place here. Opening it would convert and later overwrite
    // it, hence false.
    if (ec) {
        notify(L"Settings file damaged",
               platform::FormatWide(L"%s in %s cannot be read (%s) and could not be moved aside (%hs). The factory "
                                    L"settings are used and nothing is saved until the next start.",
                                    NameOf(path), folder, file.reason, ec.message()));
        return false;
    }
    // The backup goes through the same test as the file itself, so one damaged copy is not
    // replaced by another.
    const FileCheck backup = CheckConfigFile(backupPath);
    if (backup.state == FileCheck::State::Reads) {
        // The backup's bytes take the file's name; the backup itself stays as it is.
        const std::error_code copied = platform::ReplaceFileContents(path, backup.bytes, false);
        // An error code is true when it holds an error, so this is the branch of success.
        if (!copied) {
            notify(L"Settings file damaged",
                   platform::FormatWide(L"%s in %s cannot be read (%s). It was kept as %s and the settings were "
                                        L"restored from %s.",
                                        NameOf(path), folder, file.reason, NameOf(damagedPath), NameOf(backupPath)));
            return true;
        }
        // The damaged file goes back to its name, so that the next start tries again from the same
        // state; this run has no file, so nothing it saves can take the backup's place.
        std::filesystem::rename(damagedPath, path, ec);
        notify(L"Settings file damaged",
               platform::FormatWide(L"%s in %s cannot be read (%s), and %s could not be copied in its place (%hs). "
                                    L"The factory settings are used and nothing is saved until the next start.",
                                    NameOf(path), folder, file.reason, NameOf(backupPath), copied.message()));
        return false;
    }
    // Reached when the backup is missing or damaged as well. The old name is free by now, so true
    // lets Init start a new file there, and saving works in this run.
    const std::wstring noBackup =
        backup.state == FileCheck::State::Missing
            ? std::wstring(L"there is no backup")
            : platform::FormatWide(L"its backup %s cannot be read either (%s)", NameOf(backupPath), backup.reason);
    notify(L"Settings file damaged",
           platform::FormatWide(L"%s in %s cannot be read (%s). It was kept as %s; %s. The factory settings are used.",
                                NameOf(path), folder, file.reason, NameOf(damagedPath), noBackup));
    return true;
}

bool InstrumentConfig::Init(const std::wstring& baseFile, const std::wstring& profilesFolder)
{
    // The recovery comes before Open because Open rewrites the file while converting it. An empty
    // base file skips the recovery and opens without a file, but still ends in the branch below
    // that gives false.
    bool ok = (baseFile.empty() || RecoverBaseFile(baseFile)) && Open(baseFile);
    if (ok && !baseFile.empty()) {
        // The two paths are kept just for a base file that opened. Otherwise both are cleared, and
        // with no profiles folder GetProfilePath refuses every name.
        m_baseFile = baseFile;
        m_profilesFolder = profilesFolder;
        m_config->SetKeepBackup(m_keepBaseBackup);
    } else {
        m_baseFile.clear();
        m_profilesFolder.clear();
        // Replaces whatever the failed attempt left by a document without a file, so that m_config
        // is set for the lines below.
        Open(std::wstring());
        ok = false;
    }
    // A file without the key gives an empty name, which stands for no profile.
    m_profileName = m_config->ReadString(SECTION_PROFILE, KEY_PROFILE_NAME, std::wstring());
    SaveProfileName();
    return ok;
}

bool InstrumentConfig::IsValidProfileName(const std::wstring& name)
{
    // The test for ".." looks anywhere in the name, so "a..b" is refused too, while "a.b" is
    // allowed.
    if (name.empty() || name == L"." || name.find(L"..") != std::wstring::npos) {
        return false;
    }
    for (wchar_t c : name) {
        // Both separators are refused on every platform, since either could lead out of the
        // profiles folder; control characters go as well.
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Puts folder, name and extension together: "/p" and "test" give "/p/test.cfg", and a folder that
// already ends in a separator gets no second one. An empty result means refused, and SaveToProfile
// relies on that.
std::wstring InstrumentConfig::GetProfilePath(const std::wstring& name) const
{
    // The name comes from the user: it must name a file inside the profiles folder.
    if (m_profilesFolder.empty() || !IsValidProfileName(name)) {
        return {};
    }
    std::wstring path = m_profilesFolder;
    if (path.back() != L'/' && path.back() != L'\\') {
        path += L'/';
    }
    return path + name + L".cfg";
}

// Applies the settings of another file to this object while the current document stays the one to
// save to. A missing file changes nothing. Without reset, keys that the file lacks mostly keep
// their present values, which lets a short file override a few settings.
void InstrumentConfig::LoadFile(const std::wstring& path, bool reset)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(platform::WideToUtf8(path)), ec)) {
        return;
    }
    // Holding the pointer keeps the former document alive, with any values set in it, while Open
    // replaces m_config.
    const std::wstring previousFile = m_currentFile;
    const std::shared_ptr<Config> previous = m_config;
    Open(path);
    Load(reset);
    m_currentFile = previousFile;
    m_config = previous;
}

bool InstrumentConfig::SelectProfile(const std::wstring& name)
{
    // An empty name is let through: GetProfilePath gives an empty path for it, so the load below
    // runs on a document without a file and brings factory values.
    if (!name.empty() && !IsValidProfileName(name)) {
        appLog.WriteFormatted(0, L"InstrumentConfig::SelectProfile: \"%s\" is not a profile name", name);
        return false;
    }
    m_profileName = name;
    // Done while the former document is still the current one, before Open puts the profile's in
    // its place.
    SaveProfileName();
    const std::wstring previousFile = m_currentFile;
    const std::shared_ptr<Config> previous = m_config;
    Open(GetProfilePath(name));
    // With reset, a key that the profile lacks takes its factory value instead of the value left
    // by the previous profile.
    Load(true);
    m_currentFile = previousFile;
    m_config = previous;
    // The former document is back, so this stores the profile's values there and the next start
    // finds them without the profile.
    Save();
    return true;
}

void InstrumentConfig::Reload()
{
    // Reads the document again from its file. The typed members keep their values until Load is
    // called.
    if (m_config) {
        m_config->Load();
    }
}

bool InstrumentConfig::SetFile(const std::wstring& path)
{
    // Unlike Open, a named file must already exist, so that a mistyped path creates nothing. The
    // missing path still becomes the current file although the result is false, so a caller that
    // wants the old one back must restore it, as SaveToProfile does.
    if (!path.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::path(platform::WideToUtf8(path)), ec)) {
            appLog.WriteFormatted(0, L"InstrumentConfig::SetFile: %s does not exist", path);
            m_currentFile = path;
            m_config = Config::Create(path);
            return false;
        }
    }
    return Open(path);
}

void InstrumentConfig::SetProfileName(const std::wstring& name)
{
    // Changes the name alone, in the member and in the document. Unlike SelectProfile it neither
    // checks the name nor loads the profile.
    m_profileName = name;
    if (m_config) {
        m_config->SetValue(SECTION_PROFILE, KEY_PROFILE_NAME, name);
    }
}

bool InstrumentConfig::SaveToProfile(const std::wstring& name)
{
    // Refused before anything is switched, so this early return has nothing to restore.
    const std::wstring path = GetProfilePath(name);
    if (path.empty()) {
        appLog.WriteFormatted(0, L"InstrumentConfig::SaveToProfile: \"%s\" refused (no profiles folder or not a file name)",
                              name);
        return false;
    }
    const std::wstring previousFile = m_currentFile;
    const std::shared_ptr<Config> previous = m_config;
    bool written = false;
    // SetFile accepts existing files only, so a profile that has no file yet is not written and
    // the result is false.
    if (SetFile(path)) {
        const bool was = m_writeThrough;
        // On for this one Save and then put back to what it was, so that later saves of the former
        // document behave as before.
        m_writeThrough = true;
        written = Save();
        m_writeThrough = was;
    }
    if (!written) {
        appLog.WriteFormatted(0, L"InstrumentConfig::SaveToProfile: %s not written", path);
    }
    // Reached whether or not the write worked; without it the next Save would go to the profile.
    m_currentFile = previousFile;
    m_config = previous;
    return written;
}

// With no profile selected the name is empty, which SaveToProfile refuses with false.
bool InstrumentConfig::SaveToCurrentProfile() { return SaveToProfile(m_profileName); }

// Applies a settings file once: load it over the present values, save the result, then delete it.
// The order matters, since a file deleted before a successful save would lose its settings. When
// the save fails the file stays for another try. A file that cannot be deleted is logged and still
// counts as applied.
bool InstrumentConfig::ApplyOverrideFile(const std::wstring& path)
{
    const std::filesystem::path file(platform::WideToUtf8(path));
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(file, ec)) {
        return false;
    }
    appLog.WriteFormatted(0, L"Loading km7ex.cfg");
    LoadFile(path, false);
    if (!Save()) {
        appLog.WriteFormatted(0, L"InstrumentConfig::ApplyOverrideFile: settings not saved, %s kept", path);
        return false;
    }
    if (!std::filesystem::remove(file, ec)) {
        appLog.WriteFormatted(0, L"InstrumentConfig::ApplyOverrideFile: %s not deleted (%hs)", path, ec.message());
    }
    // Reading it converted the file to UTF-16 and kept the original beside it: that copy would
    // leave the applied values on the disc.
    std::filesystem::path backup = file;
    backup += ".backup";
    std::filesystem::remove(backup, ec);
    return true;
}

// ---- loading ---------------------------------------------------------------------------------

void InstrumentConfig::Load(bool reset)
{
    // The loaders use m_config without a test, so a document must be open. Those called without
    // the reset argument keep present values for missing keys even in a full reset, apart from the
    // record source and the two recent lists, which have fixed defaults. Layout, bump test and
    // battery levels are not read here; their loaders are called on their own.
    LoadGlobals2(reset);
    LoadGlobals(reset);
    LoadInstrument();
    LoadLog();
    LoadAcChannels(reset);
    LoadMachineSettings(reset);
    LoadBearings(reset);
    // Before [MULTIPLEXER] is read: these use "dc and tacho multiplexed" from before this load.
    LoadDcChannels(reset);
    LoadTachos(reset);
    LoadMeasSettings(reset);
    LoadRecordSource();
    LoadSpecSettings(reset);
    LoadRunupGlobals();
    // The recent bearings, and the phase-shift frequencies further down, are read from the base
    // file alone, so loading a profile does not replace these lists.
    if (IsBaseFile()) {
        LoadRecentBearings();
    }
    LoadVerdix(reset);
    LoadLubri(reset);
    LoadBalancerUnits(reset);
    LoadMultiplexer();
    if (IsBaseFile()) {
        LoadPhaseShiftFrequencies();
    }
    LoadSpeedCheck(reset);
    LoadWavExport(reset);
    LoadUltrasound(reset);
    LoadIrCamera(reset);
    LoadStethoscope();
    LoadKeyShortcuts(reset);
    LoadMca(reset);
    LoadLongTermAvg();
}

void InstrumentConfig::LoadGlobals(bool reset)
{
    // ReadKeys works on globals directly here instead of through ReadOver. Several tables fill
    // this one record, and with reset ReadOver would set all of it to factory values and wipe what
    // LoadGlobals2 has just read.
    const InstrumentGlobals defaults = reset ? InstrumentGlobals() : globals;
    ReadKeys(*m_config, SECTION_GLOBALS, GlobalsFirstHalfKeyTable(), globals, defaults);
    // Zero is kept; just a negative number is replaced.
    if (globals.cascadeSpectra < 0) {
        globals.cascadeSpectra = 32;
    }
    for (int* unit : {&globals.speedUnit, &globals.frequencyUnit}) {
        // The range is tested first, so that GetUnitInfo is never asked about a number outside the
        // unit table. A valid unit of another quantity falls back to hertz as well.
        if (*unit < 0 || *unit >= k6120::UNIT_COUNT || k6120::GetUnitInfo(*unit).quantity != k6120::QUANTITY_FREQUENCY) {
            *unit = k6120::UNIT_ID_HZ;
        }
    }
    // Every load hands the parsed text on, so the reference table used for decibels always matches
    // globals.dbRefs.
    k6120::SetDbReferenceTable(ParseDbRefs(globals.dbRefs));
}

void InstrumentConfig::LoadGlobals2(bool reset)
{
    // One set of defaults serves all three sections, taken before the first of them changes
    // globals.
    const InstrumentGlobals defaults = reset ? InstrumentGlobals() : globals;
    ReadKeys(*m_config, SECTION_GLOBALS, GlobalsSecondHalfKeyTable(), globals, defaults);
    ReadKeys(*m_config, SECTION_SPEC_EVALUATION, SpecEvaluationKeyTable(), globals, defaults);
    // While this is off, the fields of that section keep their values, also with reset.
    if (m_onlineSection) {
        ReadKeys(*m_config, SECTION_ONLINE, OnlineKeyTable(), globals, defaults);
    }
    // Keeps hand-edited numbers usable: a space of 5 becomes 10 and 95 becomes 90, fewer than 5
    // days become 5, and an offset of 300 keeps its low byte, 44.
    globals.obsoleteProjectSpace = std::clamp(globals.obsoleteProjectSpace, 10, 90);
    globals.obsoleteProjectDays = std::max(globals.obsoleteProjectDays, 5);
    globals.modulOffset &= 0xFF;
}

void InstrumentConfig::LoadRecordSource()
{
    // The default is fixed, so a file without the key sets the source back to "live" whatever it
    // was before.
    globals.recordSource = m_config->ReadString(SECTION_GLOBALS, KEY_RECORD, L"live");
}

void InstrumentConfig::LoadKeyShortcuts(bool reset)
{
    // Put into the member first, because the loop uses each present shortcut as the default for
    // its own key.
    if (reset) {
        globals.shortcuts = InstrumentGlobals().shortcuts;
    }
    for (int i = 0; i < SHORTCUT_COUNT; ++i) {
        // Keys count from 1 and the array from 0, so key "1" is shortcuts[0].
        globals.shortcuts[i] = m_config->GetShortcut(SECTION_SHORTCUTS, std::to_wstring(i + 1), globals.shortcuts[i]);
    }
}

void InstrumentConfig::LoadBalancerUnits(bool reset)
{
    ReadOver(*m_config, SECTION_BALANCER, BalancerUnitsKeyTable(), globals.balancerUnits, reset);
}

// With false for reset, a missing key leaves the present value, so choosing a profile that lacks
// this section does not change it.
void InstrumentConfig::LoadInstrument() { ReadOver(*m_config, SECTION_INSTRUMENT, InstrumentKeyTable(), instrument, false); }

void InstrumentConfig::LoadLog()
{
    // The current level is the default, so a file without the key leaves the logging as it is.
    appLog.SetLevel(m_config->ReadInt(SECTION_LOG, KEY_LOG_LEVEL, appLog.GetLevel()));
    ReadOver(*m_config, SECTION_LOG, LogKeyTable(), log, false);
}

int InstrumentConfig::AcChannelCount() const
{
    // Each factor is limited by itself: limiting just the product would turn -1 times -4 into four
    // channels. Two modules of four give 8.
    return std::max(0, m_records->GetModuleCount()) * std::max(0, m_records->GetAcChannelsPerModule());
}

int InstrumentConfig::DcChannelCount() const
{
    // Multiplexed inputs exist once per module, others once per column. With three modules in one
    // column and four inputs each this gives 12 when multiplexed, else 4.
    const int groups = multiplexer.dcAndTachoMultiplexed ? m_records->GetModuleCount() : m_records->GetModuleColumns();
    return std::max(0, m_records->GetDcChannelsPerModule()) * std::max(0, groups);
}

int InstrumentConfig::TachoCount() const
{
    // The same choice as in DcChannelCount with one tacho per group: three modules in one column
    // give 3 or 1.
    return std::max(0, multiplexer.dcAndTachoMultiplexed ? m_records->GetModuleCount() : m_records->GetModuleColumns());
}

void InstrumentConfig::LoadAcChannels(bool reset)
{
    for (int n = 0; n < AcChannelCount(); ++n) {
        // A channel without settings gives no value; it then starts from factory values, also
        // without reset.
        const SensorKeys defaults = reset ? SensorKeys{} : m_records->GetAcChannel(n).value_or(SensorKeys{});
        SensorKeys keys;
        // Sections are numbered from 1 and channels from 0, so channel 0 is read from section 1.
        // The same holds for the machine, bearing, DC and tacho loaders below.
        ReadSection(*m_config, NumberedSection(SECTION_SENSOR, n + 1), SensorKeyTable(), keys, defaults);
        m_records->SetAcChannel(n, keys);
    }
}

void InstrumentConfig::LoadMachineSettings(bool reset)
{
    for (int n = 0; n < AcChannelCount(); ++n) {
        const MachineKeys defaults = reset ? MachineKeys{} : m_records->GetMachineSettings(n);
        MachineKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_MACHINE_SETTINGS, n + 1), MachineKeyTable(), keys, defaults);
        m_records->SetMachineSettings(n, keys);
    }
}

void InstrumentConfig::LoadBearings(bool reset)
{
    for (int n = 0; n < AcChannelCount(); ++n) {
        BearingKeys defaults = reset ? BearingKeys{} : m_records->GetBearing(n);
        // A missing source or type means the factory values, also without reset.
        defaults.source = BearingKeys{}.source;
        defaults.type.clear();
        BearingKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_BEARING, n + 1), BearingKeyTable(), keys, defaults);
        m_records->SetBearing(n, keys);
    }
}

void InstrumentConfig::LoadDcChannels(bool reset)
{
    for (int n = 0; n < DcChannelCount(); ++n) {
        // The present values are asked for channel by channel, so a channel that the file says
        // nothing about gets its own settings back.
        const DcChannelKeys defaults = reset ? DcChannelKeys{} : m_records->GetDcChannel(n).value_or(DcChannelKeys{});
        DcChannelKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_SENSOR_DC, n + 1), DcChannelKeyTable(), keys, defaults);
        m_records->SetDcChannel(n, keys);
    }
}

void InstrumentConfig::LoadTachos(bool reset)
{
    for (int n = 0; n < TachoCount(); ++n) {
        const TachoKeys defaults = reset ? TachoKeys{} : m_records->GetTacho(n).value_or(TachoKeys{});
        TachoKeys keys;
        ReadSection(*m_config, NumberedSection(SECTION_TACHO_SENSOR, n + 1), TachoKeyTable(), keys, defaults);
        m_records->SetTacho(n, keys);
    }
}

void InstrumentConfig::LoadMeasSettings(bool reset)
{
    const int modules = std::max(0, m_records->GetModuleCount());
    for (int m = 0; m < modules; ++m) {
        // The factory values come from the records object rather than from an empty
        // MeasSettingsKeys, and they also serve a module that has no set-up yet.
        const MeasSettingsKeys factory = m_records->DefaultMeasSettings();
        const MeasSettingsKeys defaults = reset ? factory : m_records->GetModuleSetup(m).value_or(factory);
        MeasSettingsKeys keys;
        // The section is derived from the module number counted from 0, without the + 1 of the
        // channel loaders.
        ReadSection(*m_config, MeasSettingsSection(m), MeasSettingsKeyTable(), keys, defaults);
        m_records->SetModuleSetup(m, keys);
    }
}

void InstrumentConfig::LoadSpecSettings(bool reset)
{
    // ReadParams gets no section name, so the section must be chosen first.
    m_config->SetSection(SECTION_SPEC_SETTINGS);
    m_config->ReadParams(m_specSettings, reset);
}

void InstrumentConfig::LoadRunupGlobals()
{
    ReadOver(*m_config, SECTION_RUNUP_GLOBALS, RunupGlobalsKeyTable(), runupGlobals, false);
}

void InstrumentConfig::LoadRecentBearings()
{
    std::vector<BearingKeys> list;
    for (int n = 1; n <= RECENT_BEARINGS; ++n) {
        BearingKeys entry;
        // Each entry starts from factory values, never from the present list, so the file replaces
        // the list as a whole.
        ReadSection(*m_config, NumberedSection(SECTION_BEARING_RECENT, n), RecentBearingKeyTable(), entry, BearingKeys{});
        // An entry without a type is skipped, and the loop goes on: a gap in the numbering does
        // not end the list.
        if (!entry.type.empty()) {
            AddRecentlyUsed(list, entry, RECENT_BEARINGS);
        }
    }
    m_records->SetRecentBearings(list);
}

void InstrumentConfig::LoadVerdix(bool reset) { ReadOver(*m_config, SECTION_VERDIX, VerdixKeyTable(), verdix, reset); }
void InstrumentConfig::LoadLubri(bool reset) { ReadOver(*m_config, SECTION_LUBRI, LubriKeyTable(), lubri, reset); }

void InstrumentConfig::LoadMultiplexer()
{
    ReadOver(*m_config, SECTION_MULTIPLEXER, MultiplexerKeyTable(), multiplexer, false);
}

void InstrumentConfig::LoadPhaseShiftFrequencies()
{
    std::vector<double> list;
    for (int n = 1; n <= PHASE_SHIFT_FREQUENCIES; ++n) {
        const double f = m_config->ReadDouble(SECTION_PHASE_SHIFT_FREQUENCIES, std::to_wstring(n), 0.0);
        // Zero is the default for a missing key, so it marks an unused place and cannot be an
        // entry of its own.
        if (f != 0.0) {
            AddRecentlyUsed(list, f, PHASE_SHIFT_FREQUENCIES);
        }
    }
    m_records->SetPhaseShiftFrequencies(list);
}

void InstrumentConfig::LoadSpeedCheck(bool reset)
{
    ReadOver(*m_config, SECTION_SPEED_CHECK, SpeedCheckKeyTable(), speedCheck, reset);
}

void InstrumentConfig::LoadWavExport(bool reset)
{
    ReadOver(*m_config, SECTION_WAV_EXPORT, WavExportKeyTable(), wavExport, reset);
}

void InstrumentConfig::LoadUltrasound(bool reset)
{
    ReadOver(*m_config, SECTION_ULTRASOUND, UltrasoundKeyTable(), ultrasound, reset);
    // Must follow the line above: with reset that line sets the whole record, sensor included, to
    // factory values, and would undo a sensor read earlier.
    ReadOver(*m_config, SECTION_ULTRASOUND_SENSOR, SensorKeyTable(), ultrasound.sensor, reset);
}

void InstrumentConfig::LoadIrCamera(bool reset)
{
    ReadOver(*m_config, SECTION_IR_CAMERA, IrCameraKeyTable(), irCamera, reset);
}

void InstrumentConfig::LoadStethoscope()
{
    ReadOver(*m_config, SECTION_STETHOSCOPE, StethoscopeKeyTable(), stethoscope, false);
}

void InstrumentConfig::LoadMca(bool reset)
{
    ReadOver(*m_config, SECTION_MCA, McaKeyTable(), mca, reset);
    // These sensors have factory values of their own, so an empty SensorKeys is not used for them.
    // The loop runs after the main section, whose reset replaces the sensors too.
    const std::array<SensorKeys, MCA_SENSORS> factory = DefaultMcaSensors();
    for (int n = 0; n < MCA_SENSORS; ++n) {
        const SensorKeys defaults = reset ? factory[n] : mca.sensors[n];
        ReadSection(*m_config, NumberedSection(SECTION_MCA_SENSOR, n + 1), SensorKeyTable(), mca.sensors[n], defaults);
    }
}

void InstrumentConfig::LoadLongTermAvg()
{
    ReadOver(*m_config, SECTION_LONG_TERM_AVG, LongTermAvgKeyTable(), longTermAvg, false);
}

void InstrumentConfig::LoadLayout()
{
    // The other layout fields fall back to their present values, but a file without these two keys
    // gives -1 and false, so an earlier choice does not linger.
    LayoutKeys defaults = layout;
    defaults.facelift = -1;
    defaults.useRightButtons = false;
    ReadSection(*m_config, SECTION_GLOBALS, LayoutKeyTable(), layout, defaults);
    if (const auto apply = ApplyLayout.Get()) {
        apply(layout);
    }
    // Writes back what was read, so that keys the file lacked are stored with the values now in
    // use.
    SaveLayout();
}

void InstrumentConfig::LoadBumpTest(bool reset)
{
    ReadOver(*m_config, SECTION_BUMP_TEST, BumpTestKeyTable(), bumpTest, reset);
}

void InstrumentConfig::LoadBatteryLevels()
{
    ReadOver(*m_config, SECTION_BATTERY_LEVELS, BatteryLevelsKeyTable(), batteryLevels, false);
    // Saved at once, so the file shows both levels even when it held neither.
    SaveBatteryLevels();
}

// ---- getters ---------------------------------------------------------------------------------

bool InstrumentConfig::GetBool(const std::wstring& section, const std::wstring& key, bool def, const std::wstring&) const
{
    // Before a document is open the getters answer with the caller's default. Their unnamed last
    // parameter has no effect.
    return m_config ? m_config->ReadBool(section, key, def) : def;
}

int InstrumentConfig::GetInt(const std::wstring& section, const std::wstring& key, int def, const std::wstring&) const
{
    return m_config ? m_config->ReadInt(section, key, def) : def;
}

float InstrumentConfig::GetFloat(const std::wstring& section, const std::wstring& key, float def, const std::wstring&) const
{
    return m_config ? m_config->ReadFloat(section, key, def) : def;
}

double InstrumentConfig::GetDouble(const std::wstring& section, const std::wstring& key, double def,
                                   const std::wstring&) const
{
    return m_config ? m_config->ReadDouble(section, key, def) : def;
}

int InstrumentConfig::GetEnum(const std::wstring& section, const std::wstring& key, int def, const std::wstring&,
                              int count) const
{
    return m_config ? m_config->ReadEnum(section, key, def, count) : def;
}

std::uint32_t InstrumentConfig::GetColour(const std::wstring& section, const std::wstring& key, std::uint32_t def,
                                          const std::wstring&) const
{
    return m_config ? m_config->ReadColour(section, key, def) : def;
}

std::uint32_t InstrumentConfig::GetUnsigned(const std::wstring& section, const std::wstring& key,
                                           std::uint32_t def) const
{
    return m_config ? m_config->ReadUnsigned(section, key, def) : def;
}

std::wstring InstrumentConfig::GetString(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                                         const std::wstring&) const
{
    return m_config ? m_config->ReadString(section, key, def) : def;
}

// Fills a caller's buffer of the given size and always ends it with a zero byte, cutting the text
// if needed. The default is used for a missing key and for an empty value alike. A null buffer or
// a size of 0 is left untouched.
void InstrumentConfig::GetText(const std::wstring& section, const std::wstring& key, char* buffer, std::size_t size,
                               const std::string& def, const std::wstring&) const
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    const std::wstring value = GetString(section, key, std::wstring());
    // The limit keeps the size within the range of int for the cast.
    const std::string text = value.empty() ? def : ToByteText(value, static_cast<int>(std::min<std::size_t>(size, 1u << 30)));
    // One byte stays free for the end: with a size of 4, the default "live" is cut to "liv". The
    // cut counts bytes, not characters.
    const std::size_t n = std::min(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
}

// ---- setters ---------------------------------------------------------------------------------

void InstrumentConfig::SetBool(const std::wstring& section, const std::wstring& key, bool value)
{
    // The typed setters turn their value into the file's text form and all end in SetString, which
    // does nothing without a document. None of them calls Save, so the caller decides when to do
    // so.
    SetString(section, key, ConfigOnOff(value));
}

void InstrumentConfig::SetColor(const std::wstring& section, const std::wstring& key, std::uint32_t colour)
{
    SetString(section, key, ConfigColour(colour));
}

void InstrumentConfig::SetDouble(const std::wstring& section, const std::wstring& key, double value)
{
    SetString(section, key, ConfigReal(value));
}

void InstrumentConfig::SetFloat(const std::wstring& section, const std::wstring& key, float value)
{
    SetString(section, key, ConfigFloat(value));
}

void InstrumentConfig::SetInt(const std::wstring& section, const std::wstring& key, int value)
{
    SetString(section, key, std::to_wstring(value));
}

void InstrumentConfig::SetUnsigned(const std::wstring& section, const std::wstring& key, std::uint32_t value)
{
    SetString(section, key, std::to_wstring(value));
}

void InstrumentConfig::SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    if (m_config) {
        m_config->SetValue(section, key, value);
    }
}

void InstrumentConfig::SetUtf8String(const std::wstring& section, const std::wstring& key, const std::string& utf8)
{
    SetString(section, key, platform::Utf8ToWide(utf8));
}


// ---- keys of a named file --------------------------------------------------------------------

namespace {

// Many keys of the same file are read one after another (a board's port, a device's settings at
// every start): the file is parsed once and kept until its bytes change.
std::wstring ReadRaw(const std::wstring& section, const std::wstring& key, const std::wstring& file)
{
    // A missing key comes back as an empty text, the same as a key with an empty value, so the
    // readers below treat both alike.
    return ReadIniValue(file, section, key, std::wstring());
}

bool WriteRaw(const std::wstring& section, const std::wstring& key, const std::wstring& value, const std::wstring& file)
{
    // Opens the file anew for each value and saves it straight away. True means that the value was
    // both set and saved; when setting fails, no save is tried.
    Config config(file);
    return config.SetValue(section, key, value) && config.Save();
}

}  // namespace

std::string ReadProfileUtf8(const std::wstring& section, const std::wstring& key, std::size_t size,
                            const std::string& def, const std::wstring& file)
{
    const std::wstring value = ReadRaw(section, key, file);
    // The limit keeps the number within the range of int.
    const int bytes = static_cast<int>(std::min<std::size_t>(size, 1u << 20));
    // The size counts the closing zero byte as a C buffer does, although a string is returned: the
    // default "live" with size 4 gives "liv", and size 0 gives an empty text instead of letting
    // size - 1 wrap round.
    return value.empty() ? def.substr(0, size == 0 ? 0 : size - 1) : ToByteText(value, bytes);
}

std::wstring ReadProfileText(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                             const std::wstring& file)
{
    std::wstring value = ReadRaw(section, key, file);
    return value.empty() ? def : value;
}

bool ReadProfileBool(const std::wstring& section, const std::wstring& key, bool def, const std::wstring& file)
{
    const std::wstring value = ReadRaw(section, key, file);
    // Only the words: "1" and "0" are not booleans to these readers.
    if (value == L"1" || value == L"0") {
        return def;
    }
    // A text that is no known word gives the default, as a number or colour that does not parse
    // does in the readers below.
    return ParseConfigBool(value).value_or(def);
}

std::uint32_t ReadProfileColor(const std::wstring& section, const std::wstring& key, std::uint32_t def,
                               const std::wstring& file)
{
    return ParseConfigColour(ReadRaw(section, key, file)).value_or(def);
}

double ReadProfileDouble(const std::wstring& section, const std::wstring& key, double def, const std::wstring& file)
{
    return ParseConfigReal(ReadRaw(section, key, file)).value_or(def);
}

float ReadProfileFloat(const std::wstring& section, const std::wstring& key, float def, const std::wstring& file)
{
    return ParseConfigFloat(ReadRaw(section, key, file)).value_or(def);
}

int ReadProfileInt(const std::wstring& section, const std::wstring& key, int def, const std::wstring& file)
{
    return ParseConfigInt(ReadRaw(section, key, file)).value_or(def);
}

int ReadProfileIndex(const std::wstring& section, const std::wstring& key, int def, int count, const std::wstring& file)
{
    const int value = ReadProfileInt(section, key, def, file);
    // Outside 0 to count - 1 the answer is 0, not the default. This holds for the default as well:
    // 7 with a count of 5 gives 0, so the result can index a table that is not empty.
    return value < 0 || value >= count ? 0 : value;
}

// Reads up to eight hexadecimal digits after optional blanks and an optional 0x, and stops at the
// first other character. "0x1F" gives 31 and "12G" gives 18; "xyz" has no digit and gives the
// default.
int ReadProfileHex(const std::wstring& section, const std::wstring& key, int def, const std::wstring& file)
{
    const std::wstring text = ReadRaw(section, key, file);
    size_t i = text.find_first_not_of(L" \t");
    if (i == std::wstring::npos) {
        return def;
    }
    // Comparing two characters near the end of the text is allowed, as compare shortens the range
    // to what is there.
    if (text.compare(i, 2, L"0x") == 0 || text.compare(i, 2, L"0X") == 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    size_t digits = 0;
    // Eight digits fill 32 bits; further ones are ignored, so "123456789" gives 0x12345678.
    for (; i < text.size() && digits < 8; ++i, ++digits) {
        const wchar_t c = text[i];
        const int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10 : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
        if (d < 0) {
            break;
        }
        value = value * 16 + static_cast<std::uint64_t>(d);
    }
    // Going through the unsigned type keeps the bit pattern, so "ffffffff" gives -1, the value
    // that WriteProfileHex stored in that form.
    return digits == 0 ? def : static_cast<int>(static_cast<std::uint32_t>(value));
}

bool WriteProfileBool(const std::wstring& section, const std::wstring& key, bool value, const std::wstring& file)
{
    return WriteRaw(section, key, ConfigOnOff(value), file);
}

bool WriteProfileColor(const std::wstring& section, const std::wstring& key, std::uint32_t colour,
                       const std::wstring& file)
{
    return WriteRaw(section, key, ConfigColour(colour), file);
}

bool WriteProfileDouble(const std::wstring& section, const std::wstring& key, double value, const std::wstring& file)
{
    return WriteRaw(section, key, ConfigReal(value), file);
}

bool WriteProfileFloat(const std::wstring& section, const std::wstring& key, float value, const std::wstring& file)
{
    return WriteRaw(section, key, ConfigFloat(value), file);
}

bool WriteProfileInt(const std::wstring& section, const std::wstring& key, int value, const std::wstring& file)
{
    return WriteRaw(section, key, std::to_wstring(value), file);
}

bool WriteProfileHex(const std::wstring& section, const std::wstring& key, int value, const std::wstring& file)
{
    // Written without 0x and without leading zeros: 31 becomes "1f". The cast makes a negative
    // value its 32-bit pattern, which ReadProfileHex turns back into the same number.
    return WriteRaw(section, key, platform::FormatWide(L"%x", static_cast<unsigned>(value)), file);
}

bool WriteProfileUtf8(const std::wstring& section, const std::wstring& key, const std::string& utf8,
                      const std::wstring& file)
{
    return WriteRaw(section, key, platform::Utf8ToWide(utf8), file);
}

int ParseIntOr(const std::wstring& text, int def) { return ParseConfigInt(text).value_or(def); }

// Takes each level from the current document, with the caller's value as the default, and writes
// it back, so that afterwards the record and the document agree and both keys exist. Save is left
// to the caller, and without a document the levels stay as they are.
void EnsureBatteryLevels(BatteryLevels& levels)
{
    const std::shared_ptr<Config> config = instrumentConfig.GetCurrentFile();
    if (!config) {
        return;
    }
    levels.critical = config->ReadString(SECTION_BATTERY_LEVELS, L"critical", levels.critical);
    levels.shutdown = config->ReadString(SECTION_BATTERY_LEVELS, L"shutdown", levels.shutdown);
    config->SetValue(SECTION_BATTERY_LEVELS, L"critical", levels.critical);
    config->SetValue(SECTION_BATTERY_LEVELS, L"shutdown", levels.shutdown);
}
