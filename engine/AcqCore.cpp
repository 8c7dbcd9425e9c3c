/*
 * Runs a measurement: buffers become processors, processors are grouped into one module per signal
 * source, and an engine thread starts the modules and waits for them. The calls go in the order
 * Init, AddMeas for the buffers, EndInitialisation, Start; Close ends the run and is also called
 * by Init and the destructor. When a multiplexer serves two or more rows, the thread measures one
 * row at a time and moves on until none is due. m_measuring keeps that loop going, and StopModules
 * clears it from whichever thread stops the run.
 */
#include "engine/AcqCore.hpp"

#include "buffers/BufferError.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/TrendOrigin.hpp"
#include "engine/MeasCountDown.hpp"
#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "processors/ProcessorFactory.hpp"
#include "storage/FileSteps.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>

namespace {

// Atomic because the engine thread reads it in StartStep while a test may set it from another
// thread. With 2 ms the multiplexer is tried again after 100 ms.
std::atomic<std::uint32_t> g_waitStepMs{100};
// Tries of the multiplexer are spaced by 50 wait steps (5 s).
constexpr std::uint32_t MULTIPLEXER_RETRY_STEPS = 50;

// Tells which measurements AddMeas accepts without a processor. Camera and image types count
// whatever their subtype; the listed types count only with subtype 1000, so type 6 with another
// subtype still gets a processor.
bool IsNoProcessorKind(const k6120::DataCellTypeParam& settings)
{
    const std::int32_t type = settings.dataType;
    if (type == k6120::DATA_TYPE_IR_CAMERA || type == k6120::DATA_TYPE_IMAGE) {
        return true;
    }
    static constexpr std::int32_t STATIC_KINDS[] = {1, 6, 12, 15, 17, 20, 21, 26, 50, 51, 53};
    return settings.subtype == 1000 && std::find(std::begin(STATIC_KINDS), std::end(STATIC_KINDS), type) != std::end(STATIC_KINDS);
}

std::wstring NameOf(const k6120::DataBuffer& buffer)
{
    return platform::FormatWide(L"%u", buffer.GetPointId());
}

}  // namespace

std::atomic<bool> AcqCore::s_multiplexing{false};
std::atomic<bool> AcqCore::s_multiplexerWaiting{false};

void AcqCore::SetWaitStepForTest(std::uint32_t ms)
{
    g_waitStepMs = ms;
}

AcqCore::AcqCore()
{
    s_multiplexing = false;
}

AcqCore::~AcqCore()
{
    Close();
}

bool AcqCore::Init(ErrorList& errors, const std::wstring& name, std::shared_ptr<const CellNameTable::NameMap> pointNames)
{
    // Emptied before Close, which writes through these pointers: the buffers of the last run may
    // already be gone. A call to Close first would reach into deleted objects.
    m_measurements.clear();
    m_processors.clear();
    Close();
    // The sources of the last run listen to modules that Close ended: a new run makes its own.
    m_speedSourceCache.clear();
    m_serverValues.clear();
    // The tree's points read the buffers of the last run, which their owner may have deleted.
    m_tarvelRoot.reset();
    // One record shared by the processors of this run; AddMeas and AddProcessor pass it on, and
    // the online interface takes its name from it.
    m_initConditions = std::make_shared<DataProcessor::InitConditions>(DataProcessor::InitConditions{name, std::move(pointNames)});
    ClearFirstBlockTime();
    Instrument& instrument = GetInstrument();
    if (instrument.HasInvalidTachoPpr()) {
        errors.push_back(texts::Messages.TachoPulsesPerRotationInvalidValue);
        return false;
    }
    CreateOnlineBoards();
    std::size_t hardware = 0;
    // Only the presence of a hardware module matters here; the index found is not used further.
    // Without one there is no multiplexer, and the run has a single step.
    m_multiplexer = instrument.FindHwModule(hardware) ? Multiplexer::Create() : nullptr;
    // The old board is let go before the new one is made. A plain assignment would create the new
    // board while the old one still existed.
    m_temperatureBoard.reset();
    m_temperatureBoard = TemperatureBoard::Create();
    return true;
}

// Accepts a buffer for the run. Invalid settings and kinds without a processor are no failure: the
// buffer is cleared and true is returned. The others go on to AddProcessor. Call it between Init
// and EndInitialisation, as the links and speed sources are made there from what has been added.
bool AcqCore::AddMeas(k6120::DataBuffer* buffer, const void* context, int& errorCode, ErrorList& errors, ErrorList& extra)
{
    errorCode = k6120::BUFFER_ERROR_OK;
    if (buffer == nullptr) {
        errorCode = k6120::BUFFER_ERROR_UNKNOWN;
        DataProcessor::AddError(errors, L"null buffer", L"AcqCore", 874);
        return false;
    }
    // Listed before the checks, so even a buffer refused later can be found by FindBuffer and is
    // unlinked by Close.
    m_measurements.push_back(buffer);
    if (!buffer->GetMeasSettings().valid) {
        appLog.WriteFormatted(-1, L"meas %s not valid", NameOf(*buffer));
        // This processor only hands the init conditions to the buffer. It is neither bound nor
        // attached to a module and is destroyed at the end of the block.
        if (auto processor = CreateDataProcessor(*buffer, false)) {
            processor->SetInitConditions(*buffer, m_initConditions);
        }
        buffer->Clear();
        return true;
    }
    if (IsNoProcessorKind(buffer->GetLiveSettings())) {
        buffer->Clear();
        // A buffer with a condition is refused when its kind gets no processor. Only the code
        // reports it; no text is added to errors.
        if (buffer->GetCondition() != nullptr) {
            errorCode = k6120::BUFFER_ERROR_UNKNOWN;
            return false;
        }
        return true;
    }
    buffer->Clear();
    return AddProcessor(buffer, context, errorCode, errors, extra);
}

bool AcqCore::AddProcessor(k6120::DataBuffer* buffer, const void* context, int& errorCode, ErrorList& errors,
                           ErrorList& extra)
{
    if (buffer->IsBinary()) {
        return AddBinaryInput(buffer, errorCode, errors);
    }
    // Set in advance so that a failure that adds only a text, such as the tacho check in
    // AttachToModule, does not leave the code at OK.
    errorCode = k6120::BUFFER_ERROR_UNKNOWN;
    std::unique_ptr<DataProcessor> processor = CreateDataProcessor(*buffer, false);
    if (!processor) {
        errorCode = k6120::BUFFER_ERROR_UNKNOWN_DATA_TYPE;
        errors.push_back(texts::Messages.UnknownDataType);
        return false;
    }
    if (!processor->Bind(*buffer, context, errorCode, errors, extra, m_initConditions)) {
        return false;
    }
    // Taken before the call because AttachToModule gets the owning pointer by reference and may
    // leave it empty. m_processors only refers to processors that the modules own, so it must be
    // cleared before they go.
    DataProcessor* raw = processor.get();
    if (!AttachToModule(processor, errorCode, errors)) {
        return false;
    }
    m_processors.push_back(raw);
    BindToOnlineDevices(buffer);
    return true;
}

// Gives the processor to the module that reads its source, making that module when there is none.
// Two measurements on the same slot and the same sensor share a module; the same slot with another
// wireless sensor gets its own.
bool AcqCore::AttachToModule(std::unique_ptr<DataProcessor>& processor, int& errorCode, ErrorList& errors)
{
    ModuleSlot* slot = processor->GetModuleSlot();
    // The source the measurement reads: the slot's own, or the wireless sensor its channels
    // belong to.
    const std::pair<bool, std::uint32_t> identity =
        slot != nullptr ? slot->GetWirelessSensorOf(processor->GetAcChannels(), globals.IsSorbitEnabled())
                        : std::pair<bool, std::uint32_t>{false, 0};
    for (const auto& module : m_modules) {
        if (module->GetModuleSlot() == slot && module->GetSource() != nullptr &&
            module->GetSource()->GetSensorIdentity() == identity) {
            // The answer of a matching module is final: when it refuses the processor, no second
            // module is made for the same source.
            return module->AddProcessor(processor, errorCode, errors);
        }
    }
    // A new module's speed comes from its tacho: a pulse count that is no whole number makes none.
    if (slot != nullptr && Instrument::HasInvalidTachoPpr(*slot)) {
        errors.push_back(texts::Messages.TachoPulsesPerRotationInvalidValue);
        return false;
    }
    HwModul* module = GetModul(slot, identity.first, identity.second, errors);
    if (module == nullptr) {
        errorCode = k6120::BUFFER_ERROR_SIGNAL_SOURCE;
        return false;
    }
    if (!module->AddProcessor(processor, errorCode, errors)) {
        if (!module->HasProcessors()) {
            m_modules.pop_back();
        }
        return false;
    }
    return true;
}

// Finds or makes the module for a slot and sensor. m_modules owns the result, and since it holds
// pointers, a growing list does not move the modules: the returned pointer stays good until the
// module is removed.
HwModul* AcqCore::GetModul(ModuleSlot* slot, bool wireless, std::uint32_t sensor, ErrorList& errors)
{
    // The sensor number counts only for wireless sources: without this, false with 7 and false
    // with 0 would be taken for two different sources.
    const std::pair<bool, std::uint32_t> identity{wireless, wireless ? sensor : 0};
    for (const auto& module : m_modules) {
        if (module->GetModuleSlot() == slot &&
            (module->GetSource() == nullptr || module->GetSource()->GetSensorIdentity() == identity)) {
            return module.get();
        }
    }
    if (slot == nullptr) {
        DataProcessor::AddError(errors, L"null pModul", L"AcqCore", 957);
        return nullptr;
    }
    auto module = std::make_unique<HwModul>();
    int code = 0;
    if (!module->Init(slot, wireless, sensor, code, errors)) {
        appLog.WriteFormatted(-1, L"AcqCore::GetModul: Error while initializing hw modul %s", k6120::BufferErrorText(&code));
        return nullptr;
    }
    // The row is noted only after Init succeeded, so a module that could not be set up adds no
    // step.
    AddStep(slot->row);
    m_modules.push_back(std::move(module));
    return m_modules.back().get();
}

void AcqCore::AddStep(int row)
{
    // A row is kept once however many modules it has; EndInitialisation sorts the rows before the
    // run.
    if (std::find(m_steps.begin(), m_steps.end(), row) == m_steps.end()) {
        m_steps.push_back(row);
    }
}

bool AcqCore::AnyModuleBusy() const
{
    return std::any_of(m_modules.begin(), m_modules.end(), [](const auto& m) { return m->HasProcessors(); });
}

bool AcqCore::ExportText(const std::wstring& folder)
{
    for (const auto& module : m_modules) {
        for (DataProcessor* processor : module->GetSortedProcessors()) {
            // The first processor that fails ends the export. Those after it are not asked, and
            // what was written before it is not removed.
            if (processor->OffersTextExport() && !processor->WriteTextExport(folder)) {
                appLog.WriteFormatted(0, L"AcqCore::ExportText: a processor wrote no text export into %s", folder);
                return false;
            }
        }
    }
    return true;
}

// The first match in the order of AddMeas wins. With skipConditions a buffer that has a condition
// is passed over even when its id fits, so a later one with the same id can be found.
k6120::DataBuffer* AcqCore::FindBuffer(std::uint32_t id, bool skipConditions) const
{
    for (k6120::DataBuffer* buffer : m_measurements) {
        if (buffer->GetPointId() == id && !(skipConditions && buffer->GetCondition() != nullptr)) {
            return buffer;
        }
    }
    return nullptr;
}

// A source that is not found is only logged; the measurement still runs, without a status source
// from here.
void AcqCore::LinkTresholdSource(k6120::DataBuffer& buffer)
{
    const std::uint32_t id = buffer.GetMeasSettings().thresholdMeasId;
    k6120::DataBuffer* source = FindBuffer(id, true);
    if (source != nullptr) {
        buffer.SetStatusSource(source);
        appLog.WriteFormatted(-1, L"Treshold: treshold buf(%p %s); buf(%p %s)", static_cast<const void*>(source),
                              NameOf(*source), static_cast<const void*>(&buffer), NameOf(buffer));
    } else {
        appLog.WriteFormatted(-1, L"Treshold error: buf(%s); could not find treshold id %d", NameOf(buffer), id);
    }
}

// Completes the setup once the measurements have been added: links, speed sources, modules, online
// devices and servers, then the row order. The modules come after the speed sources, which are set
// on them first.
bool AcqCore::EndInitialisation(ErrorList& errors, bool flag)
{
    if (GetOnlineHooks().IsOnlineEnabled.IsSet()) {
        auto enabled = GetOnlineHooks().IsOnlineEnabled.Get();
        auto create = GetOnlineHooks().CreateInterface.Get();
        if (enabled && create && enabled()) {
            appLog.WriteFormatted(-1, L"AcqCore: registering OnlineInterface");
            m_onlineInterface = create(m_initConditions ? m_initConditions->name : std::wstring(), flag);
        }
    }
    // Done here and not in AddMeas because a buffer may name one that was added after it. Id 0
    // stands for no threshold measurement.
    for (k6120::DataBuffer* buffer : m_measurements) {
        if (buffer->GetMeasSettings().thresholdMeasId != 0) {
            LinkTresholdSource(*buffer);
        }
    }
    CreateModuleSpeedSources();
    MeasCountDown::Reset();
    bool ok = true;
    // By index: a module may ask the engine for a speed source on a module not made yet.
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        if (!m_modules[i]->EndInitialisation(m_onlineInterface.get(), errors, this)) {
            // The modules after the failing one are not completed, but the steps below still run,
            // apart from the dump files; the caller learns of the failure from the result.
            ok = false;
            break;
        }
    }
    EndOnlineDevicesInitialisation();
    MeasCountDown::TakeReferences();
    UseTemperatureBoard();
    if (m_onlineInterface) {
        appLog.WriteFormatted(-1, L"AcqCore: creating OnlineServer");
        // The interface gets bare pointers to data of this engine, so it has to be gone before
        // that data is. They are set before StartServers, so the servers have them from the start.
        m_onlineInterface->SetSpeedSources(&m_serverValues);
        m_onlineInterface->SetTarvelRoot(m_tarvelRoot.get());
        m_onlineInterface->StartServers();
    }
    m_stepIndex = 0;
    std::sort(m_steps.begin(), m_steps.end());
    // Rows 0 and 2 with a multiplexer are measured in turn; a single row, or no multiplexer, means
    // one step for the whole run.
    const bool multiplexing = m_multiplexer && m_steps.size() >= 2;
    s_multiplexing = multiplexing;
    for (const auto& module : m_modules) {
        module->SetMultiplexed(multiplexing);
    }
    if (ok && instrumentConfig.log.dumpResults) {
        const std::wstring folder = DumpFolder();
        // A dump that cannot be opened is logged only and does not make the initialisation fail.
        if (!OpenDumpFiles(folder)) {
            appLog.WriteFormatted(0, L"AcqCore::EndInitialisation: the results are not dumped into %s", folder);
        }
    }
    return ok;
}

std::wstring AcqCore::DumpFolder() { return JoinFolder(GetPaths().logFolder, L"dump"); }

bool AcqCore::OpenDumpFiles(const std::wstring& folder)
{
    // The folder is made first. The first module that cannot open its files ends the loop, leaving
    // the later ones without a dump.
    if (!k6120::EnsureDir(folder)) {
        appLog.WriteFormatted(0, L"AcqCore::OpenDumpFiles: the folder %s cannot be made", folder);
        return false;
    }
    const std::string path = platform::WideToUtf8(folder);
    for (const auto& module : m_modules) {
        if (!module->OpenDumpFiles(path)) {
            return false;
        }
    }
    return true;
}

namespace {
// The board's last good value as one DC input of a module; the board lives as long as the input.
class TemperatureDcValue final : public DcValueProvider {
public:
    explicit TemperatureDcValue(std::shared_ptr<TemperatureBoard> board) : m_board(std::move(board)) {}
    float ReadDcValue() override { return m_board->GetSharedValue().Get(); }

private:
    std::shared_ptr<TemperatureBoard> m_board;
};
}  // namespace

void AcqCore::UseTemperatureBoard()
{
    if (!m_temperatureBoard || m_temperatureBoard->GetDcChannel() < 0) {
        return;
    }
    constexpr int DC_CHANNELS_PER_MODULE = 4;
    // Board channels count through the modules, four to each: channel 6 is input 2 of module 1.
    const int channel = m_temperatureBoard->GetDcChannel();
    const int module = channel / DC_CHANNELS_PER_MODULE;
    const int input = channel % DC_CHANNELS_PER_MODULE;
    appLog.WriteFormatted(0, L"Setting temperature board as dc source / modul = %d / ch = %d", module, input);
    // Devices are made for the slots that measure, in the order of their measurements.
    const ModuleSlot* slot = GetInstrument().GetModule(static_cast<std::size_t>(module));
    for (const auto& device : m_modules) {
        if (slot != nullptr && device->GetModuleSlot() == slot) {
            device->GetReader().GetDecoder().SetDcProvider(input,
                                                           std::make_shared<TemperatureDcValue>(m_temperatureBoard));
            return;
        }
    }
    appLog.WriteFormatted(0, L"Temperature board: module %d does not measure, its value is not used", module);
}

void AcqCore::CreateModuleSpeedSources()
{
    // By index: a source may add the module it listens to.
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        const ModuleSlot* slot = m_modules[i]->GetModuleSlot();
        if (slot == nullptr || !slot->channels.speedSource) {
            continue;
        }
        const int index = static_cast<int>(i);
        appLog.WriteFormatted(-1, L"AcqCore::EndInitialisation: Creating speed source for modul %d...", index);
        auto source = CreateSpeedSource(slot->channels.speedSource.get());
        // The module is looked up again by index, as making the source may have grown m_modules
        // and made references into it invalid. The source may be null here; the log line below
        // tells which case it was.
        m_modules[i]->SetSpeedSource(source);
        appLog.WriteFormatted(-1, source ? L"AcqCore::EndInitialisation: Speed source for modul %d created."
                                         : L"AcqCore::EndInitialisation: Speed source for modul %d not created.",
                              index);
    }
}

bool AcqCore::Start(ErrorList&)
{
    m_measuring = false;
    // The last thread must be joined before m_thread is assigned: assigning to a joinable
    // std::thread ends the program. Clearing m_measuring first lets its loop run out.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_running = true;
    m_measuring = true;
    // Both events are reset before the thread exists. Later, the reset could wipe out the end of a
    // very short run, and WaitEnded would miss it.
    m_stopWake.Reset();
    m_ended.Reset();
    StartOnlineDevices();
    // The wireless-sensor pool runs while some device reads a sensor it must find first.
    bool wirelessSensors = false;
    for (const auto& module : m_modules) {
        if (module->GetSource() != nullptr) {
            // One module with a known wireless sensor is enough; a wireless source with sensor
            // number 0 does not count.
            const auto [isWireless, sensorId] = module->GetSource()->GetSensorIdentity();
            wirelessSensors = wirelessSensors || (isWireless && sensorId != 0);
        }
    }
    GetInstrument().StartSorbitPool(wirelessSensors);
    if (m_temperatureBoard) {
        m_temperatureBoard->Start();
    }
    try {
        m_thread = std::thread([this] {
            m_running = true;
            try {
                Run();
            } catch (const std::exception& e) {
                // An exception leaving the thread function would end the program, so it is logged
                // and the run is closed in the normal way.
                appLog.WriteFormatted(0, L"AcqCore::Run: %hs", std::string(e.what()));
            }
            m_running = false;
            m_ended.Set();
            try {
                // Called on the engine thread after the run is marked as ended. What is hooked in
                // must not call Close or Start directly, since both join this very thread.
                EngineEndedHook().Call();
            } catch (const std::exception& e) {
                appLog.WriteFormatted(0, L"AcqCore: end notice failed: %hs", std::string(e.what()));
            }
        });
    } catch (const std::system_error&) {
        // No thread was made, so nobody else would reset the flags or set m_ended, and a caller of
        // WaitEnded would wait for a run that does not exist.
        m_running = false;
        m_measuring = false;
        m_ended.Set();
        return false;
    }
    // Started: a run with nothing to measure may already have ended by now.
    return true;
}

namespace {

std::atomic<std::uint64_t>& FirstBlockTime()
{
    static std::atomic<std::uint64_t> time{0};
    return time;
}

}  // namespace

std::uint64_t AcqCore::GetFirstBlockTime()
{
    return FirstBlockTime().load();
}

bool AcqCore::OfferFirstBlockTime(std::uint64_t time)
{
    // Every module's loop thread offers its start; only the first offer of the run counts.
    std::uint64_t open = 0;
    // Zero means that no time has been taken yet, so it cannot be offered. After offers of 500 and
    // 700 the time stays 500, and the second call returns false.
    return time != 0 && FirstBlockTime().compare_exchange_strong(open, time);
}

void AcqCore::ClearFirstBlockTime()
{
    FirstBlockTime().store(0);
}

utils::Hook<void()>& AcqCore::EngineEndedHook()
{
    static utils::Hook<void()> hook;
    return hook;
}

utils::Hook<void()>& AcqCore::NewReadingHook()
{
    static utils::Hook<void()> hook;
    return hook;
}

bool AcqCore::Pause()
{
    // The check goes over the modules before one is paused: a single hardware source refuses the
    // pause for the whole run, and none is left paused alone.
    for (const auto& module : m_modules) {
        const ModuleSlot* slot = module->GetModuleSlot();
        if (slot == nullptr || slot->kind == SourceKind::Hardware) {
            return false;
        }
    }
    m_paused = true;
    for (const auto& module : m_modules) {
        module->Pause();
    }
    return true;
}

bool AcqCore::Resume()
{
    // The same check as in Pause, so a refused call changes nothing.
    for (const auto& module : m_modules) {
        const ModuleSlot* slot = module->GetModuleSlot();
        if (slot == nullptr || slot->kind == SourceKind::Hardware) {
            return false;
        }
    }
    m_paused = false;
    for (const auto& module : m_modules) {
        module->Resume();
    }
    return true;
}

bool AcqCore::WaitEnded(std::uint32_t timeoutMs)
{
    return m_ended.Wait(timeoutMs);
}

// Waits for the modules that StartStep started, in slices of one second and without a limit. It
// does not look at m_measuring: a stop ends the wait only because StopModules tells the modules
// themselves. The list is emptied so that a second call returns at once.
void AcqCore::WaitSteps()
{
    for (HwModul* module : m_stepModules) {
        while (!module->WaitLoopEnded(1000)) {
        }
    }
    m_stepModules.clear();
}

// The body of the engine thread: start a row, wait for its modules, finish their readings, pick
// the next row. It returns when the run has one step only, when no row is due or when a stop was
// asked for.
void AcqCore::Run()
{
    m_stepIndex = 0;
    if (m_modules.empty()) {
        m_measuring = false;
    }
    std::uint64_t now = platform::FileTimeToLocalFileTime(platform::GetSystemTimeAsFileTime()).ticks;
    // The modules share one start time, read once, so their times can be compared.
    for (const auto& module : m_modules) {
        module->SetStartTime(now, 0);
    }
    // The live trends of this run count their seconds from the first module's start.
    k6120::TrendOrigin::Reset();
    if (m_measuring) {
        StartStep();
    }
    while (m_measuring) {
        WaitSteps();
        for (const auto& module : m_modules) {
            module->FinishReading();
        }
        // Without multiplexing the one step was the whole run, and its modules have ended their
        // loops by now.
        if (!s_multiplexing) {
            m_measuring = false;
            break;
        }
        bool wrapped = false;
        // No row due ends the run: StopModules clears m_measuring and the loop is left. Whether
        // the rows wrapped round is not used here.
        if (!StepDue(m_stepIndex, wrapped)) {
            StopModules(false, false);
        } else {
            StartStep();
        }
    }
    // Needed when the loop ends from outside: a stop during StartStep may leave modules started
    // that have not been waited for. After a normal end the wait list is already empty.
    StopModules(false, false);
    WaitSteps();
    for (const auto& module : m_modules) {
        module->FinishReading();
    }
}

// Moves index to the next row to measure and tells whether there is one. With rows 0, 2 and 5 and
// index 1 it tries 5, then 0 with wrapped set, and gives up on coming back to 2. The row just
// measured is not tested itself.
bool AcqCore::StepDue(std::size_t& index, bool& wrapped) const
{
    wrapped = false;
    if (m_steps.empty()) {
        return false;
    }
    auto advance = [&] {
        if (++index >= m_steps.size()) {
            index = 0;
            wrapped = true;
        }
    };
    const bool anyTimed = std::any_of(m_modules.begin(), m_modules.end(), [](const auto& m) {
        return m->GetModuleSlot() != nullptr && m->GetModuleSlot()->startMode != 0;
    });
    // As soon as one module has a start mode other than 0, the rows simply follow each other,
    // finished or not, and this function does not end the run.
    if (anyTimed) {
        advance();
        return true;
    }
    const std::size_t start = index;
    for (;;) {
        advance();
        if (index == start) {
            return false;
        }
        for (const auto& module : m_modules) {
            if (module->GetModuleSlot() != nullptr && module->GetModuleSlot()->row == m_steps[index] && !module->AllFinished()) {
                return true;
            }
        }
    }
}

// Selects the row at the multiplexer and starts its modules; those that did start go into
// m_stepModules for WaitSteps.
void AcqCore::StartStep()
{
    m_stepModules.clear();
    SetOnlineStepChanged();
    const int row = m_steps.empty() ? 0 : m_steps[m_stepIndex];
    if (m_multiplexer && !m_steps.empty()) {
        Instrument& instrument = GetInstrument();
        const auto mode = static_cast<std::int32_t>(instrument.GetColumnCount());
        std::array<std::uint8_t, 4> flags{};
        // With a single column the ICP switches of the row's four AC sensors go along with the
        // selection; otherwise the flags stay 0.
        if (mode == 1) {
            for (const auto& module : m_modules) {
                const ModuleSlot* slot = module->GetModuleSlot();
                if (slot != nullptr && slot->row == row) {
                    for (std::size_t c = 0; c < 4; ++c) {
                        flags[c] = slot->channels.acSensors[c].icp ? 1 : 0;
                    }
                }
            }
        }
        while (m_measuring) {
            if (m_multiplexer->SelectStep(static_cast<std::uint32_t>(row), mode, flags)) {
                break;
            }
            s_multiplexerWaiting = true;
            // The pause between tries waits on the stop event, so a stop ends it without the full
            // delay. The loop then leaves with nothing selected, and the check of m_measuring
            // below keeps modules from starting.
            m_stopWake.Wait(MULTIPLEXER_RETRY_STEPS * g_waitStepMs.load());
        }
        s_multiplexerWaiting = false;
    }
    std::size_t pending = 0;
    for (int step : m_steps) {
        // Counts rows, not modules: two unfinished modules in one row add 1. While two or more
        // rows are pending the started modules are multiplexed; the last pending row is started
        // with that switched off.
        pending += std::any_of(m_modules.begin(), m_modules.end(), [step](const auto& m) {
            return m->GetModuleSlot() != nullptr && m->GetModuleSlot()->row == step && !m->AllFinished();
        }) ? 1 : 0;
    }
    const bool moreSteps = pending >= 2;
    for (const auto& module : m_modules) {
        if (!m_measuring) {
            break;
        }
        // Restarts are allowed only when there is a single row, or none, to measure.
        module->SetRestartAllowed(m_steps.size() <= 1);
        if (module->GetModuleSlot() != nullptr && module->GetModuleSlot()->row == row) {
            module->SetMultiplexed(moreSteps && s_multiplexing);
            // Only started modules are noted. WaitSteps has no time limit, so a module that never
            // began its loop could hold up the engine thread for good.
            if (module->StartStep()) {
                m_stepModules.push_back(module.get());
            }
        }
    }
}

void AcqCore::StopModules(bool user, bool check)
{
    // The flag is cleared before the event is set: an engine thread woken from its multiplexer
    // wait must already find m_measuring false, or it would try the selection again.
    m_measuring = false;
    m_stopWake.Set();
    for (const auto& module : m_modules) {
        module->Stop(user, check);
    }
    StopOnlineDevices();
    // A paused run that is stopped is no longer paused: its modules may end their loops.
    if (m_paused.exchange(false)) {
        for (const auto& module : m_modules) {
            module->Resume();
        }
    }
}

void AcqCore::RestartReadings()
{
    for (const auto& module : m_modules) {
        module->RequestRestart();
    }
}

bool AcqCore::RecordEnded() const
{
    return std::any_of(m_modules.begin(), m_modules.end(),
                       [](const auto& m) { return m->GetSource() != nullptr && m->GetSource()->IsEndOfData(); });
}

bool AcqCore::HasManualTrigger() const
{
    return std::any_of(m_modules.begin(), m_modules.end(), [](const auto& m) { return m->HasManualTrigger(); });
}

void AcqCore::ManualTrigger()
{
    for (const auto& module : m_modules) {
        if (module->HasManualTrigger()) {
            appLog.WriteFormatted(-1, L"AcqCore: manual trigger of module %d", module->GetModuleSetup().moduleIndex);
            module->ManualTrigger();
        }
    }
}

// The states come in the order of the modules. They are shared pointers, so a state can still be
// read after Close has removed its module.
std::vector<std::shared_ptr<InstrumentStatus>> AcqCore::GetProcessorStates() const
{
    std::vector<std::shared_ptr<InstrumentStatus>> states;
    for (const auto& module : m_modules) {
        states.push_back(module->GetStatus());
    }
    return states;
}

// Takes the module locks first and the device locks after them; other code that needs both kinds
// must keep to this order or risk a deadlock. The two lists must not change before UnlockAll,
// which goes through them again.
void AcqCore::LockAll()
{
    for (const auto& module : m_modules) {
        module->ModuleLock().lock();
    }
    for (const auto& device : m_onlineDevices) {
        device->IoLock().lock();
    }
}

void AcqCore::UnlockAll()
{
    for (const auto& device : m_onlineDevices) {
        device->IoLock().unlock();
    }
    for (const auto& module : m_modules) {
        module->ModuleLock().unlock();
    }
}

// Ends the run and takes the engine apart; a repeated call finds the lists it has already emptied.
// m_measurements is kept, so a later Close, also the one in the destructor, writes to the same
// buffers: they must live until then or until the next Init.
void AcqCore::Close()
{
    appLog.WriteFormatted(-1, L"AcqCore close begin");
    StopModules(false, false);
    // Joined before anything is taken apart, since Run works on the modules until it returns.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_running = false;
    for (k6120::DataBuffer* buffer : m_measurements) {
        // Buffers may point to each other as status source; the links are cut so that none refers
        // to a buffer deleted later.
        buffer->SetStatusSource(nullptr);
        buffer->SetLinked(nullptr);
    }
    // These pointers refer to processors owned by the modules, so they go first.
    m_processors.clear();
    for (const auto& module : m_modules) {
        module->Close();
    }
    m_modules.clear();
    m_stepModules.clear();
    DestroyOnlineDevices();
    TemperatureBoard::Stop(m_temperatureBoard.get());
    m_multiplexer.reset();
    s_multiplexing = false;
    s_multiplexerWaiting = false;
    // Released after the modules, which were given a bare pointer to it in EndInitialisation.
    m_onlineInterface.reset();
    m_steps.clear();
    appLog.WriteFormatted(-1, L"AcqCore close end");
}
