/*
 * Implements the buffer kinds outside the frequency-response family. DataBufferKind hands sizing,
 * saving, loading and conversion to the store it owns, and rebuilds the base's array lists after
 * operations that may move or replace the arrays. The derived constructors mostly pick the
 * abscissa, the value ids and the store. Stored blocks travel from the history entry through the
 * reader into the store, while summaries are built from the store for the live block and from the
 * history entry for a stored one. Kinds with sub-buffers close their data file before they release
 * them.
 */
#include "buffers/BufferKinds.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBufferOld.hpp"
#include "platform/Clock.hpp"
#include "settings/DataNames.hpp"
#include "units/NoValue.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace k6120 {

utils::Hook<void(DataBufferMca& buffer, double speed, float lineFrequency)> EvaluateMotorCurrentBlock;

// ---- common part -------------------------------------------------------------------------------

DataBufferKind::DataBufferKind(std::int32_t abscissaKind, std::vector<std::uint32_t> valueIds,
    std::unique_ptr<KindBlockStore> store)
    : m_store(std::move(store))
{
    m_abscissaKind = abscissaKind;
    m_valueIds = std::move(valueIds);
    // The call is qualified because an override in a derived class cannot be reached during
    // construction. A kind that needs its own additions at once must call RefreshArrays again in
    // its constructor, as DataBufferOrda does. The store is used here, so it must not be null.
    DataBufferKind::RefreshArrays();
}

DataBufferKind::~DataBufferKind()
{
    // The store still lives here, so a pending block is written and the project told.
    CloseDataFile();
}

void DataBufferKind::RefreshArrays()
{
    // The lists refer to arrays inside the store. After anything that can reallocate those arrays
    // they have to be rebuilt, or the base would hand out stale pointers.
    KindArrayLists lists;
    m_store->ListArrays(lists);
    m_valueArrays = std::move(lists.values);
    m_secondValueArrays = std::move(lists.secondValues);
    m_byteArrays = std::move(lists.bytes);
    m_intArrays = std::move(lists.ints);
    m_unsignedArrays = std::move(lists.unsigneds);
    m_leadingValues = lists.leadingValues;
}

KindBlockSource DataBufferKind::CurrentSource() const
{
    // The null last member says that there is no history entry behind this source; LoadBlock
    // passes the entry there.
    return KindBlockSource{GetCurrentHeader(), GetCurrentSettings(), GetCurrentChannels(), nullptr};
}

void DataBufferKind::PrepareFolder(std::uint64_t timeStamp)
{
    auto* images = dynamic_cast<ImageStore*>(m_store.get());
    if (images == nullptr)
        return;
    // The folder depends on the block's time stamp, so it is set before each save or load. Without
    // a files folder it is emptied, so that the folder of an earlier block does not linger.
    images->folder = m_filesFolder.empty()
        ? std::wstring()
        : GetImagePath(m_filesFolder, static_cast<std::int32_t>(GetPointId()), platform::FileTime{timeStamp});
}

void DataBufferKind::Resize(std::int32_t n)
{
    // A failed allocation is only logged and the caller is not told. The lists are rebuilt in both
    // cases, so that they match what the store now holds.
    if (!m_store->Resize(n))
        appLog.WriteFormatted(1, L"DataBuffer::Resize: point %u: no memory for %d lines", GetPointId(), n);
    RefreshArrays();
}

std::int32_t DataBufferKind::DataSize(std::int32_t n) const { return m_store->DataSize(n); }

// A spectrum kind's block into the flag-record layout that old files keep for spectra (types 4,
// 48 and 54): each value with a clear flag. False for every other pair of kind and object.
bool DataBufferKind::CopyToFlagRecords(DataBufferOld& legacy, std::int32_t n)
{
    auto* records = dynamic_cast<DataBufferOldTime*>(&legacy);
    const auto* spectrum = dynamic_cast<const SpecStore*>(m_store.get());
    if (records == nullptr || spectrum == nullptr)
        return false;
    // The header's count may exceed what the store holds: with 1000 lines in the header and a
    // capacity of 800, 800 are copied. A negative count becomes 0.
    const std::int32_t lines = std::clamp(n, 0, spectrum->Capacity());
    try {
        records->Resize(static_cast<std::uint32_t>(lines));
    } catch (const std::bad_alloc&) {
        appLog.WriteFormatted(1, L"DataBuffer::CopyTo: point %u: no memory for %d lines", GetPointId(), lines);
        // True although nothing was copied: it means that the pair was recognised. False would
        // send CopyTo on to the general byte image, which does not fit flag records.
        return true;
    }
    for (std::int32_t i = 0; i < lines; ++i)
        records->SetLine(i, 0, spectrum->values[static_cast<std::size_t>(i)]);
    return true;
}

void DataBufferKind::CopyTo(DataBufferOld& legacy)
{
    const std::int32_t n = GetCurrentHeader().lineCount;
    // The flag-record case must come first, because the general path below would copy plain values
    // into a layout that also holds a flag for each line.
    if (CopyToFlagRecords(legacy, n))
        return;
    std::vector<std::uint8_t> image = m_store->LegacyImage(n);
    if (auto* bytes = dynamic_cast<DataBufferOldBytes*>(&legacy)) {
        // A byte object takes over the whole image, whatever its length, so it needs no Resize and
        // no size check.
        bytes->Bytes() = std::move(image);
        return;
    }
    try {
        legacy.Resize(static_cast<std::uint32_t>(std::max(n, 0)));
    } catch (const std::bad_alloc&) {
        appLog.WriteFormatted(1, L"DataBuffer::CopyTo: point %u: no memory for %d lines", GetPointId(), n);
        return;
    }
    std::uint8_t* payload = legacy.Data();
    // A negative byte size is raised to 0 before the cast, which would otherwise turn it into a
    // huge length.
    const std::size_t size = static_cast<std::size_t>(std::max(legacy.ByteSize(), 0));
    if (payload == nullptr || image.empty())
        return;
    // Copies only what both sides have room for: an image of 24 bytes into an object of 16 copies
    // 16.
    std::memcpy(payload, image.data(), std::min(size, image.size()));
}

void DataBufferKind::CopyFrom(const DataBufferOld& legacy)
{
    const std::uint8_t* payload = legacy.Data();
    const std::size_t size = static_cast<std::size_t>(std::max(legacy.ByteSize(), 0));
    std::int32_t n = GetCurrentHeader().lineCount;
    const bool arrayKind = dynamic_cast<LineArraysStore*>(m_store.get()) != nullptr ||
        dynamic_cast<SpecStore*>(m_store.get()) != nullptr || dynamic_cast<OctaveStore*>(m_store.get()) != nullptr;
    if (arrayKind) {
        // The array kinds take the object's line count.
        n = legacy.GetCount();
        // Only the live header takes the new count. When a stored block is on show, its header in
        // the history is left as it is.
        if (ShowsLiveBlock())
            m_liveHeader.lineCount = n;
        // The arrays must have their new size before FromLegacyImage fills them. The call is
        // virtual, so a spectrum also sizes its extra array.
        Resize(n);
    }
    std::span<const std::uint8_t> bytes = payload != nullptr ? std::span(payload, size) : std::span<const std::uint8_t>();
    // Old spectra kept a flag record per line; today's spectrum holds the plain values.
    std::vector<std::uint8_t> plain;
    const auto* records = dynamic_cast<const DataBufferOldTime*>(&legacy);
    if (records != nullptr && dynamic_cast<SpecStore*>(m_store.get()) != nullptr) {
        const std::int32_t lines = std::clamp(n, 0, legacy.GetCount());
        // Eight bytes per line, the size of a double: 3 lines make 24 bytes. The flags of the old
        // records are dropped.
        plain.resize(8 * static_cast<std::size_t>(lines));
        for (std::int32_t i = 0; i < lines; ++i) {
            const double sample = records->GetSample(i);
            std::memcpy(plain.data() + 8 * static_cast<std::size_t>(i), &sample, 8);
        }
        // The span only refers to the vector, which is why the vector is declared outside this
        // block: it has to live until FromLegacyImage has read it.
        bytes = plain;
    }
    if (!m_store->FromLegacyImage(n, bytes))
        appLog.WriteFormatted(1, L"DataBuffer::CopyFrom: point %u: the legacy block is too short", GetPointId());
    // Runs after a failed conversion too, since the store may have changed part of its arrays.
    RefreshArrays();
}

double* DataBufferKind::GetPrimaryArray() { return m_store->GetPrimaryArray(); }

// The array lists are not rebuilt here, so a store's Recompute has to work in place and must not
// move its arrays.
void DataBufferKind::Recompute() { m_store->Recompute(CurrentSource()); }

void DataBufferKind::ResetKind()
{
    m_store->ResetKind();
    RefreshArrays();
}

bool DataBufferKind::Save(Stream& stream, std::uint32_t& written)
{
    PrepareFolder(GetCurrentHeader().timeStamp);
    return m_store->Save(stream, GetCurrentHeader().lineCount, written);
}

bool DataBufferKind::LoadBlock(std::size_t index)
{
    // An index past the history is refused without a log entry and leaves the arrays untouched,
    // unlike a block that exists but cannot be read.
    if (index >= m_history.Count())
        return false;
    const BlockEntry& entry = m_history.At(index);
    const KindBlockSource source{entry.header, entry.settings, entry.channels, &entry};
    PrepareFolder(entry.header.timeStamp);
    bool loaded = false;
    // Some stores keep their values in the history entry itself, and a block with no data bytes
    // has nothing in the file. Both load from the entry alone, with an empty span.
    if (m_store->ValuesInHistory() || entry.header.dataBytes == 0) {
        loaded = m_store->Load(source, {});
    } else if (ReadStoredBlock(index, m_reader)) {
        loaded = m_store->Load(source, std::span(m_reader.Data().data(), m_reader.Size()));
    } else {
        // Without this the arrays would still show the values of the block loaded before.
        m_store->ZeroArrays();
    }
    if (!loaded)
        appLog.WriteFormatted(1, L"DataBuffer::LoadBlock: point %u: stored block %u cannot be read", GetPointId(),
            static_cast<unsigned>(index));
    RefreshArrays();
    return loaded;
}

void DataBufferKind::FillSummary(ReadingSummary& summary) const
{
    // Up to three values are taken from the store. The rest stay NoValue, so a store with two
    // summary values leaves the third marked as missing instead of 0.
    std::array<double, 3> values{NoValue(), NoValue(), NoValue()};
    for (std::int32_t i = 0; i < std::min<std::int32_t>(m_store->SummaryCount(), 3); ++i)
        values[static_cast<std::size_t>(i)] = m_store->SummaryValue(i);
    summary = MakeReadingSummary(m_liveHeader, values[0], values[1], values[2]);
}

void DataBufferKind::FillSummaryFrom(ReadingSummary& summary, const BlockEntry& entry) const
{
    std::array<double, 3> values{NoValue(), NoValue(), NoValue()};
    // A binary block keeps its state in a field of its own, not in the entry's value list.
    if (dynamic_cast<const BinaryStore*>(m_store.get()) != nullptr) {
        values[0] = entry.binaryValue;
    } else {
        const auto count = static_cast<std::size_t>(std::min<std::int32_t>(m_store->SummaryCount(), 3));
        // Both limits are needed: the store says how many values the kind has, but an entry may
        // carry fewer. The store's present values are not used, so no block has to be loaded for a
        // history summary.
        for (std::size_t i = 0; i < count && i < entry.values.size(); ++i)
            values[i] = entry.values[i];
    }
    summary = MakeReadingSummary(entry.header, values[0], values[1], values[2]);
}

// ---- value kinds -------------------------------------------------------------------------------

bool DataBufferValueKind::SetCondition(const ConditionRecord& condition)
{
    StoreCondition(condition);
    return true;
}

bool DataBufferValueKind::CheckCondition(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags)
{
    // The shared check handles the two ignore options and the flags. This kind adds only the test
    // itself, made on slot 0 of the store.
    return CheckConditionWith(ignoreIcp, ignoreOverloads, flags,
        [this](const ConditionRecord& condition) { return ConditionHolds(condition, Values().values[0]); });
}

DataBufferStatic::DataBufferStatic()
    : DataBufferValueKind(ABSCISSA_NONE, {1}, std::make_unique<ValueKindStore>(ValueKindStore::Kind::Static))
{
}

// DataBufferSmax is built through this constructor too, so it has the same value ids and the same
// store layout.
DataBufferAps::DataBufferAps()
    : DataBufferValueKind(ABSCISSA_NONE, {7, 9, 10, 11, 12}, std::make_unique<ValueKindStore>(ValueKindStore::Kind::Aps))
{
}

DataBufferGaps::DataBufferGaps()
    : DataBufferKind(ABSCISSA_NONE, {4, 5, 2, 3}, std::make_unique<ValueKindStore>(ValueKindStore::Kind::Gaps))
{
}

DataBufferPhaseShift::DataBufferPhaseShift()
    : DataBufferKind(ABSCISSA_NONE, {8, 9, 18, 13, 14}, std::make_unique<ValueKindStore>(ValueKindStore::Kind::PhaseShift))
{
}

DataBufferBinary::DataBufferBinary() : DataBufferKind(ABSCISSA_NONE, {}, std::make_unique<BinaryStore>()) {}

bool DataBufferBinary::SetCondition(const ConditionRecord& condition)
{
    StoreCondition(condition);
    return true;
}

bool DataBufferBinary::CheckCondition(bool ignoreIcp, bool ignoreOverloads, std::uint32_t& flags)
{
    // Same scheme as the value kinds, but the condition is tested against the state byte instead
    // of a double.
    return CheckConditionWith(ignoreIcp, ignoreOverloads, flags,
        [this](const ConditionRecord& condition) { return ConditionHoldsForByte(condition, State()); });
}

namespace {

// A sub-buffer: the default settings of its type with the changes the owner makes.
template <class Change>
std::unique_ptr<DataBuffer> MakeSubBuffer(std::int32_t type, std::uint32_t pointId, Change change)
{
    // The order matters: the type is set first because the defaults are loaded for it, and the
    // owner's changes come last so that the defaults cannot overwrite them.
    DataCellTypeParam settings = DataCellTypeParam::Default();
    settings.dataType = static_cast<DataType>(type);
    settings.LoadKindDefaults();
    change(settings);
    auto sub = MakeDataBuffer(settings, pointId);
    // The result may be null when no buffer can be made for the type. ClearSub accepts that, but
    // code that dereferences a sub-buffer directly does not.
    if (sub)
        sub->SetSpeedOverride(true, 0.0);
    else
        appLog.WriteFormatted(1, L"DataBuffer: point %u: no sub-buffer of type %d", pointId, type);
    return sub;
}

void ClearSub(const std::unique_ptr<DataBuffer>& sub)
{
    if (sub) {
        // Takes the sub-buffer's own lock for the time of the clear.
        std::lock_guard guard(sub->Mutex());
        sub->Clear();
    }
}

// The setters take a pointer, so the value is passed by copy to have an address. Callers name the
// type explicitly because a literal such as 0 would be deduced as int and conflict with a setter
// for std::uint8_t.
template <class T>
void SetField(bool (DataCellTypeParam::*setter)(const T*), DataCellTypeParam& settings, T value)
{
    (settings.*setter)(&value);
}

// Overall value of channel 1 over a band.
void Overall(DataCellTypeParam& s, DetectTypes detection, float low, float high, std::int32_t samples, Unit unit)
{
    SetField<DetectTypes>(&DataCellTypeParam::SetDetectType, s, detection);
    SetField<float>(&DataCellTypeParam::SetFmin, s, low);
    // Channels count from zero here, so 0 is channel 1.
    SetField<std::uint8_t>(&DataCellTypeParam::SetChannel, s, 0);
    SetField<std::int32_t>(&DataCellTypeParam::SetNumSamples, s, samples);
    SetField<Unit>(&DataCellTypeParam::SetUnit, s, unit);
    SetField<std::uint32_t>(&DataCellTypeParam::SetNumAvg, s, 1);
    SetField<float>(&DataCellTypeParam::SetFmax, s, high);
}

void Spectrum(DataCellTypeParam& s, float low, float high, std::int32_t lines, Unit unit)
{
    SetField<float>(&DataCellTypeParam::SetFmin, s, low);
    SetField<float>(&DataCellTypeParam::SetFmax, s, high);
    SetField<std::uint8_t>(&DataCellTypeParam::SetChannel, s, 0);
    SetField<std::int32_t>(&DataCellTypeParam::SetLines, s, lines);
    SetField<Unit>(&DataCellTypeParam::SetUnit, s, unit);
    SetField<std::uint32_t>(&DataCellTypeParam::SetNumAvg, s, 1);
}

}  // namespace

DataBufferUltrasound::DataBufferUltrasound()
    : DataBufferKind(ABSCISSA_NONE, {17, 19}, std::make_unique<ValueKindStore>(ValueKindStore::Kind::Ultrasound))
{
    // The two sub-buffers share band, sample count and unit, and differ only in the detection
    // type, 1 and 3.
    m_sub[0] = MakeSubBuffer(DATA_TYPE_WIDEBAND, GetPointId(),
        [](DataCellTypeParam& s) { Overall(s, 1, 30000.0f, 50000.0f, 65536, UNIT_PA); });
    m_sub[1] = MakeSubBuffer(DATA_TYPE_WIDEBAND, GetPointId(),
        [](DataCellTypeParam& s) { Overall(s, 3, 30000.0f, 50000.0f, 65536, UNIT_PA); });
}

DataBufferUltrasound::~DataBufferUltrasound()
{
    // Closing may still write a pending block, so it comes while this object and its sub-buffers
    // are whole; in the base destructor the overrides of this class are out of reach. The base
    // closes again, so CloseDataFile has to accept a second call.
    CloseDataFile();
    m_sub[1].reset();
    m_sub[0].reset();
}

void DataBufferUltrasound::ResetKind()
{
    DataBufferKind::ResetKind();
    ClearSub(m_sub[0]);
    ClearSub(m_sub[1]);
}

// ---- line kinds ----------------------------------------------------------------------------------

bool DataBufferLines::LoadReference(const std::wstring& pointFolder)
{
    (void)pointFolder;
    return true;
}

DataBufferTime::DataBufferTime() : DataBufferTime(LineArraysStore::Kind::Time) {}

DataBufferTime::DataBufferTime(LineArraysStore::Kind kind)
    : DataBufferLines(ABSCISSA_TIME, {3}, std::make_unique<LineArraysStore>(kind))
{
}

double* DataBufferTime::GetMainArray() { return Arrays().GetPrimaryArray(); }

DataBufferTolvekNew::DataBufferTolvekNew() : DataBufferTime(LineArraysStore::Kind::TolvekNew) {}

bool DataBufferTolvekNew::Save(Stream& stream, std::uint32_t& written)
{
    // Set before the base class saves, because the mark must describe the samples that are about
    // to be written.
    m_liveHeader.sampleForm = 1;
    return DataBufferKind::Save(stream, written);
}

DataBufferTolvek::DataBufferTolvek()
    : DataBufferLines(ABSCISSA_TIME, {15, 16}, std::make_unique<LineArraysStore>(LineArraysStore::Kind::Tolvek))
{
}

DataBufferOrbit::DataBufferOrbit()
    : DataBufferLines(ABSCISSA_TIME, {4, 5, 2, 3}, std::make_unique<LineArraysStore>(LineArraysStore::Kind::Orbit))
{
}

DataBufferCeps::DataBufferCeps()
    : DataBufferLines(ABSCISSA_QUEFRENCY, {17}, std::make_unique<LineArraysStore>(LineArraysStore::Kind::Ceps))
{
}

double* DataBufferCeps::GetMainArray() { return Arrays().GetPrimaryArray(); }

DataBufferOctave::DataBufferOctave() : DataBufferLines(ABSCISSA_OCTAVE, {6}, std::make_unique<OctaveStore>()) {}

double* DataBufferOctave::GetMainArray() { return Arrays().Bands(); }

DataBufferSpec::DataBufferSpec() : DataBufferLines(ABSCISSA_FREQUENCY, {6, 9, 20, 21}, std::make_unique<SpecStore>()) {}

// A plain Resize derives the extra array's length from the current settings; use ResizeWith when
// the length is already known.
void DataBufferSpec::Resize(std::int32_t n) { ResizeWith(n, SpecStore::ExtraCountOf(GetCurrentSettings())); }

void DataBufferSpec::ResizeWith(std::int32_t n, std::int32_t m)
{
    // The store's Resize receives only n, so the extra count has to be in place beforehand. The
    // qualified call below avoids this class's own Resize, which would replace m by the count from
    // the settings.
    Arrays().SetExtraCount(m);
    DataBufferKind::Resize(n);
}

double* DataBufferSpec::GetMainArray() { return Arrays().GetPrimaryArray(); }

bool DataBufferSpec::LoadValues(std::size_t index, double* destination, std::int32_t n)
{
    // A local reader and the caller's array are used, so the values do not go through the spectrum
    // on show. The destination must have room for n doubles.
    BlockReader reader;
    const bool loaded = ReadStoredBlock(index, reader) &&
        SpecStore::LoadValues(std::span(reader.Data().data(), reader.Size()), destination, n);
    RefreshArrays();
    return loaded;
}

void DataBufferSpec::RefreshArrays()
{
    DataBufferKind::RefreshArrays();
    SpecStore& spec = Arrays();
    // Entry 0 is written in both branches below, so no pointer from an earlier size or type
    // survives a refresh.
    const std::int32_t effective = GetCurrentSettings().GetEffectiveKind();
    // The online server sends no array for order spectra.
    if (effective == DATA_TYPE_ORDER_SPECTRUM || spec.values.empty())
        m_exportedArrays[0] = ExportedArray{};
    else
        m_exportedArrays[0] = ExportedArray{spec.values.data(), spec.Lines()};
}

DataBufferOrda::DataBufferOrda() : DataBufferLines(ABSCISSA_ORDERS, {7, 9, 22, 23}, std::make_unique<OrdaStore>())
{
    // The base constructor ran only its own version, so without this call the two exported arrays
    // would be missing until the next refresh.
    RefreshArrays();
}

void DataBufferOrda::RefreshArrays()
{
    DataBufferKind::RefreshArrays();
    // Both arrays have the fixed length ORDERS, whatever line count the header gives.
    m_exportedArrays[0] = ExportedArray{Arrays().amplitudes.data(), OrdaStore::ORDERS};
    m_exportedArrays[1] = ExportedArray{Arrays().phases.data(), OrdaStore::ORDERS};
}

DataBufferFOrbit::DataBufferFOrbit() : DataBufferLines(ABSCISSA_ORDERS, {7, 9, 7, 9}, std::make_unique<FOrbitStore>())
{
    m_secondView.spacing = -1;
}

DataBufferTolvek2::DataBufferTolvek2() : DataBufferKind(ABSCISSA_NONE, {}, std::make_unique<StubStore>(34)) {}

DataBufferSpec2::DataBufferSpec2() : DataBufferKind(ABSCISSA_NONE, {}, std::make_unique<StubStore>(16)) {}

// ---- evaluation records ------------------------------------------------------------------------

DataBufferVerdixVal::DataBufferVerdixVal(bool tarvel)
    : DataBufferKind(ABSCISSA_NONE, {}, std::make_unique<VerdixStore>(tarvel))
{
}

std::vector<double> DataBufferVerdixVal::ExpandToThresholds(std::span<const double> list) const
{
    // The first entry is kept and the second is repeated until there is one per threshold; later
    // entries are ignored. With four thresholds {2, 5} becomes {2, 5, 5, 5}, while {2} stays {2}
    // and an empty list stays empty.
    std::vector<double> result;
    if (list.empty())
        return result;
    result.push_back(list[0]);
    if (list.size() >= 2) {
        while (result.size() < m_thresholdValues.size())
            result.push_back(list[1]);
    }
    return result;
}

DataBufferVerdix::DataBufferVerdix() : DataBufferVerdixVal(false)
{
    // The positions are fixed: 0 and 2 measure in mm/s, 1 in g, and 3 gives amplitude and phase.
    // PropagateSettings addresses them by these indices, so reordering them here would send the
    // lower frequencies to the wrong sub-buffers.
    const std::uint32_t id = GetPointId();
    m_sub[0] = MakeSubBuffer(DATA_TYPE_WIDEBAND, id, [](DataCellTypeParam& s) { Overall(s, 0, 10.0f, 1000.0f, 4096, UNIT_MM_S); });
    m_sub[1] = MakeSubBuffer(DATA_TYPE_WIDEBAND, id, [](DataCellTypeParam& s) { Overall(s, 0, 500.0f, 25600.0f, 65536, UNIT_G); });
    m_sub[2] = MakeSubBuffer(DATA_TYPE_SPEC, id, [](DataCellTypeParam& s) { Spectrum(s, 10.0f, 800.0f, 800, UNIT_MM_S); });
    m_sub[3] = MakeSubBuffer(DATA_TYPE_APS, id, [](DataCellTypeParam& s) {
        SetField<std::uint8_t>(&DataCellTypeParam::SetChannel, s, 0);
        SetField<Unit>(&DataCellTypeParam::SetUnit, s, UNIT_MM_S);
        SetField<std::uint32_t>(&DataCellTypeParam::SetNumAvg, s, 1);
        SetField<std::uint32_t>(&DataCellTypeParam::SetResolution, s, 8);
        SetField<double>(&DataCellTypeParam::SetFrequency, s, 0.0);
    });
}

DataBufferVerdix::~DataBufferVerdix()
{
    CloseDataFile();
    // Releases the sub-buffers in reverse order of creation, after the file is closed.
    for (auto it = m_sub.rbegin(); it != m_sub.rend(); ++it)
        it->reset();
}

const Unit* DataBufferVerdix::GetUnit(std::uint32_t index) const
{
    // Static because the caller receives a pointer, which must stay valid after the return.
    static const Unit g = UNIT_G;
    static const Unit velocity = UNIT_MM_S;
    return index != 0 ? &velocity : &g;
}

void DataBufferVerdix::ResetKind()
{
    DataBufferKind::ResetKind();
    for (const auto& sub : m_sub)
        ClearSub(sub);
}

void DataBufferVerdix::PropagateSettings()
{
    // The owner's lock is taken first and then one sub-buffer's lock at a time. Code that needs
    // both must keep this order, or two threads can block each other. All four sub-buffers must
    // exist, as they are dereferenced without a test.
    std::lock_guard guard(Mutex());
    const DataCellTypeParam& own = GetLiveSettings();
    std::uint8_t channel = 0;
    float velocityFmin = 0.0f;
    float accelerationFmin = 0.0f;
    // The three settings are copied into locals first, since the setters below take pointers.
    own.CopyChannel(channel);
    own.CopyVelFmin(velocityFmin);
    own.CopyAccFmin(accelerationFmin);
    for (const auto& sub : m_sub) {
        std::lock_guard subGuard(sub->Mutex());
        sub->GetLiveSettings().SetChannel(&channel);
    }
    // These are the overall value and the spectrum in mm/s; the sub-buffer in g gets its own lower
    // frequency below.
    for (std::size_t velocitySub : {0U, 2U}) {
        std::lock_guard subGuard(m_sub[velocitySub]->Mutex());
        m_sub[velocitySub]->GetLiveSettings().SetFmin(&velocityFmin);
    }
    {
        std::lock_guard subGuard(m_sub[1]->Mutex());
        m_sub[1]->GetLiveSettings().SetFmin(&accelerationFmin);
    }
    m_sub[3]->CreateValueRecord(32, 64, 1);
}

DataBufferTarvel::DataBufferTarvel() : DataBufferVerdixVal(true) {}

TarvelValueRecord DataBufferTarvel::GetTarvelRecord() const
{
    TarvelValueRecord record;
    // The caller gets a decoded copy. Changes to it reach the store only through SetTarvelRecord.
    record.ReadRaw(static_cast<const VerdixStore&>(Store()).tarvel);
    return record;
}

void DataBufferTarvel::SetTarvelRecord(const TarvelValueRecord& record)
{
    std::vector<std::uint8_t> bytes;
    record.WriteRaw(bytes);
    // The copy does not check the size, so WriteRaw must not produce more bytes than the stored
    // array holds.
    std::copy(bytes.begin(), bytes.end(), Records().tarvel.begin());
}

DataBufferMca::DataBufferMca() : DataBufferKind(ABSCISSA_NONE, {}, std::make_unique<McaStore>())
{
    const std::uint32_t id = GetPointId();
    // The first four are spectra with equal settings, the main one and three channels: 12800 over
    // 25600 lines is 0.5 per line. The phase shifts follow at 4 to 6, and the accessors in the
    // class depend on this split.
    for (std::size_t i = 0; i < 4; ++i)
        m_sub[i] = MakeSubBuffer(DATA_TYPE_SPEC, id, [](DataCellTypeParam& s) { Spectrum(s, 0.0f, 12800.0f, 25600, UNIT_A); });
    for (std::size_t i = 4; i < 7; ++i) {
        m_sub[i] = MakeSubBuffer(DATA_TYPE_PHASE_SHIFT, id, [](DataCellTypeParam& s) {
            SetField<std::uint32_t>(&DataCellTypeParam::SetNumAvg, s, 1);
            SetField<std::uint32_t>(&DataCellTypeParam::SetResolution, s, 16);
        });
    }
}

DataBufferMca::~DataBufferMca()
{
    CloseDataFile();
    // The test comes before the decrement, so the body runs for 6 down to 0 and the unsigned index
    // never wraps inside it.
    for (std::size_t i = 7; i-- > 0;)
        m_sub[i].reset();
}

const Unit* DataBufferMca::GetUnit(std::uint32_t index) const
{
    static const Unit ampere = UNIT_A;
    static const Unit degree = UNIT_DEGREE;
    if (index >= 4 && index <= 6)
        return &ampere;
    if (index >= 7 && index <= 9)
        return &degree;
    // Null tells the caller that the value has no unit here, so the result must be tested before
    // use.
    return nullptr;
}

bool DataBufferMca::LoadBlock(std::size_t index)
{
    const bool loaded = DataBufferKind::LoadBlock(index);
    // Runs only after a successful load. Speed and line frequency come from the current header,
    // which must therefore belong to the block just loaded. The hook takes the speed first,
    // whereas Evaluate takes the line frequency first.
    if (loaded)
        EvaluateMotorCurrentBlock.Call(*this, GetCurrentHeader().speed, GetCurrentHeader().lineFrequency);
    return loaded;
}

void DataBufferMca::ResetKind()
{
    DataBufferKind::ResetKind();
    for (const auto& sub : m_sub)
        ClearSub(sub);
}

DataBufferDensity::DataBufferDensity() : DataBufferKind(ABSCISSA_NONE, {}, std::make_unique<DensityStore>()) {}

DataBufferDensity::~DataBufferDensity()
{
    // The file is closed while the inner buffer still exists; only then is that buffer released.
    CloseDataFile();
    m_inner.reset();
}

std::uint32_t DataBufferDensity::LegacyByteSize(const DataBufferOld& legacy) const
{
    (void)legacy;
    const DataCellTypeParam& settings = GetCurrentSettings();
    // The density settings are read only when the type is density; otherwise 5 bands are assumed.
    // That gives 800 * 5 + 24 = 4024 bytes, and 10 bands would give 8024.
    const std::uint32_t bands = settings.dataType == DATA_TYPE_DENSITY ? settings.density.bandsPerInterval : 5;
    return 800 * bands + 24;
}

void DataBufferDensity::CreateInnerBuffer()
{
    // Works on a copy, so changing the type does not touch this buffer's own settings. The new
    // inner buffer is null if none can be made for the base type.
    DataCellTypeParam settings = GetLiveSettings();
    settings.dataType = settings.baseDataType;
    m_inner = MakeDataBuffer(settings, GetPointId());
}

DataBufferImage::DataBufferImage() : DataBufferKind(ABSCISSA_NONE, {}, std::make_unique<ImageStore>()) {}

void DataBufferImage::AddPicture(const std::wstring& path)
{
    // The picture is stored before the header is set, so the new block already contains it when
    // SetBlockHeader runs.
    static_cast<ImageStore&>(Store()).pictures.push_back(path);
    if (m_unsaved != 0)
        return;  // the picture joins the block that waits to be saved
    const platform::FileTime now = platform::GetSystemTimeAsFileTime();
    BlockHeader header;
    header.Init();
    header.pointId = GetPointId();
    header.startTime = now.ticks;
    header.timeStamp = now.ticks;
    // Minutes to add to local time to get UTC, daylight saving included.
    const auto local = static_cast<std::int64_t>(platform::FileTimeToLocalFileTime(now).ticks);
    // A tick is 100 ns, so a minute has 600000000. Three hours ahead of UTC the difference is
    // -108000000000 ticks, which gives -180; the signed casts are needed because the result can be
    // negative.
    header.modulePosition = static_cast<std::int32_t>((static_cast<std::int64_t>(now.ticks) - local) / 600000000LL);
    SetBlockHeader(header, true, true);
}

DataBufferRecord::DataBufferRecord() : DataBufferKind(ABSCISSA_NONE, {}, std::make_unique<RecordStore>()) {}

void DataBufferRecord::ClearChannelFlags()
{
    Record().ClearChannelFlags();
    // Marks the buffer as changed but no longer filled, so readers of m_filled treat it as empty.
    m_changed = 1;
    m_filled = 0;
}

// Replaces the whole live view, which is also what clears the latches. The recorder pointer is not
// part of it and stays set.
void DataBufferRecord::ResetLive() { m_live = RecordLive{}; }

void DataBufferRecord::UpdateLive()
{
    ++m_live.blocks;
    m_live.newData = true;
    // The copiers must have updated the live recorded time before this call, because it is carried
    // into the stored record here.
    Record().recordedTime = m_live.recordedTime;
    m_changed = 1;
    m_filled = 1;
}

std::uint32_t DataBufferRecord::CountLiveAc() const
{
    // Counts the places switched on in the live view, from 0 to 4. CountChannels instead reads the
    // descriptions in the store, so the two can differ.
    std::uint32_t count = 0;
    for (const RecordLiveAc& place : m_live.ac) {
        count += place.on ? 1 : 0;
    }
    return count;
}

std::uint32_t DataBufferRecord::CountLiveDc() const
{
    std::uint32_t count = 0;
    for (const RecordLiveDc& place : m_live.dc) {
        count += place.on ? 1 : 0;
    }
    return count;
}

}  // namespace k6120
