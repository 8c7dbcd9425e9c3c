/*
 * Turns one measurement record into the ordered list of parameter objects through which its fields
 * are edited. CreateParams makes a short-lived builder that adds the shared rows first and then
 * selects one method by kind, which appends the rows for that kind's block. Parameters are given
 * the addresses of the record's fields, and the listeners keep a raw pointer to the record, so the
 * list must not outlive it. Rows are linked as they are made: a later one is often handed an
 * earlier one, so creation order matters as well as display order. Density and min/max records
 * build a second list for their base kind and append it to their own. The two change handlers
 * build a fresh list just to repair the fields that it covers.
 */
#include "settings/MeasParamSet.hpp"
#include "settings/RecordParamsContext.hpp"

#include "params/ParamDstChannel.hpp"
#include "params/ParamDstDataType.hpp"
#include "params/ParamDstDuration.hpp"
#include "params/ParamEnumKinds.hpp"
#include "params/ParamFrequency.hpp"
#include "params/ParamGeneralKinds.hpp"
#include "params/ParamLines.hpp"
#include "params/ParamListeners.hpp"
#include "utils/Logger.hpp"

#include <type_traits>

// The parameter set of a measurement definition: the rows shared by every kind (kind, all
// channels, manual entry), the rows of each kind in the order of the settings dialog, and the
// listeners that rebuild the list after a change of kind or value source.
namespace k6120 {

namespace {

using ParamVector = std::vector<std::shared_ptr<Param>>;

// A unit parameter that owns the sensor units its choice refers to. The units live in a base
// that is built before the unit parameter, which keeps pointers to them.
struct OwnedUnitList {
    // Must not grow or be reassigned once the parameter exists, because the addresses of its
    // elements have been handed out.
    std::vector<Unit> units;
};

// Base classes are constructed in the order listed here, so OwnedUnitList has to stay first. With
// the two swapped, MakeSetup would read the vector before it was constructed.
class ParamDstMeasUnit : private OwnedUnitList, public ParamDstUnit {
public:
    // The sensor units are copied out of the choice, so a temporary choice may be passed, as
    // UnitRow's callers do with the result of AcUnit.
    ParamDstMeasUnit(Unit* dst, const ParamsConditions::UnitChoice& choice)
        : OwnedUnitList{choice.sensorUnits}, ParamDstUnit(dst, MakeSetup(choice, units))
    {
    }

private:
    // Static because it runs before the ParamDstUnit base is constructed. The units argument has
    // to be the owned copy and not choice.sensorUnits, since the addresses of its elements are
    // stored in the setup.
    static ParamUnitSetup MakeSetup(const ParamsConditions::UnitChoice& choice, const std::vector<Unit>& units)
    {
        ParamUnitSetup setup;
        setup.unitSet = choice.mode;
        // The loop variable must remain a reference: with a copy, each stored address would be
        // that of a loop local that is already gone.
        for (const Unit& unit : units) {
            setup.referenceUnits.push_back(&unit);
        }
        setup.allowIntegration = choice.integrationAllowed;
        setup.allowDerivation = choice.derivationAllowed;
        setup.millivoltAlternative = choice.voltsAllowed;
        // Values other than 1 collapse to 0, so a unit system of 2 is passed on as 0.
        setup.unitSystem = choice.unitSystem == 1 ? 1 : 0;
        setup.defaultUnit = choice.defaultUnit;
        return setup;
    }
};

// The kind field as the kind parameter edits it: the 32-bit kind enumeration viewed as its
// underlying integer.
ParamDataType* KindField(DataType& field)
{
    // The cast below is only usable while both types are the same integer. If the enumeration gets
    // another underlying type, the build stops here instead of letting the parameter write the
    // wrong number of bytes.
    static_assert(std::is_same_v<std::underlying_type_t<DataType>, ParamDataType>);
    return reinterpret_cast<ParamDataType*>(&field);
}

// Collects the rows for one record and one kind. It serves a single Build call, after which only
// the returned parameters and what they hold on to remain.
class ParamSetBuilder {
public:
    // The conditions must not be null, because they are dereferenced while the members are
    // initialised; CreateParams checks this first. The flag selects which kind is laid out: the
    // record's own, or the base kind beneath a density or min/max record.
    ParamSetBuilder(DataCellTypeParam& record, const std::shared_ptr<ParamsConditions>& conditions, bool ownKind)
        : m_rec(record),
          m_conditions(conditions),
          m_c(*conditions),
          m_ownKind(ownKind),
          m_kind(ownKind ? record.dataType : record.baseDataType),
          m_format(m_c.numberFormat),
          m_freq(m_c.GetFrequencyUnit()),
          m_showZero(m_c.zeroAsNumber != 0),
          m_exponential(m_c.kindListId == 3)
    {
    }

    // May be called once per builder, since the result is moved out of it.
    ParamVector Build()
    {
        AddKindParam();
        // Has to run before the kind rows: Channel passes m_allChannels to each channel row and
        // would otherwise hand over a null pointer.
        AddAllChannelsParam();
        if (AddManualEntry()) {
            // The explicit move is needed because m_out is a member, which a plain return would
            // copy.
            return std::move(m_out);
        }
        AddKindRows();
        return std::move(m_out);
    }

private:
    // Appends a parameter that already exists. This allows one to be made early and listed later,
    // or not at all, as with the full-spectrum, zoom and order parameters.
    template <class P>
    std::shared_ptr<P> Add(std::shared_ptr<P> param)
    {
        // Copied rather than moved, since the same pointer is returned for later rows to refer to.
        m_out.push_back(param);
        return param;
    }

    // Makes the parameter and appends it. P cannot be deduced from these arguments, so a call
    // without an explicit type can only reach the overload above.
    template <class P, class... Args>
    std::shared_ptr<P> Add(Args&&... args)
    {
        return Add(std::make_shared<P>(std::forward<Args>(args)...));
    }

    // ----- prologue -----

    void AddKindParam()
    {
        // A fixed kind hides the row only for the record's own kind. The base kind of a density or
        // min/max record still gets its row.
        if (m_c.kindFixed && m_ownKind) {
            return;
        }
        ParamDataTypeSetup setup;
        // The remark and the short-name option are set for the own kind only; a base kind keeps
        // the setup's defaults and differs just in its context number.
        if (m_ownKind) {
            setup.context = m_c.kindListId;
            setup.remark = m_c.kindListText;
            setup.shortNames = m_c.kindListOption != 0;
        } else if (m_rec.dataType == DATA_TYPE_DENSITY) {
            setup.context = 5;
        } else if (m_rec.dataType == DATA_TYPE_MIN_MAX) {
            setup.context = 6;
        } else {
            setup.context = m_c.kindListId;
        }
        // The same choice of field as for m_kind in the constructor, so the row edits the kind
        // whose rows follow it.
        DataType& field = m_ownKind ? m_rec.dataType : m_rec.baseDataType;
        // The listener outlives the builder, so it captures copies of these locals and not this.
        // The conditions are shared and stay alive with the listener, while the record is held by
        // a raw pointer and must be kept alive by its owner.
        DataCellTypeParam* record = &m_rec;
        auto conditions = m_conditions;
        const bool ownKind = m_ownKind;
        Add<ParamDstDataType>(KindField(field), std::move(setup),
                              [record, conditions, ownKind](const ParamDataType& newKind, const ParamDataType& oldKind) {
                                  return record->OnKindChanged(newKind, oldKind, conditions, ownKind);
                              });
    }

    void AddAllChannelsParam()
    {
        // The row needs a flag to edit, channels that are open to change, and a record that has a
        // channel field.
        if (m_c.allChannels == nullptr || m_c.channelsFixed || m_rec.GetChannel() == nullptr) {
            return;
        }
        const std::int32_t kind = m_rec.GetEffectiveKind();
        if (kind == DATA_TYPE_MCSA) {
            return;
        }
        // The full-spectrum switch is a bool, so its test (value plus one at most 2) always holds
        // for the spectrum and the order spectrum.
        if (m_kind == DATA_TYPE_SPEED && m_c.speedInputs.size() < 2) {
            // With a single speed input there is nothing to spread the measurement over: one input
            // gives no row, two inputs give one.
            return;
        }
        m_allChannels = Add<ParamDstAllChannels>(m_c.allChannels);
    }

    // True when the list ends here (a value entered by hand has no further settings).
    bool AddManualEntry()
    {
        // A DC record gets the switch even while manual entry is off, so that it can be turned on.
        // Other kinds get it only while manual entry is already on.
        if (!m_rec.IsManualEntry() && m_kind != DATA_TYPE_DC) {
            return false;
        }
        DataCellTypeParam* record = &m_rec;
        auto conditions = m_conditions;
        Add<ParamDstManualEntry>(&m_rec.subtype, [record, conditions](const KM7_Subtype& n, const KM7_Subtype& o) {
            return record->OnManualEntryChanged(n, o, conditions);
        });
        // Reached with true only for a DC record that is being measured; its ordinary rows then
        // follow.
        if (!m_rec.IsManualEntry()) {
            return false;
        }
        // The unit is the one setting that still applies to a typed value. If the record has no
        // unit field, the list ends with the switch.
        if (Unit* unit = m_rec.GetUnit(); unit != nullptr) {
            // Starts from the default choice and adds no sensor units, because a typed value does
            // not come from a sensor.
            ParamsConditions::UnitChoice choice;
            choice.mode = 0;
            choice.unitSystem = m_c.unitSystem;
            UnitRow(unit, choice);
        }
        return true;
    }

    // ----- building blocks -----

    std::shared_ptr<ParamDstChannel> Channel(std::uint8_t* field, const ParamsConditions::ChannelInfo& info,
                                             std::shared_ptr<ParamDstChannel> partner = nullptr)
    {
        // Returns null with fixed channels. Two-channel kinds may pass that result on as the
        // partner without a test, because the same flag suppresses their second row too.
        if (m_c.channelsFixed) {
            return nullptr;
        }
        ParamChannelSetup setup;
        setup.role = info.axis;
        setup.highestChannel = info.highestChannel;
        setup.channelsPerGroup = info.groupByte;
        setup.keepApart = info.channelFlag;
        // m_allChannels is null when AddAllChannelsParam added no row.
        return Add<ParamDstChannel>(field, setup, nullptr, m_allChannels, std::move(partner));
    }

    // Makes the unit parameter without listing it, for the case where another parameter needs a
    // unit that is not shown.
    std::shared_ptr<ParamDstUnit> MakeUnit(Unit* field, const ParamsConditions::UnitChoice& choice)
    {
        return MakeUnitParam(field, choice);
    }

    // Returns the unit so that a highpass row can be tied to it.
    std::shared_ptr<ParamDstUnit> UnitRow(Unit* field, const ParamsConditions::UnitChoice& choice)
    {
        return Add(MakeUnit(field, choice));
    }

    // The channel number is taken by value while the list is being built, so the choice describes
    // the channel selected at that moment. Whether integration and derivation are offered depends
    // on the record.
    ParamsConditions::UnitChoice AcUnit(std::uint8_t channel) const
    {
        return m_c.GetUnitChoice(channel, m_rec.AllowsIntegration(), m_rec.AllowsDerivation());
    }

    // For kinds where one unit field serves two channels, so the choice has to consider both of
    // them.
    ParamsConditions::UnitChoice AcUnitPair(std::uint8_t channel, std::uint8_t channel2) const
    {
        return m_c.GetUnitChoicePair(channel, channel2, m_rec.AllowsIntegration(), m_rec.AllowsDerivation());
    }

    // Unit, highpass, lowpass and sampling frequency of the AC kinds.
    void FilterChain(Unit* unitField, const ParamsConditions::UnitChoice& choice, float* highpass, float* lowpass,
                     float* fs, bool oversampling)
    {
        // Each row is given the one before it, from unit to highpass to lowpass to sampling
        // frequency. They must therefore be created in this order, which is also the display
        // order.
        auto unit = UnitRow(unitField, choice);
        auto hp = Add<ParamDstHighpass>(highpass, m_format, m_freq, m_showZero, unit);
        auto lp = Add<ParamDstLowpass>(lowpass, m_format, m_freq, m_showZero, hp, m_c.lowpassOption != 0);
        Add<ParamDstFs>(fs, m_format, m_freq, oversampling, lp);
    }

    // The sample count is tied to the trigger row. The trigger is returned so that a caller can
    // tie the averages to it as well; AddTime and AddOrbit do so, AddOverall and AddSmax do not.
    std::shared_ptr<ParamDstTrigControl> TriggerChain(bool* trigControl, std::int32_t* numSamples)
    {
        auto trigger = Add<ParamDstTrigControl>(trigControl, m_c.GetTriggerControlInfo());
        Add<ParamDstNumSamples>(numSamples, m_c.GetSampleCountInfo(m_rec), trigger);
        return trigger;
    }

    // Without a trigger argument the averages row stands alone.
    void NumAvg(std::uint32_t* numAvg, std::shared_ptr<ParamDstTrigControl> trigger = nullptr)
    {
        auto info = m_c.GetAverageInfo(m_rec);
        // Moving averagingTime leaves plainNumber intact, since they are separate members of info.
        Add<ParamDstNumAvg>(numAvg, std::move(info.averagingTime), info.plainNumber, std::move(trigger));
    }

    // The sample count for kinds that have no trigger row, hence the null reference.
    void NumSamples(std::int32_t* numSamples)
    {
        Add<ParamDstNumSamples>(numSamples, m_c.GetSampleCountInfo(m_rec), nullptr);
    }

    void Window(WindowParam* window) { Add<ParamDstWindow>(window, m_format, m_c.GetWindowInfo(m_rec)); }

    // The flag is true only when the kind list id is 3; it is worked out once in the constructor.
    void SpecAvg(SpecAveragingTypes* field) { Add<ParamDstSpecAvg>(field, m_exponential); }
    // The fixed frequency, the order and the resolution that follows the order. The order
    // always exists but is a row only without a fixed frequency.
    template <class Block>
    void FrequencyOrderResolution(Block& b)
    {
        // A template because the amplitude/phase and phase shift blocks are separate types that
        // share these field names.
        auto frequency = Add<ParamDstFrequency>(&b.frequency, m_format, m_freq);
        auto order = std::make_shared<ParamDstOrder>(&b.order, m_format, m_c.GetOrderInfo(m_rec));
        // Zero means that no fixed frequency is set, so the exact comparison is intended. A
        // frequency of 0 gives the rows frequency, order and resolution; a frequency of 50 gives
        // frequency and resolution, with the unlisted order still passed to the resolution.
        if (b.frequency == 0.0) {
            Add(order);
        }
        Add<ParamDstResolutionAps>(&b.resolution, order, frequency);
    }

    // The reference is the frequency parameter that the line count is tied to. Callers pass
    // different kinds of it, such as a range or, for the Tolvek spectra, the sampling frequency.
    void Lines(std::int32_t* lines, std::shared_ptr<ParamDstTemplate<float>> reference)
    {
        Add<ParamDstLines>(lines, m_c.GetLinesInfo(m_rec), std::move(reference));
    }

    void Overlap(std::uint8_t* overlap) { Add<ParamDstOverlap>(overlap, m_c.GetOverlapInfo(m_rec)); }

    // ----- the kinds -----

    void AddKindRows();
    void AddOverall();
    void AddTime();
    void AddSpectrum(bool vfd);
    void AddCepstrum();
    void AddDemodOverall();
    void AddDemodSpectrum();
    void AddDemodTime();
    void AddTolvek(std::int32_t kind);
    void AddVfdBearing();
    void AddVerdix();
    void AddOrbit();
    void AddFilteredOrbit();
    void AddSmax(bool complex);
    void AddCenterLine();
    void AddFresp();
    void AddPhaseShift();
    void AddAmpPhase();
    void AddOrders();
    void AddOrderSpectrum();
    void AddOctaveSpectrum();
    void AddSoundLevel(bool equivalent);
    void AddSpeed();
    void AddDc();
    void AddBinaryInput();
    void AddTarvelPoint();
    void AddRecord();
    void AddDensity(bool minMax);

    DataCellTypeParam& m_rec;
    // Keeps the conditions alive for m_c and is shared with the listeners. It must be declared
    // before m_c, which refers to the same object.
    std::shared_ptr<ParamsConditions> m_conditions;
    const ParamsConditions& m_c;
    bool m_ownKind;
    // Drives the choice of rows. It is read once, so a later change of kind needs a new builder.
    std::int32_t m_kind;
    ParamNumberFormat m_format;
    ParamFreqUnit m_freq;
    bool m_showZero;
    bool m_exponential;
    // Stays null when there is no such row; set before any channel row is made.
    std::shared_ptr<ParamDstAllChannels> m_allChannels;
    // The order of insertion is the order of the rows.
    ParamVector m_out;
};

// Works on m_kind and not on the record's own kind, so the same methods also lay out the base kind
// of a density or min/max record.
void ParamSetBuilder::AddKindRows()
{
    switch (m_kind) {
    case DATA_TYPE_WIDEBAND: AddOverall(); break;
    case DATA_TYPE_TIME: AddTime(); break;
    case DATA_TYPE_ORBIT: AddOrbit(); break;
    case DATA_TYPE_SPEC: AddSpectrum(false); break;
    case DATA_TYPE_VFD_BEARING_SPEC: AddSpectrum(true); break;
    case DATA_TYPE_SPEED: AddSpeed(); break;
    case DATA_TYPE_TOLVEK_TIME:
    case DATA_TYPE_TOLVEK_DEMOD_TIME:
    case DATA_TYPE_TOLVEK_SPEC:
    case DATA_TYPE_TOLVEK_DEMOD_SPEC:
    case DATA_TYPE_TOLVEK_WIDEBAND:
    case DATA_TYPE_TOLVEK_DEMOD_WIDEBAND: AddTolvek(m_kind); break;
    case DATA_TYPE_ORDERS: AddOrders(); break;
    case DATA_TYPE_APS: AddAmpPhase(); break;
    case DATA_TYPE_FRESP: AddFresp(); break;
    case DATA_TYPE_DEMOD_WIDEBAND: AddDemodOverall(); break;
    case DATA_TYPE_DEMOD_SPEC: AddDemodSpectrum(); break;
    case DATA_TYPE_DEMOD_TIME: AddDemodTime(); break;
    case DATA_TYPE_DC: AddDc(); break;
    case DATA_TYPE_CENTER_LINE: AddCenterLine(); break;
    case DATA_TYPE_SMAX: AddSmax(false); break;
    case DATA_TYPE_COMPLEX_SMAX: AddSmax(true); break;
    case DATA_TYPE_BINARY_INPUT: AddBinaryInput(); break;
    case DATA_TYPE_OCTAVE_SPECTRUM: AddOctaveSpectrum(); break;
    case DATA_TYPE_SOUND_LEVEL: AddSoundLevel(false); break;
    case DATA_TYPE_EQ_SOUND_LEVEL: AddSoundLevel(true); break;
    case DATA_TYPE_CEPSTRUM: AddCepstrum(); break;
    case DATA_TYPE_VERDIX: AddVerdix(); break;
    case DATA_TYPE_PHASE_SHIFT: AddPhaseShift(); break;
    case DATA_TYPE_RECORD: AddRecord(); break;
    case DATA_TYPE_FILTERED_ORBIT: AddFilteredOrbit(); break;
    case DATA_TYPE_ORDER_SPECTRUM: AddOrderSpectrum(); break;
    case DATA_TYPE_TARVEL_POINT: AddTarvelPoint(); break;
    case DATA_TYPE_VFD_BEARING: AddVfdBearing(); break;
    case DATA_TYPE_DENSITY:
    case DATA_TYPE_MIN_MAX:
        // Only the record's own kind can be derived; a damaged base kind of 34 or 35 would
        // otherwise build itself for ever.
        if (m_ownKind) {
            AddDensity(m_kind == DATA_TYPE_MIN_MAX);
        }
        break;
    default:
        // 0, 5, 8, 26, 27, 30, 31, 32, 36-46 and unknown kinds have no rows of their own.
        break;
    }
}

// ----- single-channel vibration kinds -----

void ParamSetBuilder::AddOverall()
{
    auto& b = m_rec.block.wideband;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    auto unit = UnitRow(&b.unit, AcUnit(b.channel));
    // The detection row sits between unit and highpass, which is why the filter rows are written
    // out here instead of using FilterChain.
    Add<ParamDstDetectType>(&b.detectType);
    auto hp = Add<ParamDstHighpass>(&b.highpass, m_format, m_freq, m_showZero, unit);
    auto lp = Add<ParamDstLowpass>(&b.lowpass, m_format, m_freq, m_showZero, hp, m_c.lowpassOption != 0);
    Add<ParamDstFs>(&b.fs, m_format, m_freq, false, lp);
    TriggerChain(&b.trigControl, &b.numSamples);
    Add<ParamDstStatAvg>(&b.statAvg);
    NumAvg(&b.numAvg);
}

// The plain filter chain, with both the sample count and the averages tied to the trigger row.
void ParamSetBuilder::AddTime()
{
    auto& b = m_rec.block.time;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    FilterChain(&b.unit, AcUnit(b.channel), &b.highpass, &b.lowpass, &b.fs, true);
    auto trigger = TriggerChain(&b.trigControl, &b.numSamples);
    NumAvg(&b.numAvg, trigger);
}

// Covers the ordinary, full, zoomed and VFD bearing spectra, which share one block. Which rows
// appear is decided from the record's state at the time of building, so switching full spectrum or
// zoom only changes the layout in a newly built list.
void ParamSetBuilder::AddSpectrum(bool vfd)
{
    auto& b = m_rec.block.spectrum;
    const bool full = m_rec.IsFullSpectrum();
    const bool zoom = m_rec.IsZoom();
    auto fullParam = std::make_shared<ParamDstFullSpectrum>(&b.fullSpectrum, m_c.GetFullSpectrumInfo());
    auto zoomParam = std::make_shared<ParamDstZoomSpectrum>(&b.zoomSpectrum, m_c.kindListId != 0);
    if (full) {
        // Each window follows its own channel, and the second channel receives the first as its
        // partner. With fixed channels the partner is null but both window rows remain.
        auto first = Channel(&b.channel, m_c.GetChannelInfo(1));
        Window(&b.window);
        Channel(&b.channel2, m_c.GetChannelInfo(2), first);
        Window(&b.window2);
    } else {
        Channel(&b.channel, m_c.GetChannelInfo(0));
        Window(&b.window);
    }
    auto unit = UnitRow(&b.unit, AcUnit(b.channel));
    // A full spectrum offers no zoom switch; its parameter is then dropped unlisted.
    if (!full) {
        Add(zoomParam);
    }
    std::shared_ptr<ParamDstTemplate<float>> lineReference;
    if (zoom) {
        // The zoom centre is obtained through a callback, so the row can ask for the current value
        // instead of keeping the one from build time. The test for zoom comes first and therefore
        // takes precedence over the VFD rows.
        DataCellTypeParam* record = &m_rec;
        Add<ParamDstCenterFreq>(&b.centerFreq, m_format, m_freq, [record] { return record->GetZoomCenter(); });
        lineReference = Add<ParamDstRange>(&b.range, m_format, m_freq, m_showZero, nullptr, m_c.GetRangeInfo(m_rec));
    } else if (vfd) {
        auto hp = Add<ParamDstHighpassVfdBearing>(&b.highpass, m_format, m_freq, m_showZero, nullptr);
        // The VFD spectrum has no lowpass field of its own here: the lowpass row edits the range
        // field, and the line count is then tied to that row.
        auto lp = Add<ParamDstLowpassVfdBearing>(&b.range, m_format, m_freq, m_showZero, hp, m_c.GetRangeInfo(m_rec));
        Add<ParamDstFs>(&b.fs, m_format, m_freq, true, lp);
        lineReference = lp;
    } else {
        auto hp = Add<ParamDstHighpass>(&b.highpass, m_format, m_freq, m_showZero, unit);
        auto range = Add<ParamDstRangeTolerateUser>(&b.range, m_format, m_freq, m_showZero, hp, m_c.GetRangeInfo(m_rec));
        // In this branch a stored sampling frequency of 0 hides the row, while the VFD branch
        // shows it whatever its value.
        if (b.fs != 0.0f) {
            Add<ParamDstFs>(&b.fs, m_format, m_freq, true, range);
        }
        lineReference = hp;
    }
    Lines(&b.lines, lineReference);
    Add<ParamDstSpecAvgEx>(&b.specAvgEx, m_exponential);
    NumAvg(&b.numAvg);
    Overlap(&b.overlap);
    if (!vfd) {
        Add(fullParam);
    }
}

void ParamSetBuilder::AddCepstrum()
{
    auto& b = m_rec.block.cepstrum;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    Window(&b.window);
    auto unit = UnitRow(&b.unit, AcUnit(b.channel));
    auto hp = Add<ParamDstHighpass>(&b.highpass, m_format, m_freq, m_showZero, unit);
    auto range = Add<ParamDstRange>(&b.range, m_format, m_freq, m_showZero, hp, m_c.GetRangeInfo(m_rec));
    // Here the line count is tied to the range, so the range row has to be made first.
    Lines(&b.lines, range);
    NumAvg(&b.numAvg);
    Overlap(&b.overlap);
}

void ParamSetBuilder::AddDemodOverall()
{
    auto& b = m_rec.block.demodWideband;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    auto unit = UnitRow(&b.unit, m_c.GetEnvelopeUnitChoice(b.channel));
    auto detect = Add<ParamDstDetectType>(&b.detectType);
    // Tied to the detection row above it, so that one has to exist first.
    Add<ParamDstComponent>(&b.component, detect);
    auto hp = Add<ParamDstHighpassEnv>(&b.highpass, m_format, m_freq, m_showZero, unit);
    Add<ParamDstLowpassEnv>(&b.lowpass, m_format, m_freq, m_showZero, hp, m_c.GetRangeInfo(m_rec),
                            m_c.lowpassOption != 0);
    NumSamples(&b.numSamples);
    Add<ParamDstStatAvg>(&b.statAvg);
    NumAvg(&b.numAvg);
}

void ParamSetBuilder::AddDemodSpectrum()
{
    auto& b = m_rec.block.demodSpec;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    Window(&b.window);
    auto unit = UnitRow(&b.unit, m_c.GetEnvelopeUnitChoice(b.channel));
    auto hp = Add<ParamDstHighpassEnv>(&b.highpass, m_format, m_freq, m_showZero, unit);
    Add<ParamDstLowpassEnv>(&b.lowpass, m_format, m_freq, m_showZero, hp, m_c.GetRangeInfo(m_rec),
                            m_c.lowpassOption != 0);
    // The highpass and lowpass above delimit the band that is demodulated, while this range
    // belongs to the resulting spectrum. It is therefore given no highpass to refer to, and the
    // line count follows it.
    auto range = Add<ParamDstRangeEnv>(&b.range, m_format, m_freq, m_showZero, nullptr);
    Lines(&b.lines, range);
    SpecAvg(&b.specAvg);
    NumAvg(&b.numAvg);
    Overlap(&b.overlap);
}

void ParamSetBuilder::AddDemodTime()
{
    auto& b = m_rec.block.demodTime;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    auto unit = UnitRow(&b.unit, m_c.GetEnvelopeUnitChoice(b.channel));
    auto hp = Add<ParamDstHighpassEnv>(&b.highpass, m_format, m_freq, m_showZero, unit);
    Add<ParamDstLowpassEnv>(&b.lowpass, m_format, m_freq, m_showZero, hp, m_c.GetRangeInfo(m_rec),
                            m_c.lowpassOption != 0);
    // The last row: this kind lists no averages.
    NumSamples(&b.numSamples);
}

void ParamSetBuilder::AddTolvek(std::int32_t kind)
{
    // The Tolvek blocks share the leading fields; each kind has its own tail.
    const bool envelope = kind == DATA_TYPE_TOLVEK_DEMOD_TIME || kind == DATA_TYPE_TOLVEK_DEMOD_SPEC ||
                          kind == DATA_TYPE_TOLVEK_DEMOD_WIDEBAND;
    const bool spectrum = kind == DATA_TYPE_TOLVEK_SPEC || kind == DATA_TYPE_TOLVEK_DEMOD_SPEC;
    const bool overall = kind == DATA_TYPE_TOLVEK_WIDEBAND || kind == DATA_TYPE_TOLVEK_DEMOD_WIDEBAND;
    auto& blk = m_rec.block;
    // Filled in by lead for whichever block applies. The default case of the switch covers the
    // remaining kind, so none of the four is still null when used.
    std::uint8_t* channel = nullptr;
    Unit* unitField = nullptr;
    float* highpass = nullptr;
    float* fs = nullptr;
    // Generic because the six blocks are unrelated types that merely name these fields alike. It
    // stores addresses, so the rows edit the record itself.
    const auto lead = [&](auto& b) {
        channel = &b.channel;
        unitField = &b.unit;
        highpass = &b.highpass;
        fs = &b.fs;
    };
    switch (kind) {
    case DATA_TYPE_TOLVEK_TIME: lead(blk.tolvekTime); break;
    case DATA_TYPE_TOLVEK_DEMOD_TIME: lead(blk.tolvekDemodTime); break;
    case DATA_TYPE_TOLVEK_SPEC: lead(blk.tolvekSpec); break;
    case DATA_TYPE_TOLVEK_DEMOD_SPEC: lead(blk.tolvekDemodSpec); break;
    case DATA_TYPE_TOLVEK_WIDEBAND: lead(blk.tolvekWideband); break;
    default: lead(blk.tolvekDemodWideband); break;
    }

    Channel(channel, m_c.GetChannelInfo(0));
    if (kind == DATA_TYPE_TOLVEK_SPEC) {
        Window(&blk.tolvekSpec.window);
    } else if (kind == DATA_TYPE_TOLVEK_DEMOD_SPEC) {
        Window(&blk.tolvekDemodSpec.window);
    }
    // The channel is read through the pointer that lead has just set, so this must stay after the
    // switch.
    auto unit = UnitRow(unitField, AcUnit(*channel));
    if (kind == DATA_TYPE_TOLVEK_WIDEBAND) {
        Add<ParamDstDetectType>(&blk.tolvekWideband.detectType);
    } else if (kind == DATA_TYPE_TOLVEK_DEMOD_WIDEBAND) {
        Add<ParamDstDetectType>(&blk.tolvekDemodWideband.detectType);
    }
    if (envelope) {
        Add<ParamDstHighpassEnv>(highpass, m_format, m_freq, m_showZero, unit);
    } else {
        Add<ParamDstHighpassTolvek>(highpass, m_format, m_freq, m_showZero, unit);
    }
    // Tied to no filter row. It is kept because the spectra use it as the reference for their line
    // count, having no range row.
    auto rate = Add<ParamDstFsTolvek>(fs, m_format, m_freq, spectrum);

    if (spectrum) {
        // Both operands are fields of the same type, so the conditional yields the field itself
        // and the address taken below points into the record, not to a copy.
        auto& s = kind == DATA_TYPE_TOLVEK_SPEC ? blk.tolvekSpec.lines : blk.tolvekDemodSpec.lines;
        Lines(&s, rate);
        if (kind == DATA_TYPE_TOLVEK_SPEC) {
            SpecAvg(&blk.tolvekSpec.specAvg);
            NumAvg(&blk.tolvekSpec.numAvg);
            Overlap(&blk.tolvekSpec.overlap);
        } else {
            SpecAvg(&blk.tolvekDemodSpec.specAvg);
            NumAvg(&blk.tolvekDemodSpec.numAvg);
            Overlap(&blk.tolvekDemodSpec.overlap);
        }
    } else if (overall) {
        if (kind == DATA_TYPE_TOLVEK_WIDEBAND) {
            NumSamples(&blk.tolvekWideband.numSamples);
            Add<ParamDstStatAvg>(&blk.tolvekWideband.statAvg);
            NumAvg(&blk.tolvekWideband.numAvg);
        } else {
            NumSamples(&blk.tolvekDemodWideband.numSamples);
            Add<ParamDstStatAvg>(&blk.tolvekDemodWideband.statAvg);
            NumAvg(&blk.tolvekDemodWideband.numAvg);
        }
    } else if (kind == DATA_TYPE_TOLVEK_TIME) {
        // Only the two time kinds get this far, and the sample count is their whole tail.
        NumSamples(&blk.tolvekTime.numSamples);
    } else {
        NumSamples(&blk.tolvekDemodTime.numSamples);
    }
}

void ParamSetBuilder::AddVfdBearing()
{
    auto& b = m_rec.block.vfdBearing;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    UnitRow(&b.unit, m_c.GetEnvelopeUnitChoice(b.channel));
    // Neither filter is tied to the unit row; the lowpass refers only to the highpass. Unlike in
    // the VFD spectrum, the lowpass has a field of its own.
    auto hp = Add<ParamDstHighpassVfdBearing>(&b.highpass, m_format, m_freq, m_showZero, nullptr);
    Add<ParamDstLowpassVfdBearing>(&b.lowpass, m_format, m_freq, m_showZero, hp, m_c.GetRangeInfo(m_rec));
    Add<ParamDstStatAvg>(&b.statAvg);
    NumAvg(&b.numAvg);
}

void ParamSetBuilder::AddVerdix()
{
    auto& b = m_rec.block.verdix;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    // Velocity and acceleration each have a lower frequency and a limit multiplier. The two pairs
    // do not refer to each other, and there is no unit row.
    Add<ParamDstVelFmin>(&b.velFmin, m_format, m_freq, m_showZero, nullptr);
    Add<ParamDstVelLimitsMultiplier>(&b.velLimitsMultiplier, m_format);
    Add<ParamDstAccFmin>(&b.accFmin, m_format, m_freq, m_showZero, nullptr);
    Add<ParamDstAccLimitsMultiplier>(&b.accLimitsMultiplier, m_format);
}

// ----- two-channel kinds -----

void ParamSetBuilder::AddOrbit()
{
    auto& b = m_rec.block.orbit;
    auto first = Channel(&b.channel, m_c.GetChannelInfo(1));
    Channel(&b.channel2, m_c.GetChannelInfo(2), first);
    // One unit field serves both channels, hence the choice made for the pair.
    FilterChain(&b.unit, AcUnitPair(b.channel, b.channel2), &b.highpass, &b.lowpass, &b.fs, true);
    auto trigger = TriggerChain(&b.trigControl, &b.numSamples);
    NumAvg(&b.numAvg, trigger);
}

void ParamSetBuilder::AddFilteredOrbit()
{
    auto& b = m_rec.block.filteredOrbit;
    auto first = Channel(&b.channel, m_c.GetChannelInfo(1));
    Channel(&b.channel2, m_c.GetChannelInfo(2), first);
    UnitRow(&b.unit, AcUnitPair(b.channel, b.channel2));
    // There are no filter or sampling rows; the orders row takes their place.
    Add<ParamDstOrders>(&b.orders);
    SpecAvg(&b.specAvg);
    NumAvg(&b.numAvg);
}

void ParamSetBuilder::AddSmax(bool complex)
{
    auto& b = m_rec.block.smax;
    auto first = Channel(&b.channel, m_c.GetChannelInfo(1));
    Channel(&b.channel2, m_c.GetChannelInfo(2), first);
    FilterChain(&b.unit, AcUnit(b.channel), &b.highpass, &b.lowpass, &b.fs, true);
    TriggerChain(&b.trigControl, &b.numSamples);
    if (complex) {
        // The complex Smax keeps its spectrum averaging in the averaging field of the block.
        SpecAvg(&b.statAvg);
    } else {
        Add<ParamDstStatAvg>(&b.statAvg);
    }
    NumAvg(&b.numAvg);
}

void ParamSetBuilder::AddCenterLine()
{
    auto& b = m_rec.block.centerLine;
    auto first = Channel(&b.channel, m_c.GetChannelInfo(1));
    Channel(&b.channel2, m_c.GetChannelInfo(2), first);
    ParamsConditions::UnitChoice choice;
    choice.mode = 1;
    // A channel beyond the DC sensor table is skipped instead of being read past its end. With two
    // sensors, channels 1 and 5 contribute one unit; the same channel twice contributes its unit
    // twice.
    for (const std::uint8_t channel : {b.channel, b.channel2}) {
        if (channel < m_c.dcSensors.size()) {
            choice.sensorUnits.push_back(m_c.dcSensors[channel].unit);
        }
    }
    choice.unitSystem = m_c.unitSystem;
    // Unit system 1 starts with mil, any other with micrometres.
    choice.defaultUnit = m_c.unitSystem == 1 ? UNIT_MIL : UNIT_UM;
    UnitRow(&b.unit, choice);
    NumAvg(&b.numAvg);
}

void ParamSetBuilder::AddFresp()
{
    auto& b = m_rec.block.fresp;
    auto first = Channel(&b.channel, m_c.GetChannelInfo(3));
    // The windows belong to the channels: with fixed channels neither is shown.
    if (!m_c.channelsFixed) {
        Window(&b.window);
    }
    // Added between the two windows so that each window row directly follows its channel.
    Channel(&b.channel2, m_c.GetChannelInfo(4), first);
    if (!m_c.channelsFixed) {
        Window(&b.window2);
    }
    Add<ParamDstFrespResult>(&b.frespResult);
    auto range = Add<ParamDstRange>(&b.range, m_format, m_freq, m_showZero, nullptr, m_c.GetRangeInfo(m_rec));
    Lines(&b.lines, range);
    NumAvg(&b.numAvg);
    Overlap(&b.overlap);
}

void ParamSetBuilder::AddPhaseShift()
{
    auto& b = m_rec.block.phaseShift;
    auto first = Channel(&b.channel, m_c.GetChannelInfo(1));
    Channel(&b.channel2, m_c.GetChannelInfo(2), first);
    Add<ParamDstSampling>(&b.sampling, m_c.GetSamplingInfo(false));
    NumAvg(&b.numAvg);
    // Comes last because it adds a variable number of rows: three without a fixed frequency, two
    // with one.
    FrequencyOrderResolution(b);
}

// ----- order kinds -----

void ParamSetBuilder::AddAmpPhase()
{
    auto& b = m_rec.block.aps;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    UnitRow(&b.unit, AcUnit(b.channel));
    Add<ParamDstSampling>(&b.sampling, m_c.GetSamplingInfo(true));
    SpecAvg(&b.specAvg);
    NumAvg(&b.numAvg);
    FrequencyOrderResolution(b);
}

void ParamSetBuilder::AddOrders()
{
    auto& b = m_rec.block.orders;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    UnitRow(&b.unit, AcUnit(b.channel));
    // Kept because the resolution row at the end is tied to the number of orders.
    auto orders = Add<ParamDstOrders>(&b.orders);
    SpecAvg(&b.specAvg);
    NumAvg(&b.numAvg);
    Add<ParamDstResolutionOrders>(&b.resolution, orders);
}

void ParamSetBuilder::AddOrderSpectrum()
{
    auto& b = m_rec.block.orderSpectrum;
    // Made at the start but listed at the very end, after the averages.
    auto fullParam = std::make_shared<ParamDstFullSpectrum>(&b.fullSpectrum, m_c.GetFullSpectrumInfo());
    if (m_rec.IsFullSpectrum()) {
        auto first = Channel(&b.channel, m_c.GetChannelInfo(1));
        // This block is shown with one window row even for two channels, unlike the ordinary full
        // spectrum.
        Window(&b.window);
        Channel(&b.channel2, m_c.GetChannelInfo(2), first);
    } else {
        Channel(&b.channel, m_c.GetChannelInfo(0));
        Window(&b.window);
    }
    UnitRow(&b.unit, AcUnit(b.channel));
    Add<ParamDstLowpassOrdSpec>(&b.lowpass, m_format, m_freq, m_showZero, m_c.GetOrderUnit(),
                                m_c.GetOrderSpectrumLowpassInfo(m_rec));
    auto lines = Add<ParamDstLinesOrdSpec>(&b.lines);
    DataCellTypeParam* record = &m_rec;
    // The samples per revolution are fetched from the record through a callback, so they are not
    // frozen at build time.
    auto numOrders = Add<ParamDstNumOrders>(&b.numOrders, m_format,
                                            [record] { return static_cast<int>(record->GetSamplesPerRevolution()); });
    // The two rows refer to each other, which their constructors cannot arrange because one is
    // always made first. The link is therefore set once both exist.
    LinkOrdersAndLines(numOrders, lines);
    SpecAvg(&b.specAvg);
    NumAvg(&b.numAvg);
    Add(fullParam);
}

// ----- acoustic kinds -----

void ParamSetBuilder::AddOctaveSpectrum()
{
    auto& b = m_rec.block.octaveSpectrum;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    UnitRow(&b.unit, AcUnit(b.channel));
    Add<ParamDstOctResolution>(&b.octResolution);
    Add<ParamDstOctRange>(&b.octRange, m_freq);
    // The weighting is a row only while the range field is 0; the field is tested when the list is
    // built.
    if (b.octRange == 0) {
        Add<ParamDstOctWeighting>(&b.octWeighting);
    }
    SpecAvg(&b.specAvg);
    NumAvg(&b.numAvg);
}

void ParamSetBuilder::AddSoundLevel(bool equivalent)
{
    // The two sound levels live in different block types, so the rows are written out for each.
    // The equivalent level has an additional time row.
    if (equivalent) {
        auto& b = m_rec.block.eqSoundLevel;
        Channel(&b.channel, m_c.GetChannelInfo(0));
        UnitRow(&b.unit, m_c.GetSoundUnitChoice(b.channel));
        Add<ParamDstTime>(&b.time);
        Add<ParamDstOctWeighting>(&b.octWeighting);
        SpecAvg(&b.specAvg);
        NumAvg(&b.numAvg);
        return;
    }
    auto& b = m_rec.block.soundLevel;
    Channel(&b.channel, m_c.GetChannelInfo(0));
    UnitRow(&b.unit, m_c.GetSoundUnitChoice(b.channel));
    Add<ParamDstOctWeighting>(&b.octWeighting);
    SpecAvg(&b.specAvg);
    NumAvg(&b.numAvg);
}

// ----- speed, dc and binary input -----

void ParamSetBuilder::AddSpeed()
{
    auto& b = m_rec.block.speed;
    Channel(&b.channel, m_c.GetSpeedChannelInfo(0));
    // The speed unit comes from the conditions and not from a sensor, so the list of sensor units
    // stays empty.
    ParamsConditions::UnitChoice choice;
    choice.mode = 3;
    choice.unitSystem = m_c.unitSystem;
    choice.defaultUnit = m_c.speedUnit;
    UnitRow(&b.unit, choice);
    Add<ParamDstStatAvg>(&b.statAvg);
    NumAvg(&b.numAvg);
}

void ParamSetBuilder::AddDc()
{
    auto& b = m_rec.block.dc;
    Channel(&b.channel, m_c.GetDcChannelInfo(0));
    ParamsConditions::UnitChoice choice;
    choice.mode = 2;
    // A channel outside the sensor table leaves the list of sensor units empty; the unit row is
    // still made and defaults to millivolts.
    if (b.channel < m_c.dcSensors.size()) {
        choice.sensorUnits.push_back(m_c.dcSensors[b.channel].unit);
    }
    choice.unitSystem = m_c.unitSystem;
    choice.defaultUnit = UNIT_MV;
    UnitRow(&b.unit, choice);
    Add<ParamDstStatAvg>(&b.statAvg);
    NumAvg(&b.numAvg);
}

void ParamSetBuilder::AddBinaryInput()
{
    // The channel limits are constants here, and only the flag comes from the conditions. This
    // kind has no other rows.
    Channel(&m_rec.block.binaryInput.channel, {0, 7, 1, m_c.channelFlag});
}

// ----- Tarvel point, record, density and min/max -----

void ParamSetBuilder::AddTarvelPoint()
{
    auto& b = m_rec.block.tarvelPoint;
    Add<ParamDstMachineId>(&b.machineId);
    Add<ParamDstMachinePartId>(&b.machinePartId);
    Channel(&b.channel, m_c.GetChannelInfo(0));
    Add<ParamDstPointDirection>(&b.direction);
    // The velocity spectrum's unit is no row: it only tells the highpass what it filters.
    auto unit = MakeUnit(&b.velSpec.unit, m_c.GetUnitChoice(b.channel, true, false));
    // Tied to the unlisted unit, for which integration is allowed and derivation is not, whatever
    // the record itself would permit.
    auto hp = Add<ParamDstHighpass>(&b.velSpec.highpass, m_format, m_freq, m_showZero, unit);
    Add<ParamDstRangeTolerateUser>(&b.velSpec.range, m_format, m_freq, m_showZero, hp, m_c.GetRangeInfo(m_rec));
    Add<ParamDstWarning>(&b.machineSeverity.warning, m_format);
    Add<ParamDstDanger>(&b.machineSeverity.danger, m_format);
    Add<ParamDstRef100>(&b.machineSeverity.ref100, m_format);
    Add<ParamDstSeverityType>(&b.bearingSeverity.severityType);
    // Absolute severity has three limits of its own, while the other types are set by a single
    // multiplier. Only the fields in use become rows.
    if (b.bearingSeverity.severityType == SEVERITY_ABSOLUTE) {
        Add<ParamDstWarning>(&b.bearingSeverity.warning, m_format);
        Add<ParamDstDanger>(&b.bearingSeverity.danger, m_format);
        Add<ParamDstRef100>(&b.bearingSeverity.ref100, m_format);
    } else {
        Add<ParamDstMultiplier64>(&b.bearingSeverity.multiplier, m_format);
    }
    // Only one of the two thresholds is listed: type 1 edits accTh, expressed in g, and any other
    // type edits velTh, expressed in mm/s.
    if (b.diagnosticType == 1) {
        Add<ParamDstTreshold>(&b.accTh, m_format, UNIT_G, m_c.accelerationUnit);
    } else {
        Add<ParamDstTreshold>(&b.velTh, m_format, UNIT_MM_S, m_c.velocityUnit);
    }
}

// The record block builds its own parameters; they are appended in the order in which it returns
// them.
void ParamSetBuilder::AddRecord()
{
    for (auto& param : m_rec.block.record.CreateParams(m_c.GetRecordParamsContext())) {
        m_out.push_back(std::move(param));
    }
}

// Lists the settings of the derived kind first and then the complete list of its base kind. A
// min/max record adds only the duration of its own, a density record also the interval and the
// bands per interval.
void ParamSetBuilder::AddDensity(bool minMax)
{
    auto& d = m_rec.density;
    Add<ParamDstDurationSeconds>(&d.duration);
    if (!minMax) {
        Add<ParamDstDensityInterval>(&d.densityInterval);
        // The interval ratio is the same 32 bits viewed as signed (2 octave, 10 decade).
        Add<ParamDstBandsPerInterval>(&d.bandsPerInterval, reinterpret_cast<const int*>(&d.densityInterval));
    }
    // Passing false makes the inner builder use the base kind, including a row for choosing it. It
    // also limits the nesting to one level, because AddKindRows adds a density only for the own
    // kind.
    for (auto& param : m_rec.CreateParams(m_conditions, false)) {
        m_out.push_back(std::move(param));
    }
}

}  // namespace

// Gives code outside this file access to the unit parameter that owns its sensor units. The shared
// pointer remembers the real type, so those units are released together with the parameter.
std::shared_ptr<ParamDstUnit> MakeUnitParam(Unit* dst, const ParamsConditions::UnitChoice& choice)
{
    return std::make_shared<ParamDstMeasUnit>(dst, choice);
}

std::vector<std::shared_ptr<Param>> DataCellTypeParam::CreateParams(
    const std::shared_ptr<ParamsConditions>& conditions, bool ownKind)
{
    // Without conditions there is nothing to build from. The result is an empty list, so the
    // repair loops below simply do nothing.
    if (conditions == nullptr) {
        appLog.WriteFormatted(0, L"DataCellTypeParam::CreateParams: %s", L"no conditions");
        return {};
    }
    return ParamSetBuilder(*this, conditions, ownKind).Build();
}

bool DataCellTypeParam::OnKindChanged(std::int32_t newKind, std::int32_t, const std::shared_ptr<ParamsConditions>& conditions,
                                      bool ownKind)
{
    // The record changes kind itself (carrying what the kinds share); the parameter stores nothing.
    SetKind(static_cast<DataType>(newKind), conditions != nullptr ? conditions->unitSystem : 0, ownKind);
    // Has to follow SetKind, so that the list covers the fields of the new kind. The list is
    // discarded afterwards; what remains are the repaired fields. Without conditions the kind
    // still changes, using unit system 0, but nothing is repaired.
    for (const auto& param : CreateParams(conditions, ownKind)) {
        param->RepairCurrent();
    }
    return false;
}

// Repairs the fields listed for the record's own kind. The new value is not written here, and the
// result is true, the opposite of OnKindChanged, which makes the change itself.
bool DataCellTypeParam::OnManualEntryChanged(KM7_Subtype, KM7_Subtype, const std::shared_ptr<ParamsConditions>& conditions)
{
    for (const auto& param : CreateParams(conditions, true)) {
        param->RepairCurrent();
    }
    return true;
}

}  // namespace k6120
