/*
 * Creates data buffers from measurement types and settings. CreateByType maps the type ids to a
 * kind and the kind to an object; Create then gives that object its definition, analyser, limits
 * and live header. The Reset and Make helpers wrap loose settings in a fresh measurement node and
 * go through Create, without an analyser. Callers must expect an empty pointer, since an
 * unsupported type, an unset maker or a failed allocation in CreateByType all end that way.
 */
#include "buffers/BufferFactory.hpp"

#include "expr/BufferAlarmLimits.hpp"

#include "buffers/BufferKinds.hpp"
#include "utils/Logger.hpp"

#include <new>

namespace k6120 {

utils::Hook<std::unique_ptr<DataBuffer>(bool pas)> MakeFrespBuffer;

namespace {

std::unique_ptr<DataBuffer> MakeKind(BufferKind kind)
{
    // There is no default case, so a compiler that checks enum switches can report a kind added
    // without a buffer. The return after the switch covers values that are no enumerator.
    switch (kind) {
    case BufferKind::None: return nullptr;
    case BufferKind::Static: return std::make_unique<DataBufferStatic>();
    case BufferKind::Time: return std::make_unique<DataBufferTime>();
    case BufferKind::Orbit: return std::make_unique<DataBufferOrbit>();
    case BufferKind::Spec: return std::make_unique<DataBufferSpec>();
    case BufferKind::TolvekNew: return std::make_unique<DataBufferTolvekNew>();
    case BufferKind::Orda: return std::make_unique<DataBufferOrda>();
    case BufferKind::Aps: return std::make_unique<DataBufferAps>();
    case BufferKind::Frf:
    case BufferKind::Pas: {
        // Fetched once, so the test and the call use the same maker.
        const auto maker = MakeFrespBuffer.Get();
        if (!maker) {
            appLog.WriteFormatted(1, L"DataBuffer::CreateByType: frequency-response buffers are not available");
            return nullptr;
        }
        return maker(kind == BufferKind::Pas);
    }
    case BufferKind::Gaps: return std::make_unique<DataBufferGaps>();
    case BufferKind::Binary: return std::make_unique<DataBufferBinary>();
    case BufferKind::Octave: return std::make_unique<DataBufferOctave>();
    case BufferKind::Ceps: return std::make_unique<DataBufferCeps>();
    case BufferKind::Verdix: return std::make_unique<DataBufferVerdix>();
    case BufferKind::PhaseShift: return std::make_unique<DataBufferPhaseShift>();
    case BufferKind::Record: return std::make_unique<DataBufferRecord>();
    case BufferKind::Ultrasound: return std::make_unique<DataBufferUltrasound>();
    case BufferKind::FOrbit: return std::make_unique<DataBufferFOrbit>();
    case BufferKind::Image: return std::make_unique<DataBufferImage>();
    case BufferKind::Mca: return std::make_unique<DataBufferMca>();
    case BufferKind::Smax: return std::make_unique<DataBufferSmax>();
    case BufferKind::Density: return std::make_unique<DataBufferDensity>();
    case BufferKind::Tarvel: return std::make_unique<DataBufferTarvel>();
    }
    return nullptr;
}

// A measurement node with default settings and graph settings, for the holders.
MeasDefinition MeasurementNode(std::uint32_t pointId)
{
    MeasDefinition definition;
    MeasDefinition::MakeMeasurement(definition);
    // Set after MakeMeasurement, so the defaults cannot overwrite the identifier.
    definition.id = pointId;
    return definition;
}

}  // namespace

std::unique_ptr<DataBuffer> DataBuffer::CreateByType(std::int32_t typeId, std::int32_t secondTypeId,
    const DataCellTypeParam& settings)
{
    const BufferKind kind = BufferKindForType(typeId, secondTypeId, FrespModeOf(settings));
    if (kind == BufferKind::None) {
        appLog.WriteFormatted(1, L"DataBuffer::CreateByType: no buffer for type %d (second type %d)", typeId,
            secondTypeId);
        return nullptr;
    }
    // Only a lack of memory becomes a null result; other exceptions pass to the caller.
    try {
        return MakeKind(kind);
    } catch (const std::bad_alloc&) {
        appLog.WriteFormatted(1, L"DataBuffer::CreateByType: no memory for a buffer of type %d", typeId);
        return nullptr;
    }
}

std::unique_ptr<DataBuffer> DataBuffer::Create(const MeasDefinition* definition, ProjectAnalyserLink* analyser)
{
    // This refusal is silent, unlike those in CreateByType, which write to the log.
    if (definition == nullptr || definition->content.itemKind != ItemContent::MEASUREMENT)
        return nullptr;
    const DataCellTypeParam& settings = definition->content.settings.definition;
    std::unique_ptr<DataBuffer> buffer = CreateByType(settings.dataType, settings.baseDataType, settings);
    if (!buffer)
        return nullptr;
    // Held for the rest of the set-up. The return hands over only the pointer, so the buffer is
    // still alive when the guard unlocks.
    std::lock_guard guard(buffer->Mutex());
    // The buffer needs its own copy: the Reset helpers pass a local node that is gone once they
    // return.
    buffer->m_definition = *definition;
    buffer->m_analyser = analyser;
    // A point with limits in a project that keeps them in a file: graph command 26 reads it again.
    if (analyser != nullptr && !analyser->LimitsFileName().empty() && !analyser->GetPointLimits(definition->id).isNull()) {
        // The callback keeps the plain analyser pointer, so the analyser must outlive every use of
        // these limits.
        buffer->m_alarmLimits = std::make_shared<BufferAlarmLimits>(
            analyser->LimitsFileName(), 0, 0, [analyser](int& line) { return analyser->ReloadLimits(line); });
    }
    buffer->PointAtLive();
    // Taken from the buffer's live settings and stored before Clear and ResetChannels run.
    buffer->m_liveHeader.lineCount = SettingsLineCount(buffer->GetLiveSettings());
    buffer->Clear();
    buffer->ResetChannels();
    return buffer;
}

void ResetDataBuffer(std::unique_ptr<DataBuffer>& holder, const DataCellTypeParam& settings, std::uint32_t pointId)
{
    // The old buffer goes first, so the two never exist together and the holder stays empty if
    // creation fails. The settings are read afterwards, so they must not be a reference into the
    // held buffer.
    holder.reset();
    MeasDefinition definition = MeasurementNode(pointId);
    // Replaces only the measurement part; the node's graph settings keep their defaults. The
    // variant below takes over the whole settings record.
    definition.content.settings.definition = settings;
    holder = DataBuffer::Create(&definition, nullptr);
}

void ResetDataBufferFromSettings(std::unique_ptr<DataBuffer>& holder, const MeasSettings& settings, std::uint32_t pointId)
{
    holder.reset();
    MeasDefinition definition = MeasurementNode(pointId);
    definition.content.settings = settings;
    holder = DataBuffer::Create(&definition, nullptr);
}

void ResetDataBufferFromDefinition(std::unique_ptr<DataBuffer>& holder, const MeasDefinition& definition)
{
    // The same rule holds for the definition: it is read after the old buffer is gone. Its own
    // identifier is kept, and a node that is no measurement leaves the holder empty.
    holder.reset();
    holder = DataBuffer::Create(&definition, nullptr);
}

std::unique_ptr<DataBuffer> MakeDataBuffer(const DataCellTypeParam& settings, std::uint32_t pointId)
{
    // Starting from an empty holder, the reset has nothing to drop, and a failed creation returns
    // null.
    std::unique_ptr<DataBuffer> holder;
    ResetDataBuffer(holder, settings, pointId);
    return holder;
}

std::unique_ptr<DataBuffer> MakeDataBufferFromSettings(const MeasSettings& settings, std::uint32_t pointId)
{
    std::unique_ptr<DataBuffer> holder;
    ResetDataBufferFromSettings(holder, settings, pointId);
    return holder;
}

}  // namespace k6120
