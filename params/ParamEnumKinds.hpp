#pragma once

#include "params/ParamDstEnum.hpp"
#include "params/ParamGeneralKinds.hpp"
#include "params/ParamValueTables.hpp"
#include "units/MeasWindow.hpp"

#include <functional>
#include <memory>
#include <string>

// The enumerated parameter kinds of the measurement, recorder and graph settings: each fixes its
// name, the names of its values, the values it accepts and offers (some by a creator's flag) and
// its default. The lists are the constant tables of ParamValueTables.
namespace k6120 {

// A kind whose lists and default are fixed: name, value names, allowed values, default 0.
template <class E>
class ParamDstEnumFixed : public ParamDstEnum<E> {
public:
    const std::vector<E>& GetAllowedValues() const override { return m_allowed; }
    const ParamNameList& GetValueNames() const override { return m_names; }
    E GetDefault() const override { return static_cast<E>(0); }

protected:
    ParamDstEnumFixed(E* dst, const ParamText& name, const ParamNameList& names, const std::vector<E>& allowed)
        : ParamDstEnum<E>(dst, &name), m_names(names), m_allowed(allowed)
    {
    }

private:
    const ParamNameList& m_names;
    const std::vector<E>& m_allowed;
};

class ParamDstDetectType : public ParamDstEnumFixed<DetectTypes> {
public:
    explicit ParamDstDetectType(DetectTypes* dst);
    std::wstring GetShortLabel() const override;
};

class ParamDstDetectTypeTolvek : public ParamDstEnumFixed<TolvekDetectType> {
public:
    explicit ParamDstDetectTypeTolvek(TolvekDetectType* dst);
};

class ParamDstAutocor : public ParamDstEnumFixed<Autocorr> {
public:
    explicit ParamDstAutocor(Autocorr* dst);
};

class ParamDstStatAvg : public ParamDstEnumFixed<StatAveragingTypes> {
public:
    explicit ParamDstStatAvg(StatAveragingTypes* dst);
};

// "exponential" only where the creator allows it.
class ParamDstSpecAvg : public ParamDstEnumFixed<SpecAveragingTypes> {
public:
    ParamDstSpecAvg(SpecAveragingTypes* dst, bool exponentialAllowed);
};

// "exponential" only where the creator allows it; "time synchro" always.
class ParamDstSpecAvgEx : public ParamDstEnumFixed<SpecAveragingTypesEx> {
public:
    ParamDstSpecAvgEx(SpecAveragingTypesEx* dst, bool exponentialAllowed);
};

class ParamDstFrespResult : public ParamDstEnumFixed<FrespResult> {
public:
    explicit ParamDstFrespResult(FrespResult* dst);
};

class ParamDstOctResolution : public ParamDstEnumFixed<OctResolutions> {
public:
    explicit ParamDstOctResolution(OctResolutions* dst);
};

class ParamDstOctWeighting : public ParamDstEnumFixed<OctWeightings> {
public:
    explicit ParamDstOctWeighting(OctWeightings* dst);
};

class ParamDstStartOfRec : public ParamDstEnumFixed<KM7_RecorderTrigger> {
public:
    explicit ParamDstStartOfRec(KM7_RecorderTrigger* dst);
};

// Standard or fast sampling; "fast" only where the creator allows it, and the row is shown only
// where it is allowed or while the record holds it.
class ParamDstSampling : public ParamDstEnumFixed<Sampling> {
public:
    ParamDstSampling(Sampling* dst, bool fastAllowed);
    bool IsShown() const override;
    void Validate(const Sampling& v) const override;

private:
    bool m_fastAllowed;
};

// The amplitude kind of graph values: RMS, 0-P, P-P offered; "undef" accepted (and the default)
// only where the creator allows it. Key "detect".
class ParamDstValueType : public ParamDstEnumFixed<ValueTypes> {
public:
    ParamDstValueType(ValueTypes* dst, bool undefAllowed);
    const std::vector<ValueTypes>& GetListedValues() const override;
    ValueTypes GetDefault() const override;
    std::wstring GetStorageKey() const override { return L"detect"; }

private:
    bool m_undefAllowed;
};

// Axis scales lin, log, dB; the axes differ in name, key and allowed values.
class ParamDstAxeMetrics : public ParamDstEnumFixed<AxeMetricsField> {
protected:
    ParamDstAxeMetrics(AxeMetricsField* dst, const ParamText& name, const std::vector<AxeMetricsField>& allowed);
};

// lin and log; a stored "dB" still shows by name.
class ParamDstAxeX : public ParamDstAxeMetrics {
public:
    explicit ParamDstAxeX(AxeMetricsField* dst);
    std::wstring GetStorageKey() const override { return L"metric x"; }
};

class ParamDstAxeY : public ParamDstAxeMetrics {
public:
    explicit ParamDstAxeY(AxeMetricsField* dst);
    std::wstring GetStorageKey() const override { return L"metric y"; }
};

// continuous or discrete; a stored "both" still shows by name.
class ParamDstGraphLines : public ParamDstEnumFixed<GraphLines> {
public:
    explicit ParamDstGraphLines(GraphLines* dst);
    std::wstring GetStorageKey() const override { return L"graph lines"; }
};

class ParamDstPointDirection : public ParamDstEnumFixed<PointDirection> {
public:
    explicit ParamDstPointDirection(PointDirection* dst);
    std::wstring GetStorageKey() const override { return L"point direction"; }
};

class ParamDstSeverityType : public ParamDstEnumFixed<SeverityType> {
public:
    explicit ParamDstSeverityType(SeverityType* dst);
    std::wstring GetStorageKey() const override { return L"severity_type"; }
};

// ac+dc, ac, dc; shown while the detection type it follows (if any) is RMS.
class ParamDstComponent : public ParamDstEnumFixed<Component> {
public:
    ParamDstComponent(Component* dst, std::shared_ptr<ParamDstDetectType> controller);
    bool IsShown() const override;
    std::wstring GetStorageKey() const override { return L"component"; }

private:
    std::shared_ptr<ParamDstDetectType> m_controller;
};

// The window of a spectrum; transient and exponential windows have shift and length rows, made
// anew on each GetChildren call and bound to the window record (which must outlive them).
class ParamDstWindow : public ParamDstEnumFixed<SpecWindows> {
public:
    // `childLimit` (may be empty) gives the record's time span in seconds for the children.
    ParamDstWindow(MeasWindow* windowSettings, const ParamNumberFormat& numberFormat,
                   std::function<double()> childLimit);
    ParamList GetChildren() const override;

private:
    MeasWindow* m_window;
    ParamNumberFormat m_numberFormat;
    std::function<double()> m_childLimit;
};

// The interval of the amplitude density: octave (2) or decade (10).
class ParamDstDensityInterval : public ParamDstEnum3<DensityInterval> {
public:
    explicit ParamDstDensityInterval(DensityInterval* dst);
    const std::vector<DensityInterval>& GetAllowedValues() const override;
    const NameMap& GetNameMap() const override;
    DensityInterval GetDefault() const override { return 2; }
};

// The octave frequency range, shown as its band edges in the display unit ("16-16000"); the
// texts follow the unit, so a text read under one unit fails under another.
class ParamDstOctRange : public ParamDstEnum2<OctRanges> {
public:
    // `unit` (factor from Hz and its text) must outlive the parameter's use of its text.
    ParamDstOctRange(OctRanges* dst, const ParamFreqUnit& unit);
    const std::vector<OctRanges>& GetAllowedValues() const override;
    OctRanges GetDefault() const override { return 0; }
    // lower × m, "-", upper × m with m the unit factor's whole part; "undef" (in use) for a range
    // the band tables lack.
    std::wstring GetText(const OctRanges& v) const override;

protected:
    // "Frequency Range [unit]".
    std::wstring GetNameIn(bool english) const override;

private:
    ParamFreqUnit m_unit;
};

}  // namespace k6120
