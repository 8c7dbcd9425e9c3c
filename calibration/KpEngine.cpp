/*
 * Measures one input channel and turns its samples into RMS and frequency readings in the output
 * unit. PrepareDevice picks the module and channel from the settings, SetupProcessing sizes and
 * scales the processing, then ProcessBlock hands each block in millivolts to ProcessMillivolts.
 * There new settings are taken first, KpProcessing filters and collects the samples, and finished
 * readings go to the mailbox. ApplySettings and Poll touch only that mailbox, under its lock, so
 * other threads never reach the processing itself. An error is kept in SetError, which also ends
 * the measuring.
 */
#include "calibration/KpEngine.hpp"

#include "analysis/StageFilterTables.hpp"
#include "calibration/KpStatistics.hpp"
#include "instrument/Instrument.hpp"
#include "platform/Clock.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

// ---- units ------------------------------------------------------------------------------------

namespace {

struct UnitRow {
    const wchar_t* unit;
    const wchar_t* base;
    double factor;  // to the base unit
    int order;      // 0 the base quantity, -1 one integration of it, -2 two
};

// The factor and order together describe a unit: mm/s is 0.001 of the base after one integration
// of m/s2. Both spellings of the micrometre need a row, since FindUnit compares the exact text.
constexpr UnitRow UNIT_RELATIONS[] = {
    {L"V", L"V", 1.0, 0},           {L"mV", L"V", 0.001, 0},          {L"g", L"m/s2", 9.81, 0},
    {L"m/s2", L"m/s2", 1.0, 0},     {L"mm/s", L"m/s2", 0.001, -1},    {L"um", L"m/s2", 0.000001, -2},
    {L"\u00b5m", L"m/s2", 0.000001, -2}, {L"in/s", L"m/s2", 0.0254, -1}, {L"mil", L"m/s2", 0.0000254, -2},
    {L"???", L"???", 1.0, 0},
};

const UnitRow* FindUnit(const std::wstring& unit)
{
    for (const UnitRow& row : UNIT_RELATIONS) {
        if (unit == row.unit) {
            return &row;
        }
    }
    return nullptr;
}

// The key nearest to `value`; on equal distances the lower key.
template <class Map>
typename Map::const_iterator Nearest(const Map& map, double value)
{
    // An empty map gives end(), so a caller that dereferences the result needs at least one entry.
    auto best = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (std::fabs(it->first - value) < std::fabs(best->first - value)) {
            best = it;
        }
    }
    return best;
}

// Skips blanks, reads one C number; false when there is none.
bool ReadNumber(const char*& p, const char* end, double& value)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) {
        ++p;
    }
    // std::from_chars takes a minus sign but no plus, so the plus is skipped by hand.
    if (p < end && *p == '+') {
        ++p;
    }
    const auto [next, ec] = std::from_chars(p, end, value, std::chars_format::general);
    // std::from_chars also accepts "inf" and "nan", which must not get into a table searched by
    // distance.
    if (ec != std::errc() || !std::isfinite(value)) {
        return false;
    }
    p = next;
    return true;
}

void SkipPastSemicolon(const char*& p, const char* end)
{
    while (p < end && *p != ';') {
        ++p;
    }
    if (p < end) {
        ++p;
    }
}

std::wstring LastErrorText(int error) { return platform::Utf8ToWide(std::strerror(error)); }

}  // namespace

// Equal texts are related even when the table does not know them. From g to mm/s, k is 9.81 /
// 0.001 = 9810 and d is 0 - (-1) = 1: integrate once, then multiply by 9810. When the units are
// not related, k and d are left at 1 and 0.
bool KpUnitRelation(const std::wstring& a, const std::wstring& b, double& k, int& d)
{
    k = 1.0;
    d = 0;
    if (a == b) {
        return true;
    }
    const UnitRow* rowA = FindUnit(a);
    const UnitRow* rowB = FindUnit(b);
    if (rowA == nullptr || rowB == nullptr || std::wcscmp(rowA->base, rowB->base) != 0) {
        return false;
    }
    k = rowA->factor / rowB->factor;
    d = rowA->order - rowB->order;
    return true;
}

// ---- KpSensitivity ------------------------------------------------------------------------------

void KpSensitivity::Resolve(const KpSensor& sensor, const std::wstring& outputUnit, double frequency, double amplitude)
{
    errorText.clear();
    double k = 1.0;
    int d = 0;
    if (!KpUnitRelation(sensor.unit, outputUnit, k, d)) {
        errorText = L"Error unit relation";
        return;
    }
    // Set before the table is read, so that a failed read still leaves the plain unit conversion
    // in place.
    factor = k;
    orders = d;
    // The floor keeps a frequency of 0, which RunProcessingSetup passes, out of IntegrationFactor.
    frequency = std::max(frequency, 0.1);
    // The amplitude comes in the output unit; dividing by k and then by the integration factor
    // takes it back to the sensor's quantity, in which the table is kept.
    amplitude /= k;
    requestedFrequency = frequency;
    requestedAmplitude = amplitude / IntegrationFactor(d, frequency);
    sensitivity = sensor.sensitivity;
    fromTable = false;
    unit = sensor.unit;
    if (!sensor.file.empty()) {
        if (sensor.file != loadedFile && !LoadTable(sensor.file)) {
            return;
        }
        loadedFile = sensor.file;
        // The frequency is chosen first and the amplitude only within that row; nothing is
        // interpolated. With rows at 80 and 160 Hz, a request for 100 Hz uses the 80 Hz row, even
        // if the other row has a closer amplitude.
        const auto row = Nearest(table, requestedFrequency);
        const auto entry = Nearest(row->second, requestedAmplitude);
        tableFrequency = row->first;
        tableAmplitude = entry->first;
        sensitivity = entry->second;
        fromTable = true;
    } else {
        loadedFile.clear();
    }
    // A sensitivity of 0 would give an infinite factor: the readings then stay in sensor units.
    if (sensitivity == 0.0 || !std::isfinite(sensitivity)) {
        appLog.WriteFormatted(0, L"KpSensitivity::Resolve: sensitivity %g taken as 1", sensitivity);
        sensitivity = 1.0;
    }
    // The input is in millivolts, so a sensor of 100 mV per g with output in m/s2 gets 9.81 / 100
    // = 0.0981, and 50 mV become 4.905 m/s2.
    factor = k / sensitivity;
}

bool KpSensitivity::LoadTable(const std::wstring& path)
{
    table.clear();
    // The table file is a few lines; a file beyond this is no sensitivity table.
    constexpr std::streamsize MAX_LINE = 4096;
    std::ifstream in(platform::WideToUtf8(path));
    if (!in.is_open()) {
        errorText = L"Error open sensitivities\n" + LastErrorText(errno);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A longer line is not an error in itself: its first 4096 characters are parsed and the
        // rest is dropped.
        if (static_cast<std::streamsize>(line.size()) > MAX_LINE) {
            line.resize(static_cast<std::size_t>(MAX_LINE));
        }
        const char* p = line.data();
        const char* end = line.data() + line.size();
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        bool ok = ReadNumber(p, end, a);
        // Whatever follows the number in a field is passed over up to the semicolon, so "80
        // Hz;10;100" reads as 80, 10 and 100.
        SkipPastSemicolon(p, end);
        ok = ok && ReadNumber(p, end, b);
        SkipPastSemicolon(p, end);
        ok = ok && ReadNumber(p, end, c);
        // One bad line, a blank one included, rejects the whole file, so that no part of a table
        // is used.
        if (!ok) {
            table.clear();
            wchar_t text[64];
            std::swprintf(text, 64, L"Error format sensitivities (line %d)", number);
            errorText = text;
            return false;
        }
        // A later line with the same frequency and amplitude replaces the earlier sensitivity.
        table[a][b] = c;
    }
    // A read error also ends the loop above, and the lines read so far would otherwise pass for a
    // complete table.
    if (in.bad()) {
        table.clear();
        errorText = L"Error read sensitivities\n" + LastErrorText(errno);
        return false;
    }
    if (table.empty()) {
        errorText = L"Error no sensitivities";
        return false;
    }
    in.close();
    if (in.fail() && !in.eof()) {
        errorText = L"Error close sensitivities\n" + LastErrorText(errno);
        return false;
    }
    return true;
}

// ---- KpFilterChain ------------------------------------------------------------------------------

void KpFilterChain::Setup(const KpFilters& filters, int integrations, int rate, double c, double d)
{
    integrations = std::max(integrations, 0);
    // This part only drops stages; the blocks below create what is wanted and missing. A stage
    // that stays keeps its filter state, so it need not settle again. A new rate drops them all.
    if (m_configured && rate == m_rate) {
        if (filters.useDcCanceler != m_settings.useDcCanceler) {
            m_dc.reset();
        }
        if (filters.useFir != m_settings.useFir) {
            m_fir.reset();
        }
        // The high-pass and the integration are one stage, so a change of either rebuilds it.
        if (filters.hp != m_settings.hp || integrations != m_integrations) {
            m_integrator.reset();
        }
        if (filters.lp != m_settings.lp) {
            m_lowPass.reset();
        }
        if (filters.useEnvelope != m_settings.useEnvelope) {
            m_envelope.reset();
        }
    } else {
        m_dc.reset();
        m_fir.reset();
        m_integrator.reset();
        m_lowPass.reset();
        m_envelope.reset();
    }
    if (c != m_c || d != m_d) {
        m_integrator.reset();
    }
    if (filters.useDcCanceler && !m_dc) {
        m_dc.emplace();
        m_dc->Setup(rate);
    }
    if (filters.useFir && !m_fir) {
        m_fir = std::make_unique<SignalAnalysis::FirState>();
        m_fir->SetTaps(SignalAnalysis::kDecimationTaps2);
    }
    // Integrating lets any offset grow without bound, so integration without a high-pass setting
    // gets a corner of 1 Hz. With neither, the corner is 0 and there is no stage.
    const double corner = filters.hp > 0.0 ? filters.hp : (integrations > 0 ? 1.0 : 0.0);
    if (corner > 0.0 && !m_integrator) {
        m_integrator = std::make_unique<SignalAnalysis::IirIntegrator>();
        // Two integrations are the most the unit table can ask for, from acceleration to
        // displacement. If the set-up fails the stage is left out and logged, and the next Setup
        // tries again.
        if (!m_integrator->SetupIntegration(rate, corner, std::min(integrations, 2), c, d)) {
            appLog.WriteFormatted(0, L"KpFilterChain::Setup: no integrator for %g Hz at %d Hz", corner, rate);
            m_integrator.reset();
        }
    }
    // The corner must stay below the rate / 2.5: at 48000 Hz that is 19200 Hz, and from there on
    // the stage is left out without a log line.
    if (filters.lp > 0.0 && !m_lowPass && rate / filters.lp > 2.5) {
        m_lowPass = std::make_unique<SignalAnalysis::IirIntegrator>();
        if (!m_lowPass->SetupLowPass(rate, filters.lp)) {
            appLog.WriteFormatted(0, L"KpFilterChain::Setup: no low-pass for %g Hz at %d Hz", filters.lp, rate);
            m_lowPass.reset();
        }
    }
    if (filters.useEnvelope && !m_envelope) {
        m_envelope.emplace();
        m_envelope->Setup(rate);
    }
    // The next Setup compares against these values, so they are stored only after all comparisons
    // above.
    m_settings = filters;
    m_integrations = integrations;
    m_rate = rate;
    m_c = c;
    m_d = d;
    m_configured = true;
}

void KpFilterChain::Apply(double* samples, int n)
{
    if (n <= 0) {
        return;
    }
    // Each stage overwrites the samples and the next one works on its result, so the order of
    // these blocks is part of the measurement.
    if (m_dc) {
        m_dc->Filter(samples, n);
    }
    if (m_fir) {
        m_fir->FilterInPlace(samples, n);
    }
    if (m_integrator) {
        m_integrator->FilterInPlace(samples, n);
    }
    if (m_lowPass) {
        m_lowPass->FilterInPlace(samples, n);
    }
    if (m_envelope) {
        m_envelope->Process(samples, n);
    }
}

// ---- KpProcessing -------------------------------------------------------------------------------

void KpProcessing::Setup(const KpProc& proc, const KpFilters& filterSettings, double rate, double scaleValue,
                         int integrations, double c, double d, std::size_t blockRoom)
{
    measLen = proc.measLen;
    measCnt = proc.measCnt;
    settling = proc.settlingLen;
    sampleRate = rate;
    scale = scaleValue;
    rateFactor = c;
    // With a settling of 4800 samples the fade covers 4800 for the value 1, 2400 for 2 and nothing
    // otherwise.
    const int fade = proc.useSettlingHann == 1 ? proc.settlingLen : proc.useSettlingHann == 2 ? proc.settlingLen / 2 : 0;
    fadeIn.Start(std::max(fade, 0));
    // Stages with unchanged settings carry their state over, while the lists and counters below
    // start again.
    filters.Setup(filterSettings, integrations, static_cast<int>(rate), c, d);
    // Room for everything a block can add, so that measuring allocates nothing: a period may
    // pass N by up to one block, and the view list collects the settling blocks too.
    const std::size_t room = static_cast<std::size_t>(measLen) + blockRoom;
    period.clear();
    period.reserve(room);
    block.reserve(blockRoom);
    // These levels hold only when there is no settling; otherwise the settling blocks set them
    // from the signal.
    crossing.Setup(0.1, 0.1);
    crossings = 0;
    samplesSinceFirst = 0;
    frequency = 0.0;
    readings.Clear(KpReadingsTick());
    readings.lists[KP_LIST_VIEW].reserve(std::max(room, static_cast<std::size_t>(std::max<std::int64_t>(settling, 0)) + blockRoom));
    readings.lists[KP_LIST_RMS].reserve(measCnt);
    readings.lists[KP_LIST_FREQUENCY].reserve(measCnt);
}

void KpProcessing::AddBlock(const double* raw, int n)
{
    if (n <= 0) {
        return;
    }
    // The work is done on a copy, because the crossings below need the raw samples.
    block.assign(raw, raw + n);
    fadeIn.Apply(block.data(), n);
    // The fade and the filters run even on blocks that are dropped just below, so their state
    // follows the signal without a gap.
    filters.Apply(block.data(), n);
    std::vector<double>& rms = readings.lists[KP_LIST_RMS];
    std::vector<double>& view = readings.lists[KP_LIST_VIEW];
    // A full list ends the measuring until the next Setup. A count of 1 is the exception: it
    // measures on and on, each reading replacing the last.
    if (rms.size() == measCnt && measCnt != 1) {
        return;
    }
    if (settling > 0) {
        // Settling is counted in whole blocks: 1000 samples with blocks of 480 go 520, 40, -440,
        // so the fourth block is the first one measured.
        settling -= n;
        readings.tick = KpReadingsTick();
        view.insert(view.end(), block.begin(), block.end());
        // Each settling block sets the level anew, so the last one counts: a peak of 10 mV gives 7
        // mV.
        const double level = 0.7 * *std::max_element(raw, raw + n);
        crossing.Setup(level, level);
        return;
    }
    period.insert(period.end(), block.begin(), block.end());
    for (int i = 0; i < n; ++i) {
        if (crossing.Process(raw[i])) {
            if (crossings == 0) {
                crossings = 1;
                samplesSinceFirst = 0;
            } else {
                // The count still excludes the present crossing, so it equals the intervals since
                // the first one. With crossings 480 samples apart at 48000 Hz and a rateFactor of
                // 1, the second gives 1 * 48000 / 480 = 100 Hz and the third 2 * 48000 / 960 = 100
                // Hz. Each further crossing lengthens the span and makes the value finer.
                frequency = crossings * rateFactor * sampleRate / samplesSinceFirst;
                ++crossings;
            }
        }
        ++samplesSinceFirst;
    }
    // Blocks are never split: with measLen 1000 and blocks of 480, the RMS is taken over 1440
    // samples.
    if (period.size() < measLen) {
        return;
    }
    // Scaling the finished period in place gives the RMS and the view list the same output unit.
    for (double& v : period) {
        v *= scale;
    }
    const double value = Rms(period);
    // Only a count of 1 gets here with a full list. Both lists are cleared together, so that equal
    // indexes keep belonging to the same measurement.
    if (rms.size() == measCnt) {
        rms.clear();
        readings.lists[KP_LIST_FREQUENCY].clear();
    }
    readings.tick = KpReadingsTick();
    rms.push_back(value);
    readings.lists[KP_LIST_FREQUENCY].push_back(frequency);
    // The swap hands the period to the view list without copying. The buffer that comes back was
    // reserved for at least a period and a block too, so the next measurement does not allocate.
    view.swap(period);
    period.clear();
    crossings = 0;
}

// ---- KpEngine -----------------------------------------------------------------------------------

KpEngine::KpEngine() = default;

KpEngine::~KpEngine()
{
    // The loop calls this object's steps: it ends before any member goes.
    StopMeasLoop();
}

void KpEngine::ApplySettings(const KpMeasSettings& settings)
{
    std::lock_guard lock(m_mailbox.lock);
    KpMeasSettings::CopyIfChanged(settings, m_mailbox.settings);
    // While this is set, ProcessMillivolts publishes nothing, so a block still in work under the
    // old settings cannot refill the slots cleared here.
    m_mailbox.newSettings = true;
    const std::uint32_t now = KpReadingsTick();
    for (KpReadings& slot : m_mailbox.readings) {
        slot.Clear(now);
    }
}

void KpEngine::Poll(KpMeasSettings& settings, KpReadings& readings, bool& settingsChanged, bool& readingsNew)
{
    std::lock_guard lock(m_mailbox.lock);
    settingsChanged = KpMeasSettings::CopyIfChanged(m_mailbox.settings, settings);
    // The caller's own copy tells what is new to it, and the mailbox is left unchanged, so several
    // callers can poll side by side, each with its own copies.
    readingsNew = m_mailbox.readings[0].tick != readings.tick;
    if (readingsNew) {
        readings = m_mailbox.readings[0];
    }
}

std::wstring KpEngine::GetErrorText() const
{
    std::lock_guard lock(m_errorLock);
    return m_errorText;
}

bool KpEngine::IsErrorFree() const
{
    std::lock_guard lock(m_errorLock);
    return m_errorFree;
}

bool KpEngine::Start() { return StartMeasLoop(); }

void KpEngine::Stop()
{
    UserTermination(false);
    // A stop right after the start comes before the loop has made its source, when the device's
    // termination has nothing to stop yet: the loop ends all the same, at its next step.
    StopRepeating();
}

void KpEngine::SetError(const std::wstring& text)
{
    appLog.WriteFormatted(0, L"KpEngine error: %s", text.c_str());
    {
        // The inner scope releases the lock before UserTermination is called.
        std::lock_guard lock(m_errorLock);
        // Later errors are often results of the first, so only the first text is kept. Nothing
        // here sets m_errorFree back, not even a new Start.
        if (m_errorFree && m_errorText.empty()) {
            m_errorText = text;
        }
        m_errorFree = false;
    }
    UserTermination(false);
}

void KpEngine::TakeSettings()
{
    std::lock_guard lock(m_mailbox.lock);
    KpMeasSettings::CopyIfChanged(m_mailbox.settings, m_current);
    m_mailbox.newSettings = false;
}

void KpEngine::PrepareDevice()
{
    TakeSettings();
    Instrument& instrument = GetInstrument();
    const std::uint32_t c = m_current.meas.board.channel;
    const std::uint32_t perModule = instrument.GetAcPerModule();
    const std::uint32_t modules = instrument.GetModuleCount();
    ModuleSlot* slot = nullptr;
    // Channels are numbered through all modules: with 4 per module, channel 6 is module 1, channel
    // 2. The test for perModule comes first because it guards the divisions, and the one below is
    // reached only with a slot found.
    if (perModule > 0 && c < perModule * modules && c / perModule < modules) {
        slot = instrument.GetModule(c / perModule);
    }
    if (slot == nullptr) {
        SetError(L"error get modul");
        return;
    }
    m_channelInModule = static_cast<std::uint8_t>(c % perModule);
    int code = 0;
    ErrorList errors;
    if (!CreateSignalSource(slot, false, 0, true, code, errors) || !m_source) {
        SetError(L"error init device");
        return;
    }
    ModuleSetup& setup = GetModuleSetup();
    // Both set-ups start from blank values, so that nothing from an earlier cycle, such as another
    // channel, stays switched on.
    setup = ModuleSetup{};
    setup.markOnRestart = false;
    setup.moduleIndex = slot->index;
    setup.acUsed[m_channelInModule] = true;
    DeviceSetup& request = GetSourceRequest();
    request = DeviceSetup{};
    // Every source but the instrument's hardware runs at its own fixed rate.
    request.sampleRate = m_source->IsInstrumentHardware() ? static_cast<std::uint32_t>(std::max(m_current.meas.board.fsc, 1))
                                                          : m_source->GetDefaultSampleRate();
    request.moduleIndex = setup.moduleIndex;
    for (int i = 0; i < 4; ++i) {
        request.acOn[static_cast<std::size_t>(i)] = i == m_channelInModule && m_source->HasAcChannel(i) ? 1 : 0;
    }
    setup.sampleRate = request.sampleRate;
    // The supply is switched off for every channel first, so at most the measured one has it.
    for (auto& sensor : slot->channels.acSensors) {
        sensor.icp = false;
    }
    slot->channels.acSensors[m_channelInModule].icp = m_current.meas.board.icp;
    // ProcessMillivolts compares later settings with this copy to tell whether the device must be
    // set up again.
    m_boardInEffect = m_current.meas.board;
    if (!m_source->CheckChannels(request)) {
        SetError(L"error signal settings");
    }
}

void KpEngine::SetupProcessing()
{
    SetSettleBlocks(0);
    SetWaitSeconds(10);
    // The rate comes from the reader and not from the settings, because the source may run at its
    // own.
    RunProcessingSetup(GetReader().GetSampleRate(), KpProcessing::BLOCK_ROOM);
}

void KpEngine::StartProcessing(double sampleRate, std::size_t blockSamples)
{
    // The settings come first: both the copy of the board and the set-up below read m_current.
    TakeSettings();
    m_boardInEffect = m_current.meas.board;
    RunProcessingSetup(sampleRate, blockSamples);
}

void KpEngine::RunProcessingSetup(double sampleRate, std::size_t blockRoom)
{
    // Both values are kept so that ProcessMillivolts can repeat the set-up on its own when only
    // the processing settings change.
    m_sampleRate = sampleRate;
    m_blockRoom = blockRoom;
    // Values from a damaged calib.cfg size the buffers as a station's would.
    const std::wstring beyond = KpCheckLimits(m_current);
    // This must come before Setup, which reserves memory by these lengths.
    if (!beyond.empty()) {
        SetError(L"settings beyond limits: " + beyond);
        return;
    }
    KpSensitivity sensitivity;
    // Zero is passed for frequency and amplitude, so a table file gives its entry nearest to 0.1
    // Hz and, in that row, nearest to amplitude 0.
    sensitivity.Resolve(m_current.meas.sensor, m_current.output.unit, 0.0, 0.0);
    // The set-up goes on with the factor reached so far, while SetError asks the loop to end.
    if (!sensitivity.errorText.empty()) {
        SetError(sensitivity.errorText);
    }
    m_processing.Setup(m_current.meas.proc, m_current.meas.filters, sampleRate, sensitivity.factor, sensitivity.orders,
                       1.0, 1.0, blockRoom);
}

void KpEngine::ProcessBlock()
{
    DeviceDataReader& reader = GetReader();
    const int n = static_cast<int>(reader.GetSamplesPerChannel());
    const double* decoded = reader.GetChannel(m_channelInModule);
    if (decoded == nullptr || n <= 0) {
        // New settings are taken all the same.
        ProcessMillivolts(nullptr, 0);
        return;
    }
    // The decoder gives the channel in the slot sensor's units (mV / its sensitivity); the
    // station's sensor settings scale from the input's millivolts, so the slot's part goes.
    const float slotSensitivity = m_source ? m_source->GetHeader().sensors[m_channelInModule].GetSensitivity() : 1.0f;
    // With a slot sensitivity of 10, a decoded 5 goes back to 50 mV. A sensitivity of 0 counts as
    // 1.
    const double toMv = slotSensitivity != 0.0f ? slotSensitivity : 1.0;
    m_input.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        m_input[static_cast<std::size_t>(i)] = decoded[i] * toMv;
    }
    ProcessMillivolts(m_input.data(), n);
}

void KpEngine::ProcessMillivolts(const double* samples, int n)
{
    bool changed = false;
    {
        // The lock covers only the copying, so a caller of Poll or ApplySettings does not wait for
        // the filters.
        std::lock_guard lock(m_mailbox.lock);
        changed = KpMeasSettings::CopyIfChanged(m_mailbox.settings, m_current);
        m_mailbox.newSettings = false;
    }
    if (changed) {
        const KpBoard& board = m_current.meas.board;
        // These four belong to the input, which PrepareDevice sets up, so a change needs a restart
        // of the loop. Other changes only rebuild the processing. Either way this block is
        // dropped, as it was recorded before the new settings took effect.
        if (board.fsc == m_boardInEffect.fsc && board.channel == m_boardInEffect.channel && board.icp == m_boardInEffect.icp &&
            board.turnOffHipass == m_boardInEffect.turnOffHipass) {
            RunProcessingSetup(m_sampleRate, m_blockRoom);
        } else {
            RequestRestart();
        }
        return;
    }
    if (samples == nullptr || n <= 0) {
        return;
    }
    if (m_inputObserver) {
        m_inputObserver(samples, n);
    }
    m_processing.AddBlock(samples, n);
    std::lock_guard lock(m_mailbox.lock);
    // The flag is tested again because ApplySettings may have come during AddBlock, and these
    // readings would then belong to the old settings. An equal tick means that the block finished
    // nothing new to copy.
    if (!m_mailbox.newSettings && m_mailbox.readings[0].tick != m_processing.readings.tick) {
        m_mailbox.readings[0] = m_processing.readings;
    }
}
