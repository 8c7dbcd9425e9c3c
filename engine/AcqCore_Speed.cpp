// The engine's speed sources, machine groups and Tarvel value tree.

#include "engine/AcqCore.hpp"

#include "analysis/SpeedDetectionGroup.hpp"
#include "analysis/SpeedSource.hpp"
#include "buffers/BufferError.hpp"
#include "buffers/BufferFactory.hpp"
#include "buffers/BufferKinds.hpp"
#include "buffers/DataBuffer.hpp"
#include "buffers/TarvelValueNode.hpp"
#include "engine/EngineSpeedLinks.hpp"
#include "instrument/Instrument.hpp"
#include "platform/WideText.hpp"
#include "processors/DataProcessorSpec.hpp"
#include "processors/DataProcessorTarvel.hpp"
#include "processors/DataProcessorVerdix.hpp"
#include "settings/DataType.hpp"
#include "settings/SpeedSourceParam.hpp"
#include "settings/TarvelDefinitions.hpp"
#include "utils/Logger.hpp"

#include <json/writer.h>

#include <exception>

namespace {

std::wstring CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation writes the value without line breaks, so a setting takes one line of
    // the log.
    builder["indentation"] = "";
    return platform::Utf8ToWide(Json::writeString(builder, value));
}

// Null when the setting's object is not of the class its type number promises. The cases of
// MakeSpeedSource then break out to the common error line instead of reading wrong fields.
template <class T>
const T* As(const k6120::SpeedSourceParam& setting)
{
    return dynamic_cast<const T*>(&setting);
}

}  // namespace

// Null for a module number past the last one, so callers can pass on the quotient of a channel
// number unchecked.
ModuleSlot* AcqCore::SlotOf(std::uint32_t moduleNumber) const
{
    Instrument& instrument = GetInstrument();
    return moduleNumber < instrument.GetModuleCount() ? instrument.GetModule(moduleNumber) : nullptr;
}

// The error texts that GetModul collects are dropped here; callers learn of a failure from the
// null result and write their own log line.
HwModul* AcqCore::ModuleFor(std::uint32_t moduleNumber)
{
    ErrorList errors;
    ModuleSlot* slot = SlotOf(moduleNumber);
    return slot != nullptr ? GetModul(slot, false, 0, errors) : nullptr;
}

// Returns the source already made for an equal setting, or makes one and remembers it, so that
// equal settings share one object and register one listener. A missing setting and the common type
// give null and are not remembered.
std::shared_ptr<SignalAnalysis::SpeedSource> AcqCore::CreateSpeedSource(const k6120::SpeedSourceParam* setting)
{
    if (setting == nullptr || setting->GetType() == k6120::SPEED_SOURCE_COMMON) {
        return nullptr;
    }
    appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource: %s", CompactJson(k6120::WriteSpeedSourceJson(setting)));
    for (const auto& entry : m_speedSourceCache) {
        // An entry whose source could not be made is passed over, so the same setting is tried
        // afresh at the next request.
        if (entry.source && k6120::EqualSpeedSources(entry.setting.get(), setting)) {
            appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource: already created");
            return entry.source;
        }
    }
    std::shared_ptr<SignalAnalysis::SpeedSource> source;
    // A source that throws while being made counts as not created, and the caller gets null as for
    // other failures.
    try {
        source = MakeSpeedSource(*setting);
    } catch (const std::exception&) {
        appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource: unknown error");
        source.reset();
    }
    appLog.WriteFormatted(-1, source ? L"AcqCore::CreateSpeedSource: created" : L"AcqCore::CreateSpeedSource: not created");
    // The setting is cloned because the cache compares it with later requests, when the caller's
    // object may be gone. A spectrum source with line frequency has by now added an entry for its
    // inner source; the search loop has ended by then, so the growing list does not disturb it.
    m_speedSourceCache.push_back(SpeedSourceEntry{setting->Clone(), source});
    return source;
}

// Chooses the source by the setting's type. Constant sources stand alone, DC, AC and tacho sources
// are registered as listeners of a hardware module, and spectrum sources are tied to a spectrum
// processor. Null means that the module, the processor or the inner source is missing, or that
// type and class do not match.
std::shared_ptr<SignalAnalysis::SpeedSource> AcqCore::MakeSpeedSource(const k6120::SpeedSourceParam& setting)
{
    Instrument& instrument = GetInstrument();
    // At least 1, because both counts are used as divisors below.
    const std::uint32_t acPer = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    const std::uint32_t dcPer = std::max<std::uint32_t>(instrument.GetDcPerModule(), 1);
    switch (setting.GetType()) {
    case k6120::SPEED_SOURCE_NO_SPEED:
        if (As<k6120::SpeedSourceNoSpeedParam>(setting) != nullptr) {
            // No speed is expressed as a constant speed of zero, so users of the source need no
            // special case.
            return std::make_shared<SignalAnalysis::ValueSpeedSource>(0.0);
        }
        break;
    case k6120::SPEED_SOURCE_DC:
        if (const auto* dc = As<k6120::SpeedSourceDcParam>(setting)) {
            // The quotient is the module and the remainder the channel within it: with two DC
            // channels per module, channel 5 is channel 1 of module 2.
            const std::uint32_t addr = dc->channel / dcPer;
            const auto modulChannel = static_cast<int>(dc->channel % dcPer);
            appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource DC: dcChannel = %d, addr = %d, modulChannel = %d",
                                  static_cast<int>(dc->channel), static_cast<int>(addr), modulChannel);
            auto source = std::make_shared<SignalAnalysis::DcSpeedSource>(modulChannel);
            HwModul* module = ModuleFor(addr);
            if (module == nullptr) {
                appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource error: hw module not found");
                return nullptr;
            }
            // The module and the caller share the source. It is registered only after the module
            // was found, so a failed request leaves no listener behind.
            module->AddDcListener(modulChannel, source);
            return source;
        }
        break;
    case k6120::SPEED_SOURCE_VALUE:
        if (const auto* value = As<k6120::SpeedSourceValueParam>(setting)) {
            return std::make_shared<SignalAnalysis::ValueSpeedSource>(value->value);
        }
        break;
    case k6120::SPEED_SOURCE_AC_SIGNAL:
        if (const auto* ac = As<k6120::SpeedSourceAcSignalParam>(setting)) {
            // The same split as for DC, but with the AC count: with four per module, channel 6 is
            // channel 2 of module 1.
            const std::uint32_t addr = ac->channel / acPer;
            const auto modulChannel = static_cast<int>(ac->channel % acPer);
            appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource AC: acChannel = %d, addr = %d, modulChannel = %d",
                                  static_cast<int>(ac->channel), static_cast<int>(addr), modulChannel);
            auto source = std::make_shared<SignalAnalysis::AcSignalSpeedSource>(modulChannel);
            HwModul* module = ModuleFor(addr);
            if (module == nullptr) {
                appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource error: hw module not found");
                return nullptr;
            }
            module->AddAcListener(modulChannel, source);
            return source;
        }
        break;
    case k6120::SPEED_SOURCE_SPECTRUM:
        if (const auto* spectrum = As<k6120::SpeedSourceSpectrumParam>(setting)) {
            DataProcessorSpec* processor = GetDataProcessorForSpectrumSpeedSource(spectrum->channel);
            if (processor == nullptr) {
                appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource error: spectrum dp not created");
                return nullptr;
            }
            // The search range is fixed by the two speeds of the setting, unlike the
            // line-frequency case below, where it depends on another source.
            auto interval = std::make_shared<SignalAnalysis::SpeedIntervalValues>(spectrum->minimumSpeed, spectrum->maximumSpeed);
            return MakeSpectrumSource(*processor, interval, spectrum->minimumPeakRms);
        }
        break;
    case k6120::SPEED_SOURCE_SPECTRUM_WITH_LINE_FREQ:
        if (const auto* spectrum = As<k6120::SpeedSourceSpectrumWithLineFreqParam>(setting)) {
            DataProcessorSpec* processor = GetDataProcessorForSpectrumSpeedSource(spectrum->channel);
            if (processor == nullptr) {
                appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource error: spectrum dp not created");
                return nullptr;
            }
            appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource: creating speed source for line freq...");
            // Goes through CreateSpeedSource and not MakeSpeedSource, so the inner source is
            // cached and shared with others that use the same setting. A missing or common inner
            // setting gives null, and the whole source fails with it.
            auto lineSource = CreateSpeedSource(spectrum->lineFreqSpeedSource.get());
            if (!lineSource) {
                appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource error: speed source for line freq not created");
                return nullptr;
            }
            appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource: speed source for line freq created");
            auto interval = std::make_shared<SignalAnalysis::SpeedIntervalSpeedSource>(lineSource, spectrum->lineFreqCoef);
            return MakeSpectrumSource(*processor, interval, spectrum->minimumPeakRms);
        }
        break;
    case k6120::SPEED_SOURCE_TACHO:
        if (const auto* tacho = As<k6120::SpeedSourceTachoParam>(setting)) {
            appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource Tacho: addr = %d", static_cast<int>(tacho->board));
            auto source = std::make_shared<SignalAnalysis::TachoSpeedSource>();
            // The board number is already a module number, so nothing is divided here, and the
            // listener is added under index 0.
            HwModul* module = ModuleFor(tacho->board);
            if (module == nullptr) {
                appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource error: hw module not found");
                return nullptr;
            }
            module->AddTachoListener(0, source);
            return source;
        }
        break;
    case k6120::SPEED_SOURCE_SERVER:
        if (const auto* server = As<k6120::SpeedSourceServerParam>(setting)) {
            appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource server: id = %d", static_cast<int>(server->id));
            auto source = std::make_shared<SignalAnalysis::ValueSpeedSource>();
            // The source starts without a value and is kept under the server's id, so that it can
            // be found by that id later. A new source for the same id takes the place of the old
            // one in the map.
            m_serverValues[server->id] = source;
            return source;
        }
        break;
    default:
        break;
    }
    // Reached by types without a case and by settings whose class did not match their type.
    appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedSource: error uncompatible params");
    return nullptr;
}

// Both spectrum cases end here and differ only in the interval they bring. A minimum peak RMS of
// 0.5 is handed on as 0.25.
std::shared_ptr<SignalAnalysis::SpeedSource> AcqCore::MakeSpectrumSource(DataProcessorSpec& processor,
                                                                        std::shared_ptr<SignalAnalysis::SpeedInterval> interval,
                                                                        double minimumPeakRms)
{
    auto link = SpecProcessorLink::Create(processor);
    // The source compares peak energies, so its floor is the squared RMS.
    return std::make_shared<SignalAnalysis::SpectrumSpeedSource>(link.get(), std::move(interval),
                                                                 minimumPeakRms * minimumPeakRms);
}

// Wraps a speed source for use by the data processors and names the processor whose spectrum feeds
// it, if there is one.
std::shared_ptr<ProcessorSpeedSource> AcqCore::LinkForProcessors(const std::shared_ptr<SignalAnalysis::SpeedSource>& source)
{
    if (!source) {
        return nullptr;
    }
    const DataProcessor* feeder = nullptr;
    // The cast of a null pointer gives null, so a source without a spectrum processor simply
    // leaves the feeder empty.
    if (auto* link = dynamic_cast<SpecProcessorLink*>(source->GetSpectrumProcessor())) {
        feeder = &link->GetProcessor();
    }
    return std::make_shared<ProcessorSpeedLink>(source, feeder);
}

// Finds or makes the velocity spectrum for a channel. The order is: a Tarvel spectrum on the
// channel itself, the settings of one on another channel, a Verdix spectrum on the channel, the
// settings of another Verdix spectrum, and last the defaults. Borrowed or default settings lead to
// an internal buffer of the channel's own module.
DataProcessorSpec* AcqCore::GetDataProcessorForSpectrumSpeedSource(std::uint32_t acChannel)
{
    Instrument& instrument = GetInstrument();
    const std::uint32_t acPer = std::max<std::uint32_t>(instrument.GetAcPerModule(), 1);
    const std::uint32_t addr = acChannel / acPer;
    appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource: acChannel = %d, addr = %d",
                          static_cast<int>(acChannel), static_cast<int>(addr));
    // The module is looked up first, so a channel without one fails even where a spectrum could be
    // shared.
    HwModul* module = ModuleFor(addr);
    if (module == nullptr) {
        appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource error: hw module not found");
        return nullptr;
    }
    // A velocity spectrum that a Tarvel point or a Verdix measurement has on the channel is
    // shared; one on another channel lends its settings.
    const auto channelOf = [](const DataProcessorSpec& spectrum) -> std::uint32_t {
        const k6120::DataBuffer* buffer = spectrum.GetBuffer();
        // A spectrum without a buffer gets a number that matches no real channel and so counts as
        // one on another channel. That is why the buffer is tested again before settings are
        // borrowed.
        return buffer != nullptr ? buffer->GetLiveSettings().block.spectrum.channel : 0xFFFFFFFFu;
    };
    DataProcessorSpec* otherPoint = nullptr;
    DataProcessorSpec* sameVerdix = nullptr;
    DataProcessorSpec* otherVerdix = nullptr;
    for (DataProcessor* processor : m_processors) {
        if (auto* tarvel = dynamic_cast<DataProcessorTarvel*>(processor)) {
            if (auto* spectrum = dynamic_cast<DataProcessorSpec*>(tarvel->FindSpecVelProcessor())) {
                // A match on a Tarvel point ends the search at once, since nothing ranks above it.
                if (channelOf(*spectrum) == acChannel) {
                    appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource: spec vel on tarvel point found");
                    return spectrum;
                }
                // Later finds overwrite earlier ones, so the last such point in the list lends its
                // settings.
                otherPoint = spectrum;
            }
        } else if (auto* verdix = dynamic_cast<DataProcessorVerdix*>(processor)) {
            // A Verdix match is only noted, because a Tarvel point further down the list would
            // still take precedence.
            if (DataProcessorSpec* spectrum = verdix->GetSpecVelProcessor()) {
                (channelOf(*spectrum) == acChannel ? sameVerdix : otherVerdix) = spectrum;
            }
        }
    }
    k6120::DataCellTypeParam settings;
    // This test stands before the one for a Verdix on the same channel: with a Tarvel spectrum on
    // channel 1 and a Verdix on the wanted channel 2, the Tarvel settings are used for a buffer on
    // channel 2.
    if (otherPoint != nullptr && otherPoint->GetBuffer() != nullptr) {
        appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource: spec vel on other tarvel point found");
        settings = otherPoint->GetBuffer()->GetLiveSettings();
    } else if (sameVerdix != nullptr) {
        appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource: spec vel on verdix found");
        return sameVerdix;
    } else if (otherVerdix != nullptr && otherVerdix->GetBuffer() != nullptr) {
        appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource: spec vel on other verdix found");
        settings = otherVerdix->GetBuffer()->GetLiveSettings();
    } else {
        appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource: spec vel not found, default will be used");
        settings = DefaultVelocitySpectrum(acChannel);
    }
    // Borrowed settings still name the lender's channel. Without this line the new buffer would
    // measure that channel instead of the wanted one.
    settings.block.spectrum.channel = static_cast<std::uint8_t>(acChannel);
    int code = k6120::BUFFER_ERROR_OK;
    ErrorList errors;
    k6120::DataBuffer* buffer = module->GetInternalBuffer(settings, code, errors, m_initConditions);
    if (buffer == nullptr) {
        std::wstring joined;
        for (const std::wstring& text : errors) {
            joined += (joined.empty() ? L"" : L" ") + text;
        }
        appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource error: cannot create data buffer err code = %d, %s",
                              code, joined);
        return nullptr;
    }
    // The buffer alone is not enough: the speed source needs the processor that fills it. The
    // result is null if none is found or it is of another class, and both callers check for that.
    auto* processor = dynamic_cast<DataProcessorSpec*>(module->FindProcessorByBuffer(buffer));
    if (processor == nullptr) {
        appLog.WriteFormatted(-1, L"AcqCore::GetDataProcessorForSpectrumSpeedSource error: cannot create dp");
    }
    return processor;
}

k6120::DataCellTypeParam AcqCore::DefaultVelocitySpectrum(std::uint32_t acChannel)
{
    k6120::DataCellTypeParam settings;
    settings.dataType = k6120::DATA_TYPE_SPEC;
    settings.subtype = 0;
    // Type and subtype are set before this call, because the defaults are those of the data kind.
    settings.LoadKindDefaults();
    // 10 Hz to 1600 Hz in 1600 lines, one average, mm/s.
    settings.block.spectrum = k6120::SpectrumSpec{};
    // Written after the block was replaced, as the assignment above would otherwise reset the
    // channel.
    settings.block.spectrum.channel = static_cast<std::uint8_t>(acChannel);
    return settings;
}

// The group is offered to all processors without a filter here; AddToTresholdGroup is where a
// processor can decide whether it belongs to the machine.
std::shared_ptr<SignalAnalysis::TresholdGroup> AcqCore::CreateTresholdGroup(std::uint32_t machineId)
{
    appLog.WriteFormatted(-1, L"AcqCore::CreateTresholdGroup machine id %d", static_cast<int>(machineId));
    auto group = std::make_shared<SignalAnalysis::TresholdGroup>(static_cast<int>(machineId), false);
    for (DataProcessor* processor : m_processors) {
        processor->AddToTresholdGroup(group);
    }
    return group;
}

std::shared_ptr<SignalAnalysis::SpeedDetectionGroup> AcqCore::CreateSpeedDetectionGroup(std::uint32_t machineId, int row)
{
    appLog.WriteFormatted(-1, L"AcqCore::CreateSpeedDetectionGroup machine id %d, multiplex %d", static_cast<int>(machineId), row);
    auto group = std::make_shared<SignalAnalysis::SpeedDetectionGroup>(static_cast<int>(machineId), false);
    for (DataProcessor* processor : m_processors) {
        const ModuleSlot* slot = processor->GetModuleSlot();
        // Processors without a slot or in another row are left out: for row 1, slots in rows 0, 1
        // and 1 bring in two processors.
        if (slot != nullptr && slot->row == row) {
            processor->AddToSpeedDetectionGroup(group);
        }
    }
    return group;
}

// Builds the value tree depth first, one node per definition. A point is a leaf and needs an
// existing buffer, otherwise it gives null; a parent is made even when it ends up without
// children.
std::shared_ptr<k6120::TarvelValueNode> AcqCore::CreateTarvelValueNode(const k6120::TarvelDefinitionItem& node)
{
    const std::wstring name = platform::Utf8ToWide(node.name);
    if (node.point) {
        k6120::DataBuffer* buffer = FindBuffer(static_cast<std::uint32_t>(node.id), false);
        if (buffer == nullptr) {
            appLog.WriteFormatted(-1, L"AcqCore::CreateTarvelValueNode: error point node id = %d, name = %s cannot be created (nul buf)",
                                  node.id, name);
            return nullptr;
        }
        appLog.WriteFormatted(-1, L"AcqCore::CreateTarvelValueNode: point node id = %d, name = %s created", node.id, name);
        auto point = std::make_shared<k6120::TarvelValuePointNode>(dynamic_cast<k6120::DataBufferTarvel*>(buffer));
        point->id = node.id;
        return point;
    }
    auto parent = std::make_shared<k6120::TarvelValueParentNode>(node.id);
    for (const k6120::TarvelDefinitionItem& child : node.children) {
        // A child that could not be made is left out and its siblings stay: of three points with
        // one buffer missing, the parent gets two.
        if (auto made = CreateTarvelValueNode(child)) {
            parent->AddChild(std::move(made));
        }
    }
    appLog.WriteFormatted(-1, L"AcqCore::CreateTarvelValueNode: parent node id = %d, name = %s created", node.id, name);
    return parent;
}

bool AcqCore::SetTarvelTree(const k6120::TarvelDefinitionItem* root)
{
    // The new tree is complete before it replaces the old one, and a null definition clears it.
    // The result is true in either case, also when the root itself could not be made and the tree
    // is empty.
    m_tarvelRoot = root != nullptr ? CreateTarvelValueNode(*root) : nullptr;
    return true;
}

void AcqCore::SetTarvelDefinitions(const k6120::TarvelDefinitions* definitions)
{
    // Missing definitions are passed on as a null root, which removes the present tree.
    SetTarvelTree(definitions != nullptr ? &definitions->root : nullptr);
}
