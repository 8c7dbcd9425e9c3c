/*
 * Turns measurement definitions into their stored blocks and back, and compares them. One field
 * table per kind block drives its reader, writer and equality. A second table, indexed by
 * effective kind, picks the union member those operations work on. DataCellTypeParam::Read and
 * Write handle the outer block, go through that table for the nested kind block, and add a density
 * or min/max block for derived kinds. The kind fields must be known before the union is touched,
 * because they alone tell which member of the block carries meaning.
 */
#include "settings/DataCellTypeParam.hpp"

#include "settings/DerivedTiming.hpp"
#include "settings/FieldTable.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Logger.hpp"

#include <array>

// The field tables of the kind blocks: stored order and widths, legacy copies, compared fields.
// Legacy copies and reserved words are never compared; numAvgLegacy is compared where listed.
namespace k6120::fieldtable {

// A field with this flag still takes up its stored bytes. NOT_STORED is the separate flag that
// takes a field out of the block.
inline constexpr unsigned NC = NOT_COMPARED;
// A reserved word keeps its four bytes in the block. SpeedParam counts them: 4 length + 1 + 1 + 36
// unit + 4 reserved + 4 + 4 = 54.
inline constexpr unsigned RESERVED = EMPTY_BLOCK | NOT_COMPARED;

// The order of the list is the stored order, so inserting, removing or moving an entry changes the
// file format. The length check further down catches a missing or wider field, but not two swapped
// fields of equal width. The alias R lets an entry name its member without repeating the record
// type.
#define KM7_LAYOUT(Type, ...)                 \
    template <>                               \
    struct RecordLayout<Type> {               \
        using R = Type;                       \
        using type = Fields<__VA_ARGS__>;     \
    }

// The early lowpassLegacy and numAvgLegacy pair with the lowpass and numAvg stored near the end,
// and the role flags tie each copy to its full field. Length: 4 for the length word, 4 + 4 + 4 + 1
// + 4 + 1 up to numAvgLegacy, 36 for the unit, 1 for trigControl, then six words of 4, which gives
// 79.
KM7_LAYOUT(WidebandParam, Field<&R::detectType>, Field<&R::highpass>, Field<&R::lowpassLegacy, LOWPASS_LEGACY | NC>,
           Field<&R::channel>, Field<&R::numSamples>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>,
           Field<&R::trigControl>, Field<&R::reserved, RESERVED>, Field<&R::statAvg>, Field<&R::numAvg, NUM_AVG>,
           Field<&R::fs, FS>, Field<&R::lowpass, LOWPASS>);

// The same sum without detectType, reserved and statAvg gives 79 - 12 = 67.
KM7_LAYOUT(TimeParam, Field<&R::highpass>, Field<&R::lowpassLegacy, LOWPASS_LEGACY | NC>, Field<&R::channel>,
           Field<&R::numSamples>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>, Field<&R::trigControl>,
           Field<&R::numAvg, NUM_AVG>, Field<&R::fs, FS>, Field<&R::lowpass, LOWPASS>);

KM7_LAYOUT(OrbitParam, Field<&R::lowpassLegacy, LOWPASS_LEGACY | NC>, Field<&R::channel>, Field<&R::channel2>,
           Field<&R::numSamples>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>, Field<&R::trigControl>,
           Field<&R::highpass>, Field<&R::numAvg, NUM_AVG>, Field<&R::fs, FS>, Field<&R::lowpass, LOWPASS>);

// centerFreq counts only for two zoom spectra; channel2 and window2 only for two full spectra.
KM7_LAYOUT(SpectrumSpec, Field<&R::highpass>, Field<&R::range>, Field<&R::channel>, Field<&R::lines>,
           Field<&R::numAvgLegacy, NUM_AVG_LEGACY | NC>, Field<&R::overlap>, Field<&R::window>, Field<&R::unit>,
           Field<&R::specAvgEx>, Field<&R::zoomSpectrum>, Field<&R::centerFreq, 0, 0, &R::zoomSpectrum>,
           Field<&R::fullSpectrum>, Field<&R::channel2, 0, 0, &R::fullSpectrum>,
           Field<&R::window2, 0, 0, &R::fullSpectrum>, Field<&R::numAvg, NUM_AVG>, Field<&R::fs>);

// The window takes 20 stored bytes: 4 + 4 + 4 + 1 + 1 + 4 + 1 + 1 + 20 + 36 + 4 = 80.
KM7_LAYOUT(Kind5Param, Field<&R::highpass>, Field<&R::range>, Field<&R::channel>, Field<&R::channel2>,
           Field<&R::lines>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::overlap>, Field<&R::window>,
           Field<&R::unit>, Field<&R::numAvg, NUM_AVG>);

KM7_LAYOUT(SpeedParam, Field<&R::channel>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>,
           Field<&R::reserved, RESERVED>, Field<&R::statAvg>, Field<&R::numAvg, NUM_AVG>);

KM7_LAYOUT(TolvekTimeParam, Field<&R::highpass>, Field<&R::fs>, Field<&R::channel>, Field<&R::numSamples>,
           Field<&R::unit>, Field<&R::detectTypeTolvek>);

KM7_LAYOUT(Kind8Param, Field<&R::highpass>, Field<&R::fs>, Field<&R::channel>, Field<&R::channel2>,
           Field<&R::numSamples>, Field<&R::unit>);

// valueType is stored but not compared, so two records that differ only there count as the same
// definition.
KM7_LAYOUT(OrdersKindParam, Field<&R::valueType, NC>, Field<&R::channel>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>,
           Field<&R::orders>, Field<&R::unit>, Field<&R::specAvg>, Field<&R::numAvg, NUM_AVG>, Field<&R::resolution>);

// spare is the reverse of valueType: it takes part in equality but not in the 75 stored bytes. A
// record with a nonzero spare therefore differs from its own reloaded copy, whose spare is back at
// 0.
KM7_LAYOUT(ApsParam, Field<&R::valueType, NC>, Field<&R::channel>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>,
           Field<&R::unit>, Field<&R::resolutionLegacy, RESOLUTION_LEGACY | NC>, Field<&R::specAvg>,
           Field<&R::numAvg, NUM_AVG>, Field<&R::order>, Field<&R::resolution, RESOLUTION>, Field<&R::frequency>,
           Field<&R::sampling>, Field<&R::spare, NOT_STORED>);

KM7_LAYOUT(FrespParam, Field<&R::channel>, Field<&R::channel2>, Field<&R::range>, Field<&R::lines>,
           Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::overlap>, Field<&R::frespResult>, Field<&R::window>,
           Field<&R::window2>, Field<&R::numAvg, NUM_AVG>);

// There is a single lowpass in this block and no legacy copy to keep in step, so it carries no
// LOWPASS role, unlike the one in WidebandParam.
KM7_LAYOUT(DemodWidebandParam, Field<&R::detectType>, Field<&R::highpass>, Field<&R::lowpass>, Field<&R::channel>,
           Field<&R::numSamples>, Field<&R::unit>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>,
           Field<&R::reserved, RESERVED>, Field<&R::statAvg>, Field<&R::numAvg, NUM_AVG>, Field<&R::component>);

KM7_LAYOUT(DemodSpecParam, Field<&R::highpass>, Field<&R::lowpass>, Field<&R::fminEnv>, Field<&R::range>,
           Field<&R::channel>, Field<&R::lines>, Field<&R::window>, Field<&R::unit>,
           Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::overlap>, Field<&R::specAvg>,
           Field<&R::numAvg, NUM_AVG>);

KM7_LAYOUT(DemodTimeParam, Field<&R::highpass>, Field<&R::lowpass>, Field<&R::channel>, Field<&R::numSamples>,
           Field<&R::unit>);

KM7_LAYOUT(DcParam, Field<&R::channel>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>,
           Field<&R::reserved, RESERVED>, Field<&R::statAvg>, Field<&R::numAvg, NUM_AVG>);

KM7_LAYOUT(CenterLineParam, Field<&R::channel>, Field<&R::channel2>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>,
           Field<&R::unit>, Field<&R::numAvg, NUM_AVG>);

KM7_LAYOUT(SmaxParam, Field<&R::lowpassLegacy, LOWPASS_LEGACY | NC>, Field<&R::channel>, Field<&R::channel2>,
           Field<&R::numSamples>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>, Field<&R::trigControl>,
           Field<&R::reserved, RESERVED>, Field<&R::statAvg>, Field<&R::highpass>, Field<&R::numAvg, NUM_AVG>,
           Field<&R::fs, FS>, Field<&R::lowpass, LOWPASS>);

KM7_LAYOUT(BinaryInputParam, Field<&R::channel>);

KM7_LAYOUT(OctaveSpectrumParam, Field<&R::channel>, Field<&R::octResolution, 0, OCT_RESOLUTION_COUNT>,
           Field<&R::octRange, 0, OCT_RANGE_COUNT>, Field<&R::octWeighting, 0, OCT_WEIGHTING_COUNT>,
           Field<&R::specAvg, 0, SPEC_AVERAGING_COUNT>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>,
           Field<&R::numAvg, NUM_AVG>);

// The sound level does not compare its octave range.
KM7_LAYOUT(SoundLevelParam, Field<&R::channel>, Field<&R::octResolution, 0, OCT_RESOLUTION_COUNT>,
           Field<&R::octRange, NC, OCT_RANGE_COUNT>, Field<&R::octWeighting, 0, OCT_WEIGHTING_COUNT>,
           Field<&R::specAvg, 0, SPEC_AVERAGING_COUNT>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>,
           Field<&R::numAvg, NUM_AVG>);

// With time in and octRange out, the length stays 62, the same as for the two octave tables above.
// The length alone therefore cannot tell these layouts apart; only the kind can.
KM7_LAYOUT(EqSoundLevelParam, Field<&R::channel>, Field<&R::octResolution, 0, OCT_RESOLUTION_COUNT>,
           Field<&R::octWeighting, 0, OCT_WEIGHTING_COUNT>, Field<&R::specAvg, 0, SPEC_AVERAGING_COUNT>,
           Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::time>, Field<&R::unit>, Field<&R::numAvg, NUM_AVG>);

KM7_LAYOUT(CepstrumParam, Field<&R::highpass>, Field<&R::range>, Field<&R::channel>, Field<&R::lines>,
           Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::overlap>, Field<&R::window>, Field<&R::unit>,
           Field<&R::numAvg, NUM_AVG>);

KM7_LAYOUT(VerdixParam, Field<&R::channel>, Field<&R::verdixOption>, Field<&R::velFmin>,
           Field<&R::velLimitsMultiplier>, Field<&R::accFmin>, Field<&R::accLimitsMultiplier>);

KM7_LAYOUT(PhaseShiftParam, Field<&R::channel>, Field<&R::channel2>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>,
           Field<&R::resolutionLegacy, RESOLUTION_LEGACY | NC>, Field<&R::frequency>, Field<&R::numAvg, NUM_AVG>,
           Field<&R::order>, Field<&R::resolution, RESOLUTION>, Field<&R::sampling>);

// Both entries are nested records, and together they fill the 63 bytes that follow the length
// word.
KM7_LAYOUT(RecordKindParam, Field<&R::signalSource>, Field<&R::recordSettings>);

KM7_LAYOUT(FilteredOrbitParam, Field<&R::channel>, Field<&R::channel2>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>,
           Field<&R::orders>, Field<&R::unit>, Field<&R::specAvg>, Field<&R::numAvg, NUM_AVG>);

KM7_LAYOUT(OrderSpectrumParam, Field<&R::channel>, Field<&R::numAvgLegacy, NUM_AVG_LEGACY>, Field<&R::unit>,
           Field<&R::specAvg>, Field<&R::lines>, Field<&R::numOrders>, Field<&R::lowpass>, Field<&R::fullSpectrum>,
           Field<&R::channel2>, Field<&R::numAvg, NUM_AVG>, Field<&R::window>);

// With an empty list the block is just its 4-byte length word, and two such blocks have no field
// in which they could differ.
KM7_LAYOUT(IRCameraParam);
KM7_LAYOUT(ImageParam);

KM7_LAYOUT(McsaParam, Field<&R::threePhase>, Field<&R::channel>, Field<&R::channel2>, Field<&R::channel3>,
           Field<&R::polePairs>, Field<&R::motorCount2>, Field<&R::motorValue1>, Field<&R::motorValue2>);

// detectTypeTolvek is a member of the record but is not listed here, which is why this block has
// 53 bytes against the 57 of TolvekTimeParam. Listing it would change the stored format.
KM7_LAYOUT(TolvekDemodTimeParam, Field<&R::highpass>, Field<&R::fs>, Field<&R::channel>, Field<&R::numSamples>,
           Field<&R::unit>);

// numAvg and fs have no role flags because this block holds no legacy copy of either.
KM7_LAYOUT(TolvekSpecParam, Field<&R::highpass>, Field<&R::fs>, Field<&R::channel>, Field<&R::unit>,
           Field<&R::lines>, Field<&R::overlap>, Field<&R::window>, Field<&R::specAvg>, Field<&R::numAvg>);

KM7_LAYOUT(TolvekDemodSpecParam, Field<&R::highpass>, Field<&R::fs>, Field<&R::channel>, Field<&R::unit>,
           Field<&R::lines>, Field<&R::overlap>, Field<&R::window>, Field<&R::specAvg>, Field<&R::numAvg>);

KM7_LAYOUT(TolvekWidebandParam, Field<&R::highpass>, Field<&R::fs>, Field<&R::channel>, Field<&R::numSamples>,
           Field<&R::unit>, Field<&R::detectType>, Field<&R::statAvg>, Field<&R::numAvg>);

KM7_LAYOUT(TolvekDemodWidebandParam, Field<&R::highpass>, Field<&R::fs>, Field<&R::channel>, Field<&R::numSamples>,
           Field<&R::unit>, Field<&R::detectType>, Field<&R::statAvg>, Field<&R::numAvg>);

// velSpec and accSpec are complete SpectrumSpec blocks of 114 bytes each, own length word
// included. The plain fields and the length word take 37 bytes and the two severities 80, so 37 +
// 228 + 80 = 345. A change to the SpectrumSpec table therefore changes this length too, and both
// STORED_SIZE values have to follow.
KM7_LAYOUT(TarvelPointSettings, Field<&R::machineId>, Field<&R::machinePartId>, Field<&R::channel>,
           Field<&R::direction>, Field<&R::bearingType>, Field<&R::machineType>, Field<&R::machineSeverity>,
           Field<&R::bearingSeverity>, Field<&R::velSpec>, Field<&R::accSpec>, Field<&R::diagnosticType>,
           Field<&R::velTh>, Field<&R::accTh>);

KM7_LAYOUT(VfdBearingParam, Field<&R::highpass>, Field<&R::lowpass>, Field<&R::channel>, Field<&R::unit>,
           Field<&R::statAvg>, Field<&R::numAvg>);

#undef KM7_LAYOUT

}  // namespace k6120::fieldtable

namespace k6120 {

// Each kind block's reader, writer and equality, from its table; its stored length is checked
// against the documented one at compile time.
#define KM7_KIND_BLOCK_OPS(Type)                                                                   \
    static_assert(fieldtable::StoredBlockSize<Type>() == Type::STORED_SIZE, #Type " block length"); \
    static_assert(std::is_trivially_copyable_v<Type>);                                              \
    bool Type::Read(Stream& stream) { return fieldtable::ReadBlock(stream, *this); }               \
    bool Type::Write(Stream& stream) { return fieldtable::WriteBlock(stream, *this); }             \
    bool Type::Equals(const Type& other) const { return fieldtable::EqualFields(*this, other); }

// A new kind block needs a field table above, a line here and an entry in MakeKindTable. Without
// the table entry the code still builds, but the kind is refused as unknown. The
// trivially-copyable check matters because the blocks share a union that is copied by value as
// plain bytes.
KM7_KIND_BLOCK_OPS(WidebandParam)
KM7_KIND_BLOCK_OPS(TimeParam)
KM7_KIND_BLOCK_OPS(OrbitParam)
KM7_KIND_BLOCK_OPS(SpectrumSpec)
KM7_KIND_BLOCK_OPS(Kind5Param)
KM7_KIND_BLOCK_OPS(SpeedParam)
KM7_KIND_BLOCK_OPS(TolvekTimeParam)
KM7_KIND_BLOCK_OPS(Kind8Param)
KM7_KIND_BLOCK_OPS(OrdersKindParam)
KM7_KIND_BLOCK_OPS(ApsParam)
KM7_KIND_BLOCK_OPS(FrespParam)
KM7_KIND_BLOCK_OPS(DemodWidebandParam)
KM7_KIND_BLOCK_OPS(DemodSpecParam)
KM7_KIND_BLOCK_OPS(DemodTimeParam)
KM7_KIND_BLOCK_OPS(DcParam)
KM7_KIND_BLOCK_OPS(CenterLineParam)
KM7_KIND_BLOCK_OPS(SmaxParam)
KM7_KIND_BLOCK_OPS(BinaryInputParam)
KM7_KIND_BLOCK_OPS(OctaveSpectrumParam)
KM7_KIND_BLOCK_OPS(SoundLevelParam)
KM7_KIND_BLOCK_OPS(EqSoundLevelParam)
KM7_KIND_BLOCK_OPS(CepstrumParam)
KM7_KIND_BLOCK_OPS(VerdixParam)
KM7_KIND_BLOCK_OPS(PhaseShiftParam)
KM7_KIND_BLOCK_OPS(RecordKindParam)
KM7_KIND_BLOCK_OPS(FilteredOrbitParam)
KM7_KIND_BLOCK_OPS(OrderSpectrumParam)
KM7_KIND_BLOCK_OPS(IRCameraParam)
KM7_KIND_BLOCK_OPS(ImageParam)
KM7_KIND_BLOCK_OPS(McsaParam)
KM7_KIND_BLOCK_OPS(TolvekDemodTimeParam)
KM7_KIND_BLOCK_OPS(TolvekSpecParam)
KM7_KIND_BLOCK_OPS(TolvekDemodSpecParam)
KM7_KIND_BLOCK_OPS(TolvekWidebandParam)
KM7_KIND_BLOCK_OPS(TolvekDemodWidebandParam)
KM7_KIND_BLOCK_OPS(TarvelPointSettings)
KM7_KIND_BLOCK_OPS(VfdBearingParam)

#undef KM7_KIND_BLOCK_OPS

void TarvelPointSettings::UpdateSeverityLimits(double lowerFrequency, double upperFrequency)
{
    // Both severities get the same band; the point's own spectra are neither read nor changed.
    machineSeverity.Update(lowerFrequency, upperFrequency);
    bearingSeverity.Update(lowerFrequency, upperFrequency);
}

namespace {

// The operations of one kind's block, reached through the union member of that kind.
struct KindOps {
    // Includes the block's own length word, so it can be added to the outer length as it is.
    std::uint32_t storedSize = 0;
    // Also serves as the marker for an empty table entry: OpsOf treats a null read as "no block
    // for this kind".
    bool (*read)(Stream&, KindBlock&) = nullptr;
    // The block is not const because writing refreshes its legacy copies and reserved words.
    bool (*write)(Stream&, KindBlock&) = nullptr;
    // Reads the same union member on both sides, so both blocks must belong to the same effective
    // kind.
    bool (*equal)(const KindBlock&, const KindBlock&) = nullptr;
    void (*reset)(KindBlock&) = nullptr;
};

// Builds the operations for one union member, given as a template argument. Since the member is
// fixed at compile time, the lambdas capture nothing and convert to plain function pointers, which
// lets the whole table be a constant.
template <auto Member>
constexpr KindOps MakeOps()
{
    using T = std::remove_cvref_t<decltype(std::declval<KindBlock&>().*Member)>;
    KindOps ops;
    ops.storedSize = T::STORED_SIZE;
    ops.read = [](Stream& stream, KindBlock& block) {
        // Assigning the member makes it the active one before it is read over.
        block.*Member = T{};
        return (block.*Member).Read(stream);
    };
    ops.write = [](Stream& stream, KindBlock& block) { return (block.*Member).Write(stream); };
    ops.equal = [](const KindBlock& a, const KindBlock& b) { return (a.*Member).Equals(b.*Member); };
    // Assigning a fresh T makes the member the active one and brings in its in-class initial
    // values, such as 1000 for the lowpass of a time block.
    ops.reset = [](KindBlock& block) { block.*Member = T{}; };
    return ops;
}

// Maps each effective kind to its union member. The derived kinds density and min/max have no
// entry, since their settings block is that of their base kind; nor do the two kinds accepted by
// HasNoSettings.
constexpr std::array<KindOps, DATA_TYPE_COUNT> MakeKindTable()
{
    // Value-initialised, so a kind that gets no assignment below keeps null pointers and a stored
    // size of 0.
    std::array<KindOps, DATA_TYPE_COUNT> table{};
    table[DATA_TYPE_WIDEBAND] = MakeOps<&KindBlock::wideband>();
    table[DATA_TYPE_TIME] = MakeOps<&KindBlock::time>();
    table[DATA_TYPE_ORBIT] = MakeOps<&KindBlock::orbit>();
    table[DATA_TYPE_SPEC] = MakeOps<&KindBlock::spectrum>();
    table[DATA_TYPE_KIND5] = MakeOps<&KindBlock::kind5>();
    table[DATA_TYPE_SPEED] = MakeOps<&KindBlock::speed>();
    table[DATA_TYPE_TOLVEK_TIME] = MakeOps<&KindBlock::tolvekTime>();
    table[DATA_TYPE_KIND8] = MakeOps<&KindBlock::kind8>();
    table[DATA_TYPE_ORDERS] = MakeOps<&KindBlock::orders>();
    table[DATA_TYPE_APS] = MakeOps<&KindBlock::aps>();
    table[DATA_TYPE_FRESP] = MakeOps<&KindBlock::fresp>();
    table[DATA_TYPE_DEMOD_WIDEBAND] = MakeOps<&KindBlock::demodWideband>();
    table[DATA_TYPE_DEMOD_SPEC] = MakeOps<&KindBlock::demodSpec>();
    table[DATA_TYPE_DEMOD_TIME] = MakeOps<&KindBlock::demodTime>();
    table[DATA_TYPE_DC] = MakeOps<&KindBlock::dc>();
    table[DATA_TYPE_CENTER_LINE] = MakeOps<&KindBlock::centerLine>();
    table[DATA_TYPE_SMAX] = MakeOps<&KindBlock::smax>();
    table[DATA_TYPE_BINARY_INPUT] = MakeOps<&KindBlock::binaryInput>();
    table[DATA_TYPE_OCTAVE_SPECTRUM] = MakeOps<&KindBlock::octaveSpectrum>();
    table[DATA_TYPE_SOUND_LEVEL] = MakeOps<&KindBlock::soundLevel>();
    table[DATA_TYPE_EQ_SOUND_LEVEL] = MakeOps<&KindBlock::eqSoundLevel>();
    table[DATA_TYPE_CEPSTRUM] = MakeOps<&KindBlock::cepstrum>();
    table[DATA_TYPE_VERDIX] = MakeOps<&KindBlock::verdix>();
    table[DATA_TYPE_PHASE_SHIFT] = MakeOps<&KindBlock::phaseShift>();
    table[DATA_TYPE_RECORD] = MakeOps<&KindBlock::record>();
    table[DATA_TYPE_FILTERED_ORBIT] = MakeOps<&KindBlock::filteredOrbit>();
    table[DATA_TYPE_ORDER_SPECTRUM] = MakeOps<&KindBlock::orderSpectrum>();
    table[DATA_TYPE_IR_CAMERA] = MakeOps<&KindBlock::irCamera>();
    table[DATA_TYPE_IMAGE] = MakeOps<&KindBlock::image>();
    table[DATA_TYPE_MCSA] = MakeOps<&KindBlock::mcsa>();
    // Shares the smax member with DATA_TYPE_SMAX, so both kinds have the same layout and defaults.
    // Code that reaches the block must accept either kind.
    table[DATA_TYPE_COMPLEX_SMAX] = MakeOps<&KindBlock::smax>();
    table[DATA_TYPE_TOLVEK_DEMOD_TIME] = MakeOps<&KindBlock::tolvekDemodTime>();
    table[DATA_TYPE_TOLVEK_SPEC] = MakeOps<&KindBlock::tolvekSpec>();
    table[DATA_TYPE_TOLVEK_DEMOD_SPEC] = MakeOps<&KindBlock::tolvekDemodSpec>();
    table[DATA_TYPE_TOLVEK_WIDEBAND] = MakeOps<&KindBlock::tolvekWideband>();
    table[DATA_TYPE_TOLVEK_DEMOD_WIDEBAND] = MakeOps<&KindBlock::tolvekDemodWideband>();
    table[DATA_TYPE_TARVEL_POINT] = MakeOps<&KindBlock::tarvelPoint>();
    table[DATA_TYPE_VFD_BEARING] = MakeOps<&KindBlock::vfdBearing>();
    // Uses the plain spectrum member, not vfdBearing: its block is the 114-byte SpectrumSpec and
    // not the 57-byte one of DATA_TYPE_VFD_BEARING.
    table[DATA_TYPE_VFD_BEARING_SPEC] = MakeOps<&KindBlock::spectrum>();
    return table;
}

// Has static storage, so the pointers handed out by OpsOf stay valid for the whole run.
constexpr std::array<KindOps, DATA_TYPE_COUNT> KIND_TABLE = MakeKindTable();

// Looks up the operations of a kind, or gives null both for a number outside the table and for a
// kind without a block. Callers that must tell a valid kind without settings from an unknown one
// ask HasNoSettings next.
const KindOps* OpsOf(std::int32_t effectiveKind)
{
    // The kind can come straight from a stream and hold any 32-bit value. A negative one would
    // become a huge index in the cast below.
    if (effectiveKind < 0 || effectiveKind >= DATA_TYPE_COUNT) {
        return nullptr;
    }
    const KindOps& ops = KIND_TABLE[static_cast<std::size_t>(effectiveKind)];
    return ops.read != nullptr ? &ops : nullptr;
}

// These kinds are valid although nothing is stored for them. Read and Write skip the kind block
// for them instead of reporting an unknown kind.
constexpr bool HasNoSettings(std::int32_t kind) { return kind == DATA_TYPE_IR_TEMPERATURE || kind == DATA_TYPE_ULTRASOUND; }

// Density block: u32 length 16, duration, densityInterval, bandsPerInterval.
// Min/max block: u32 length 8, duration.
constexpr std::uint32_t DENSITY_BLOCK_SIZE = 16;
// Both sizes count the length word: 4 + 4 = 8 here and 4 + 3 * 4 = 16 for density. A new field
// means changing the constant together with the reader and the writer below, as GetStoredSize
// relies on it.
constexpr std::uint32_t MIN_MAX_BLOCK_SIZE = 8;

// Reads over the values already in `density`, so the caller sets the defaults first. For min/max
// only the duration is touched.
bool ReadDensityBlock(Stream& stream, DensityParam& density, bool minMax)
{
    StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    bool ok = reader.ReadValue(density.duration);
    if (!minMax) {
        ok = ok && reader.ReadValue(density.densityInterval) && reader.ReadValue(density.bandsPerInterval);
    }
    return ok && reader.End();
}

// Writes what ReadDensityBlock reads, in the same order. The declared length and the number of
// values both depend on minMax and have to agree.
bool WriteDensityBlock(Stream& stream, const DensityParam& density, bool minMax)
{
    StreamChunkWriter writer;
    bool ok = writer.Begin(stream, minMax ? MIN_MAX_BLOCK_SIZE : DENSITY_BLOCK_SIZE) &&
              writer.WriteValue(density.duration);
    if (!minMax) {
        ok = ok && writer.WriteValue(density.densityInterval) && writer.WriteValue(density.bandsPerInterval);
    }
    return ok && writer.End();
}

}  // namespace

// Built once, on the first call, and shared by reference. Its density part is all zeros, not the
// 3600, 2 and 5 of DensityParam, which is why Read sets those itself.
const DataCellTypeParam& DataCellTypeParam::Default()
{
    static const DataCellTypeParam defaults;
    return defaults;
}

// Works from the current kind fields, so a kind change sets dataType and baseDataType first and
// calls this afterwards. Called the other way round, it would reset the member of the old kind.
void DataCellTypeParam::LoadKindDefaults()
{
    if (const KindOps* ops = OpsOf(GetEffectiveKind())) {
        ops->reset(block);
    }
}

bool DataCellTypeParam::HasKindBlock(std::int32_t effectiveKind) { return OpsOf(effectiveKind) != nullptr; }

// Answers in advance whether Read and Write would accept the kind or stop with UnknownDatacell.
bool DataCellTypeParam::IsStorableKind(std::int32_t effectiveKind)
{
    return HasKindBlock(effectiveKind) || HasNoSettings(effectiveKind);
}

// A result of 0 covers valid kinds without settings as well as unknown numbers; IsStorableKind
// tells the two apart.
std::uint32_t GetKindBlockStoredSize(std::int32_t effectiveKind)
{
    const KindOps* ops = OpsOf(effectiveKind);
    return ops != nullptr ? ops->storedSize : 0U;
}

// Gives the length Write declares for the outer block, so it must match what Write puts out. A
// plain time record takes 12 + 67 = 79 bytes, and a density record over a spectrum 16 + 114 + 16 =
// 146.
std::uint32_t DataCellTypeParam::GetStoredSize() const
{
    const bool derived = IsDerivedKind(dataType);
    // The length word, dataType and subtype make 12 bytes; a derived kind adds 4 for baseDataType.
    std::uint32_t size = derived ? 16U : 12U;
    size += GetKindBlockStoredSize(GetEffectiveKind());
    if (dataType == DATA_TYPE_DENSITY) {
        size += DENSITY_BLOCK_SIZE;
    } else if (dataType == DATA_TYPE_MIN_MAX) {
        size += MIN_MAX_BLOCK_SIZE;
    }
    return size;
}

// Fills the record in stored order: kind fields, kind block, then the density part. The record is
// overwritten from the start, so after a failure it holds a mix of defaults and values read so
// far, not its earlier contents. A caller that needs those reads into a separate record.
bool DataCellTypeParam::Read(Stream& stream)
{
    *this = Default();
    StreamChunkReader reader;
    if (!reader.Begin(stream)) {
        return false;
    }
    if (!reader.ReadValue(dataType) || !reader.ReadValue(subtype)) {
        return false;
    }
    // Has to come before GetEffectiveKind below, because for density and min/max the base kind
    // decides which union member is read.
    if (IsDerivedKind(dataType) && !reader.ReadValue(baseDataType)) {
        return false;
    }
    const DataType kind = GetEffectiveKind();
    if (const KindOps* ops = OpsOf(kind)) {
        // Past the outer end the kind block keeps the default record's (overall) settings.
        if (!reader.ReadNested([this, ops](Stream& nested) { return ops->read(nested, block); })) {
            return false;
        }
    } else if (!HasNoSettings(kind)) {
        // The layout of an unknown kind is not known, so it is reported as an error and not
        // skipped.
        stream.error = FileErrorCode::UnknownDatacell;
        return false;
    }
    if (IsDerivedKind(dataType)) {
        const bool minMax = dataType == DATA_TYPE_MIN_MAX;
        // The default record has zeros here, so the usual values are set before the block is read
        // over them. For min/max the interval and band count stay 0, as that kind does not use
        // them.
        density.first = 0;
        density.duration = 3600;
        if (!minMax) {
            density.densityInterval = 2;
            density.bandsPerInterval = 5;
        }
        if (!reader.ReadNested([this, minMax](Stream& nested) { return ReadDensityBlock(nested, density, minMax); })) {
            return false;
        }
    }
    // Closes the outer block before the settings are judged, so the check below sees a completely
    // read record.
    if (!reader.End()) {
        return false;
    }
    // A damaged record would give rates and result sizes that make no sense: refused here, so no
    // buffer or processor is ever made from it.
    if (const char* fault = TimingSettingsFault(*this)) {
        // The number logged is the effective kind. For a damaged density record it names the base
        // kind, not density.
        appLog.WriteFormatted(0, L"DataCellTypeParam::Read: kind %d refused (%hs)", static_cast<int>(kind), fault);
        stream.error = FileErrorCode::CorruptedData;
        return false;
    }
    return true;
}

// Mirrors Read field by field. It is not const because the kind block's writer updates legacy
// copies inside this record.
bool DataCellTypeParam::Write(Stream& stream)
{
    StreamChunkWriter writer;
    // The length is declared before any content is written, from the kind alone.
    if (!writer.Begin(stream, GetStoredSize())) {
        return false;
    }
    if (!writer.WriteValue(dataType) || !writer.WriteValue(subtype)) {
        return false;
    }
    if (IsDerivedKind(dataType) && !writer.WriteValue(baseDataType)) {
        return false;
    }
    const DataType kind = GetEffectiveKind();
    if (const KindOps* ops = OpsOf(kind)) {
        // The kind block opens its own nested block directly on the stream, and WriteDensityBlock
        // does the same. Their bytes are thus already counted in the outer length given to Begin.
        if (!ops->write(stream, block)) {
            return false;
        }
    } else if (!HasNoSettings(kind)) {
        stream.error = FileErrorCode::UnknownDatacell;
        return false;
    }
    if (IsDerivedKind(dataType) && !WriteDensityBlock(stream, density, dataType == DATA_TYPE_MIN_MAX)) {
        return false;
    }
    return writer.End();
}

// Picks the union member from this record's kind only and reads the other block through the same
// member. The other record must have the same effective kind, which this method does not test;
// IsSameDefinition makes sure of it first.
bool DataCellTypeParam::EqualKindBlocks(const DataCellTypeParam& other) const
{
    const KindOps* ops = OpsOf(GetEffectiveKind());
    return ops == nullptr || ops->equal(block, other.block);
}

// Tests the kind fields before the blocks, so that EqualKindBlocks is reached only when both
// records use the same union member.
bool DataCellTypeParam::IsSameDefinition(const DataCellTypeParam& other) const
{
    if (dataType != other.dataType || subtype != other.subtype) {
        return false;
    }
    // A plain kind ignores baseDataType and the density part, so values left there from an earlier
    // derived kind do not make two equal definitions differ.
    if (IsDerivedKind(dataType)) {
        if (baseDataType != other.baseDataType || density.duration != other.density.duration) {
            return false;
        }
        // Only density stores these two values. Two min/max records with the same duration are
        // equal whatever they hold here.
        if (dataType == DATA_TYPE_DENSITY && (density.densityInterval != other.density.densityInterval ||
                                               density.bandsPerInterval != other.density.bandsPerInterval)) {
            return false;
        }
    }
    return EqualKindBlocks(other);
}

}  // namespace k6120
