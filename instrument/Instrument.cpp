/*
 * Keeps the one instrument's module slots, channel counts, signal sources and brand, and answers
 * questions about them. InitCnt makes the slots from the column and module counts and has to come
 * first, since the source setters work on existing slots; InitChannelsCnt can then lower the
 * channels per module. Both send the new totals out through a hook, and channel numbers are turned
 * into module places from the same counts. The hooks are optional: each is tested before its call,
 * and a missing one has a fallback.
 */
#include "instrument/Instrument.hpp"

#include "instrument/DeviceInfo.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/SystemServices.hpp"
#include "utils/TextEncoding.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <system_error>

namespace {

// Brand names by brand id as "brand.txt" names them; 0 is no brand.
constexpr std::array<const char*, BRAND_COUNT> BRAND_NAMES = {"None",   "Brand1", "Brand2", "Brand3",
                                                              "Brand4", "Brand5", "Brand6"};
// The short words of the two brands that count angles, shown by the main window.
constexpr const wchar_t* BRAND_WORD_2 = L"B2";
constexpr const wchar_t* BRAND_WORD_3 = L"B3";

// A brand file holds one word; more than this is not a brand name.
constexpr int MAX_BRAND_WORD = 64;

constexpr std::uint32_t DEFAULT_CHANNELS_PER_MODULE = 4;
// The largest count that can replace the default of 4; a request for 4 or more just leaves the
// default in place.
constexpr std::uint32_t MAX_CHANNEL_IN_MODULE = 3;

}  // namespace

// ---- hooks -----------------------------------------------------------------------------------

HookRegistration Instrument::SetHooks(InstrumentHooks hooks)
{
    // The replaced hooks travel with the returned registration, whose callback puts them back.
    // Nested registrations have to be undone in reverse order: if A is undone before the later B,
    // undoing B brings A's hooks back.
    auto previous = std::make_shared<InstrumentHooks>(std::move(m_hooks));
    m_hooks = std::move(hooks);
    // The instrument lives for the run (a test reset assigns a fresh one in its place).
    return HookRegistration([this, previous] { m_hooks = std::move(*previous); });
}

// ---- life -------------------------------------------------------------------------------------

namespace {

// The texts that the system queries give; a failed query leaves the text empty (the query has
// logged why).
template <class Query>
std::wstring ReadSystemText(Query query)
{
    // The constructor calls this in its initializer list, so an exception that got out would keep
    // the instrument from being made at all.
    try {
        return query();
    } catch (const std::exception&) {
        return {};
    } catch (const utils::UtilsError&) {
        return {};
    }
}

}  // namespace

Instrument::Instrument()
    : m_processorName(ReadSystemText(utils::GetCpuName)), m_computerModel(ReadSystemText(utils::GetComputerModel))
{
}
Instrument::~Instrument() = default;
Instrument::Instrument(Instrument&&) noexcept = default;
Instrument& Instrument::operator=(Instrument&&) noexcept = default;

Instrument& GetInstrument()
{
    // Made on the first call, which the language guards against concurrent first calls; later use
    // of the object has no lock here.
    static Instrument instrument;
    return instrument;
}

// Assigns into the same object, so references from GetInstrument stay valid, but pointers to its
// old module slots do not.
void ResetInstrumentForTest() { GetInstrument() = Instrument(); }

// ---- counts and slots -------------------------------------------------------------------------

void Instrument::InitCnt(std::uint32_t columns, std::uint32_t modules)
{
    appLog.WriteFormatted(0, L"Instrument::InitCnt %d %d", columns, modules);
    // Equal counts keep the slots with their sources and records, and also the channels per module
    // that InitChannelsCnt set; nothing is published.
    if (columns == m_columnCount && modules == m_moduleCount) {
        appLog.WriteFormatted(0, L"Instrument::InitCnt same as before");
        return;
    }
    Clear();
    m_columnCount = columns;
    m_moduleCount = modules;
    m_acPerModule = DEFAULT_CHANNELS_PER_MODULE;
    m_dcPerModule = DEFAULT_CHANNELS_PER_MODULE;
    if (columns == 0 && modules > 0) {
        // Modules without a device to hold them: number them as one row rather than divide by 0.
        appLog.WriteFormatted(0, L"Instrument::InitCnt: %d modules without columns", modules);
    }
    m_modules.resize(modules);
    for (std::uint32_t j = 0; j < modules; ++j) {
        ModuleSlot& slot = m_modules[j];
        slot.index = static_cast<std::int32_t>(j);
        // Slots fill row by row: with 2 columns, module 5 lands in column 1, row 2.
        slot.column = static_cast<std::int32_t>(columns == 0 ? j : j % columns);
        slot.row = static_cast<std::int32_t>(columns == 0 ? 0 : j / columns);
        slot.acCount = static_cast<std::int32_t>(DEFAULT_CHANNELS_PER_MODULE);
        slot.dcCount = static_cast<std::int32_t>(DEFAULT_CHANNELS_PER_MODULE);
        slot.runBlock.trigger = slot.channels.trigger;
    }
    appLog.WriteFormatted(0, L"InitChannelsCnt::InitCnt %d %d", m_acPerModule, m_dcPerModule);
    PublishCounts();
}

void Instrument::InitChannelsCnt(int ac, int dc)
{
    appLog.WriteFormatted(0, L"InitChannelsCnt::InitCnt %d %d", ac, dc);
    m_acPerModule = DEFAULT_CHANNELS_PER_MODULE;
    m_dcPerModule = DEFAULT_CHANNELS_PER_MODULE;
    // Only a single module can have fewer channels than the default. With one module, ac = 2 and
    // dc = 5 give 2 AC and 4 DC channels; with two modules both stay at 4.
    if (m_moduleCount == 1) {
        if (ac >= 1 && ac <= static_cast<int>(MAX_CHANNEL_IN_MODULE)) {
            m_acPerModule = static_cast<std::uint32_t>(ac);
        }
        if (dc >= 1 && dc <= static_cast<int>(MAX_CHANNEL_IN_MODULE)) {
            m_dcPerModule = static_cast<std::uint32_t>(dc);
        }
    }
    PublishCounts();
    // Each slot keeps the counts asked for; the AC channels from `ac` up lose their enabled flag.
    for (ModuleSlot& slot : m_modules) {
        slot.acCount = ac;
        slot.dcCount = dc;
        // The lower bound of 0 keeps a negative count from becoming a huge index. Flags are only
        // cleared here, so going from 1 channel to 3 does not enable channels 1 and 2 again.
        for (int c = std::max(ac, 0); c < static_cast<int>(slot.acEnabled.size()); ++c) {
            slot.acEnabled[static_cast<std::size_t>(c)] = false;
        }
    }
}

// The pool goes before the slots, so its thread is stopped before they are destroyed. The channels
// per module stay, yet the totals fall to 0 with the module count, and nothing is published.
void Instrument::Clear()
{
    // The pool's own destructor stops its thread.
    m_sorbitPool.reset();
    m_modules.clear();
    m_moduleCount = 0;
    m_columnCount = 0;
}

int Instrument::GetAcTotal() const { return static_cast<int>(m_moduleCount * m_acPerModule); }

int Instrument::GetDcGroupCount() const
{
    // Multiplexed inputs give each module its own DC group, otherwise there is one per column.
    // With 2 columns, 6 modules and 4 channels that makes 24 or 8 DC channels. Without the hook
    // the inputs count as not multiplexed.
    const bool multiplexed = m_hooks.IsDcAndTachoMultiplexed && m_hooks.IsDcAndTachoMultiplexed();
    return static_cast<int>(multiplexed ? m_moduleCount : m_columnCount);
}

int Instrument::GetDcTotal() const { return static_cast<int>(m_dcPerModule) * GetDcGroupCount(); }

void Instrument::PublishCounts() const
{
    if (m_hooks.PublishChannelCounts) {
        m_hooks.PublishChannelCounts(GetAcTotal(), GetDcTotal(), GetDcGroupCount());
    }
}

// The pointer lasts until the slots are cleared or made anew, so it should not be kept across
// InitCnt.
ModuleSlot* Instrument::GetModule(std::size_t i) { return i < m_modules.size() ? &m_modules[i] : nullptr; }

const ModuleSlot* Instrument::GetModule(std::size_t i) const
{
    return i < m_modules.size() ? &m_modules[i] : nullptr;
}

// The index is written only when a slot is found; on false it keeps the caller's value.
bool Instrument::FindHwModule(std::size_t& index) const
{
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        if (m_modules[i].kind == SourceKind::Hardware) {
            index = i;
            return true;
        }
    }
    return false;
}

bool Instrument::HasRecordModule() const
{
    return std::any_of(m_modules.begin(), m_modules.end(),
                       [](const ModuleSlot& slot) { return slot.kind == SourceKind::Record; });
}

namespace {

// With 4 channels per module, channel 9 is channel 1 of module 2. If there are only two modules
// the module falls back to 0 and the channel stays 1, so a caller cannot tell this from a real
// place in module 0.
Instrument::ChannelPlace PlaceOf(std::uint32_t n, std::uint32_t perModule, std::uint32_t moduleCount)
{
    if (perModule == 0) {
        return {};
    }
    Instrument::ChannelPlace place{n / perModule, n % perModule};
    if (place.module >= moduleCount) {
        place.module = 0;
    }
    return place;
}

}  // namespace

Instrument::ChannelPlace Instrument::GetAcChannelPlace(std::uint32_t n) const
{
    return PlaceOf(n, m_acPerModule, m_moduleCount);
}

Instrument::ChannelPlace Instrument::GetDcChannelPlace(std::uint32_t n) const
{
    return PlaceOf(n, m_dcPerModule, m_moduleCount);
}

// The reverse of GetAcChannelPlace: with 4 channels per module, module 2 has channels 8 to 11. A
// module out of range gives an empty list instead of falling back to module 0.
std::vector<std::uint32_t> Instrument::GetAcChannelsOf(std::uint32_t module) const
{
    std::vector<std::uint32_t> channels;
    if (module >= m_moduleCount) {
        return channels;
    }
    for (std::uint32_t c = 0; c < m_acPerModule; ++c) {
        channels.push_back(module * m_acPerModule + c);
    }
    return channels;
}

// ---- source kinds -----------------------------------------------------------------------------

void Instrument::SetAllKinds(SourceKind kind, const std::wstring* file)
{
    // Every kind change drops the slot's record and its share of the WAV file.
    for (ModuleSlot& slot : m_modules) {
        slot.record.reset();
        slot.wav.reset();
        slot.kind = kind;
        // Kinds without a file pass null and leave the old name in the slot; GetSourceName does
        // not use it for them.
        if (file != nullptr) {
            slot.fileName = *file;
        }
    }
}

void Instrument::SetModulesHardware() { SetAllKinds(SourceKind::Hardware, nullptr); }

void Instrument::SetModulesDemoFile(const std::wstring& file)
{
    SetAllKinds(SourceKind::Demo, &file);
    RefreshSorbitPool();
}

void Instrument::SetModulesGeneratorFile(const std::wstring& file)
{
    SetAllKinds(SourceKind::Generator, &file);
    RefreshSorbitPool();
}

void Instrument::SetModulesSoundCard()
{
    SetAllKinds(SourceKind::SoundCard, nullptr);
    RefreshSorbitPool();
}

void Instrument::SetModulesMath()
{
    SetAllKinds(SourceKind::Math, nullptr);
    RefreshSorbitPool();
}

void Instrument::SetModuleDeviceId(std::size_t module, std::int32_t deviceId)
{
    if (ModuleSlot* slot = GetModule(module)) {
        slot->deviceId = deviceId;
    }
}

std::wstring Instrument::GetSourceName() const
{
    // A loaded record in any slot names the source, ahead of whatever slot 0 holds.
    for (const ModuleSlot& slot : m_modules) {
        if (slot.kind == SourceKind::Record && slot.record) {
            return slot.record->GetFileName();
        }
    }
    const ModuleSlot* first = GetModule(0);
    if (first == nullptr) {
        return L"???";
    }
    // Without a loaded record, slot 0 speaks for all slots. A WAV or record slot that has no file
    // behind it ends at the question marks.
    switch (first->kind) {
    case SourceKind::Hardware:
        return m_hooks.GetHardwareSourceName ? m_hooks.GetHardwareSourceName() : std::wstring();
    case SourceKind::Demo:
    case SourceKind::Generator:
        return first->fileName;
    case SourceKind::SoundCard:
        return L"Sound Card";
    case SourceKind::Math:
        return L"Math";
    case SourceKind::Wav:
        if (first->wav) {
            return first->wav->GetFileName();
        }
        break;
    case SourceKind::Record:
        break;
    }
    return L"???";
}

// ---- brand ------------------------------------------------------------------------------------

void Instrument::LoadBrand() { LoadBrand(GetBrandFilePath()); }

void Instrument::LoadBrand(const std::wstring& brandFile)
{
    appLog.WriteFormatted(0, L"Instruemnt: Loading brand...");
    const std::filesystem::path path(platform::WideToUtf8(brandFile));
    std::error_code ec;
    // No brand file leaves the current brand as it is, unlike a file with an unknown word, which
    // sets brand 0. The error code keeps a failed lookup from throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string word;
    in >> std::setw(MAX_BRAND_WORD) >> word;
    int brand = 0;
    // The match is exact, including case: "brand1" finds nothing and leaves 0, the same as "None".
    for (int i = 0; i < BRAND_COUNT; ++i) {
        if (word == BRAND_NAMES[static_cast<std::size_t>(i)]) {
            brand = i;
            break;
        }
    }
    SetBrand(brand);
}

void Instrument::SetBrand(int brand)
{
    // The range is tested before the value is narrowed to 8 bits, where 259 would turn into 3. An
    // unchanged brand returns early, so the hook runs only on a real change, and going back to 0
    // does not call it.
    if (brand == m_brand || brand < 0 || brand >= BRAND_COUNT) {
        return;
    }
    m_brand = static_cast<std::uint8_t>(brand);
    appLog.WriteFormatted(0, L"Instruemnt: brand: %hs", BRAND_NAMES[m_brand]);
    if (brand >= 1 && m_hooks.OnBrandChanged) {
        m_hooks.OnBrandChanged(brand);
    }
}

std::string Instrument::GetBrandName() const { return BRAND_NAMES[m_brand]; }

std::wstring Instrument::GetBrandText() const
{
    // No brand gives empty text here, while GetBrandName gives "None".
    return m_brand == 0 ? std::wstring() : platform::Utf8ToWide(BRAND_NAMES[m_brand]);
}

std::wstring Instrument::GetBrandWord() const
{
    if (m_brand == 2) {
        return BRAND_WORD_2;
    }
    if (m_brand == 3) {
        return BRAND_WORD_3;
    }
    return {};
}

bool Instrument::IsBrandWithAngles() const { return m_brand == 2 || m_brand == 3; }

// ---- apps -------------------------------------------------------------------------------------

int Instrument::InterfaceStyle() const { return m_hooks.GetInterfaceStyle ? m_hooks.GetInterfaceStyle() : 0; }

std::vector<int> Instrument::GetAvailableApps() const
{
    // The advanced balancer needs an interface style above 1 and follows the plain balancer in
    // both lists. Without the style hook the style is 0 and it is left out.
    const bool advancedBalancer = InterfaceStyle() > 1;
    std::vector<int> apps;
    if (m_acqcoreBuild) {
        apps = {APP_ANALYSER, APP_ROUTE, APP_RUNUP, APP_RECORDER, APP_BALANCER};
        if (advancedBalancer) {
            apps.push_back(APP_ADVANCED_BALANCER);
        }
        apps.insert(apps.end(), {APP_VERDIX, APP_STETHOSCOPE, APP_LUBRICATION, APP_OCTAVE, APP_BUMP_TEST, APP_ZDM,
                                 APP_ULTRASOUND, APP_MCA});
        return apps;
    }
    apps = {APP_ANALYSER, APP_RUNUP, APP_RECORDER, APP_BALANCER};
    if (advancedBalancer) {
        apps.push_back(APP_ADVANCED_BALANCER);
    }
    apps.insert(apps.end(), {APP_VERDIX, APP_LUBRICATION, APP_OCTAVE, APP_BUMP_TEST, APP_ZDM});
    return apps;
}

std::vector<std::string> Instrument::GetAvailableAppNames() const
{
    std::vector<std::string> names;
    if (!m_hooks.GetAppName) {
        return names;
    }
    // The names keep the order of GetAvailableApps, so name i belongs to app i.
    for (int app : GetAvailableApps()) {
        names.push_back(m_hooks.GetAppName(app));
    }
    return names;
}

// ---- identity and lists -----------------------------------------------------------------------

void Instrument::SetSerialNumber(const std::wstring& serial)
{
    m_serialNumber = serial;
    // Both forms have to change together, because FillDeviceInfo hands out this UTF-8 copy.
    m_serialText = platform::WideToUtf8(serial);
}

// The list runs from oldest to newest. A known value moves to the end, so adding 1 to 1, 2, 3
// gives 2, 3, 1 and drops nothing even when the list is full. Values match by exact equality, so
// two that differ in the last bit are both kept.
void Instrument::AddRecentValue(double value)
{
    const auto known = std::find(m_recentValues.begin(), m_recentValues.end(), value);
    if (known != m_recentValues.end()) {
        m_recentValues.erase(known);
    } else if (m_recentValues.size() >= MAX_RECENT_VALUES) {
        m_recentValues.erase(m_recentValues.begin());
    }
    m_recentValues.push_back(value);
}

// ---- device information -----------------------------------------------------------------------

void Instrument::FillDeviceInfo(DeviceInfo& out) const
{
    const bool virtualUse = m_hooks.IsVirtualUseWindow && m_hooks.IsVirtualUseWindow();
    if (!virtualUse) {
        const int style = InterfaceStyle();
        out.type = style == 0 ? "KM7" : style == 1 ? "KM7 II" : "KM9";
    } else {
        // A missing port hook counts as -1, no port, which selects the second type even with a
        // single column.
        const int port = m_hooks.GetMultiplexerPort ? m_hooks.GetMultiplexerPort() : -1;
        out.type = m_columnCount == 1 && port >= 0 ? "K1290" : "K2095";
    }
    out.serialNumber = m_serialText;
    // Emptied first, so that a missing version hook or a failed conversion does not leave text
    // from an earlier use of the same structure.
    out.firmware.clear();
    if (m_hooks.GetProgramVersion) {
        const std::wstring version = m_hooks.GetProgramVersion();
        std::string ansi;
        if (utils::FromWide(version.c_str(), platform::CP_THREAD_ACP, ansi)) {
            out.firmware = std::move(ansi);
        }
    }
    out.acChannelsOnBoard = static_cast<std::int32_t>(m_acPerModule);
    out.dcChannelsOnBoard = static_cast<std::int32_t>(m_dcPerModule);
    out.boards = static_cast<std::int32_t>(m_columnCount);
    // Multiplexer positions are the slots per board; an instrument without boards has none.
    out.mpx = m_columnCount == 0 ? 0 : static_cast<std::int32_t>(m_moduleCount / m_columnCount);
    out.cpu = utils::ToUtf8(m_processorName);
    out.hwVersion = utils::ToUtf8(m_hardwareVersion);
    out.charger = utils::ToUtf8(m_chargerText);
    out.modules = GetAvailableAppNames();
}
