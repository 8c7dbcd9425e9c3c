#pragma once

#include "params/Param.hpp"
#include "params/ParamDstUnit.hpp"
#include "units/Unit.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The frequency side of a measurement's settings: band limits (high-pass and low-pass corners,
// envelope, Tolvek and VFD-bearing bands), spectrum ranges, sampling rates, a fixed analysis
// frequency and a zoom centre. Each kind is bound to one float (int, double) field in Hz and
// shown in the user's frequency unit. Links made by the constructors keep a pair consistent:
// an upper band limit vetoes its lower partner at or above it; a sampling rate follows its
// maximum frequency and lowers it when a smaller rate is chosen. The allowed ranges are those
// of the device checks (MeasLimits), so the dialogs offer nothing the checks then refuse.
namespace k6120 {

// Keeps a listener that one parameter registers on another harmless once the registering
// parameter is gone (the two belong to one set, but their destruction order is not fixed).
class ParamLifetime {
public:
    std::weak_ptr<const bool> Watch() const { return m_token; }

private:
    std::shared_ptr<const bool> m_token = std::make_shared<const bool>(true);
};

// ---------------------------------------------------------------------------------------------
// Band limits.

class ParamDstFilterFreq : public ParamDstFreqTempl<float> {
public:
    // 0 is the word "none" unless the kind shows zero as a number.
    std::wstring GetText(const float& v) const override;
    bool ShowsZero() const { return m_showZero; }

protected:
    ParamDstFilterFreq(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, const ParamText* name,
                       bool showZero);
    // The name with the display unit in brackets; the storage key is the bare English name.
    std::wstring GetNameIn(bool english) const override;

private:
    bool m_showZero;
};

// A lower band limit. `unitParam` (may be empty) is the measurement's unit parameter: its unit
// and the units it is reached from (the sensors) give the remark that an integrator runs when
// the filter is off.
class ParamDstFmin : public ParamDstFilterFreq {
public:
    virtual float GetLowerLimit() const = 0;
    virtual float GetUpperLimit() const = 0;
    virtual const std::vector<float>& GetFrequencyList() const = 0;
    // Any value from the lower to the upper limit, and a user entry in the choice list.
    virtual bool IsRangeMode() const { return true; }
    // 0 (filter off) is always valid.
    virtual bool AllowsOff() const = 0;

    void Validate(const float& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetRemark() const override;
    std::wstring GetShortLabel() const override;

    // The same operations under their other names.
    float GetLowest() const { return GetLowerLimit(); }
    float GetHighest() const { return GetUpperLimit(); }
    const std::vector<float>& GetStandardValues() const { return GetFrequencyList(); }
    bool UserValuesAllowed() const { return IsRangeMode(); }
    bool ZeroAllowed() const { return AllowsOff(); }

protected:
    ParamDstFmin(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, const ParamText* name,
                 bool showZero, std::shared_ptr<ParamDstUnit> unitParam);

private:
    std::shared_ptr<ParamDstUnit> m_unitParam;
};

// "Band fmin": off, or 1 … 12800 Hz; list 0, 1, 2, 10.
class ParamDstHighpass : public ParamDstFmin {
public:
    ParamDstHighpass(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero = false,
        std::shared_ptr<ParamDstUnit> unitParam = nullptr);
    float GetDefault() const override;
    float GetLowerLimit() const override;
    float GetUpperLimit() const override;
    const std::vector<float>& GetFrequencyList() const override;
    bool AllowsOff() const override;
};

// "DEMOD fmin": 5 … 12800 Hz; list 500, 5000.
class ParamDstHighpassEnv : public ParamDstFmin {
public:
    ParamDstHighpassEnv(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero = false,
        std::shared_ptr<ParamDstUnit> unitParam = nullptr);
    float GetDefault() const override;
    float GetLowerLimit() const override;
    float GetUpperLimit() const override;
    const std::vector<float>& GetFrequencyList() const override;
    bool AllowsOff() const override;
};

// "Band fmin" of Tolvek: off, or 0 … 12800 Hz; list 500.
class ParamDstHighpassTolvek : public ParamDstFmin {
public:
    ParamDstHighpassTolvek(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero = false,
        std::shared_ptr<ParamDstUnit> unitParam = nullptr);
    float GetDefault() const override;
    float GetLowerLimit() const override;
    float GetUpperLimit() const override;
    const std::vector<float>& GetFrequencyList() const override;
    bool AllowsOff() const override;
};

// "Band fmin" of the VFD bearing kinds: 500 … 25600 Hz; list 500.
class ParamDstHighpassVfdBearing : public ParamDstFmin {
public:
    ParamDstHighpassVfdBearing(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero = false,
        std::shared_ptr<ParamDstUnit> unitParam = nullptr);
    float GetDefault() const override;
    float GetLowerLimit() const override;
    float GetUpperLimit() const override;
    const std::vector<float>& GetFrequencyList() const override;
    bool AllowsOff() const override;
};

// "Acc fmin": off, or 1 … 12800 Hz; list 500, 5000.
class ParamDstAccFmin : public ParamDstFmin {
public:
    ParamDstAccFmin(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero = false,
        std::shared_ptr<ParamDstUnit> unitParam = nullptr);
    float GetDefault() const override;
    float GetLowerLimit() const override;
    float GetUpperLimit() const override;
    const std::vector<float>& GetFrequencyList() const override;
    bool AllowsOff() const override;
    // No short label of its own.
    std::wstring GetShortLabel() const override { return {}; }
};

// "Vel fmin": 1 … 10 Hz; list 1, 2, 10.
class ParamDstVelFmin : public ParamDstFmin {
public:
    ParamDstVelFmin(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero = false,
        std::shared_ptr<ParamDstUnit> unitParam = nullptr);
    float GetDefault() const override;
    float GetLowerLimit() const override;
    float GetUpperLimit() const override;
    const std::vector<float>& GetFrequencyList() const override;
    bool AllowsOff() const override;
    // No short label of its own.
    std::wstring GetShortLabel() const override { return {}; }
};


// An upper band limit. `lowerPartner` (may be empty) is the lower limit of the same band: this
// limit must stay above it, and it may not be set at or above this one (both non-zero).
class ParamDstFmax : public ParamDstFilterFreq {
public:
    virtual float GetLowerLimit() const = 0;
    virtual float GetUpperLimit() const = 0;
    virtual const std::vector<float>& GetFrequencyList() const = 0;
    virtual bool IsRangeMode() const = 0;
    // In list mode a value within the limits is valid too (the choice list stays the list).
    virtual bool AcceptsRangeValues() const { return false; }
    virtual bool AllowsOff() const = 0;

    void Validate(const float& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetShortLabel() const override;

    float GetLowest() const { return GetLowerLimit(); }
    float GetHighest() const { return GetUpperLimit(); }
    const std::vector<float>& GetStandardValues() const { return GetFrequencyList(); }
    bool UserValuesAllowed() const { return IsRangeMode(); }
    bool OutsideListTolerated() const { return AcceptsRangeValues(); }
    bool ZeroAllowed() const { return AllowsOff(); }

protected:
    ParamDstFmax(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, const ParamText* name,
                 bool showZero, std::shared_ptr<ParamDstTemplate<float>> lowerPartner);

private:
    std::shared_ptr<ParamDstTemplate<float>> m_lowerPartner;
    ParamLifetime m_lifetime;
};

// An upper limit whose remark shows the sampling rate the settings lead to (`samplingRate` may
// be empty: no remark).
class ParamDstFmaxWithFs : public ParamDstFmax {
public:
    std::wstring GetRemark() const override;

protected:
    ParamDstFmaxWithFs(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, const ParamText* name,
                       bool showZero, std::shared_ptr<ParamDstTemplate<float>> lowerPartner,
                       std::function<int()> samplingRate);

private:
    std::function<int()> m_samplingRate;
};

// "Band fmax": off; the list, or 25 … 90000 Hz with a user entry when `userEntry` is set.
class ParamDstLowpass : public ParamDstFmax {
public:
    ParamDstLowpass(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero,
                    std::shared_ptr<ParamDstTemplate<float>> lowerPartner, bool userEntry);
    float GetDefault() const override { return 1000.0f; }
    float GetLowerLimit() const override { return 25.0f; }
    float GetUpperLimit() const override { return 90000.0f; }
    const std::vector<float>& GetFrequencyList() const override;
    bool IsRangeMode() const override { return m_userEntry; }
    bool AllowsOff() const override { return true; }

private:
    bool m_userEntry;
};

// "Band fmax" of the order spectrum: the list only; the remark gives the lowest speed the
// maximum frequency allows, in the speed unit.
class ParamDstLowpassOrdSpec : public ParamDstFmax {
public:
    ParamDstLowpassOrdSpec(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero,
                           const ParamFreqUnit& speedUnit, std::function<double()> lowestSpeed);
    float GetDefault() const override { return 3200.0f; }
    float GetLowerLimit() const override { return 25.0f; }
    float GetUpperLimit() const override { return 90000.0f; }
    const std::vector<float>& GetFrequencyList() const override;
    bool IsRangeMode() const override { return false; }
    bool AllowsOff() const override { return false; }
    std::wstring GetRemark() const override;

private:
    ParamFreqUnit m_speedUnit;
    std::function<double()> m_lowestSpeed;
};

// "Range" of the envelope spectrum: the list 6400 … 25 Hz.
class ParamDstRangeEnv : public ParamDstFmax {
public:
    ParamDstRangeEnv(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero = false,
                     std::shared_ptr<ParamDstTemplate<float>> lowerPartner = nullptr);
    float GetDefault() const override { return 1600.0f; }
    float GetLowerLimit() const override;
    float GetUpperLimit() const override;
    const std::vector<float>& GetFrequencyList() const override;
    bool IsRangeMode() const override { return false; }
    bool AllowsOff() const override { return false; }
    std::wstring GetShortLabel() const override;
    // 0 gives the default; else the span step the value rounds up to, when valid.
    float GetNearestValid(const float& v) const override;
};

// "Range" of a spectrum: the list 90000 … 25 Hz; stored under "range[Hz]".
class ParamDstRange : public ParamDstFmaxWithFs {
public:
    ParamDstRange(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero = false,
                  std::shared_ptr<ParamDstTemplate<float>> lowerPartner = nullptr,
                  std::function<int()> samplingRate = nullptr);
    float GetDefault() const override { return 1600.0f; }
    float GetLowerLimit() const override;
    float GetUpperLimit() const override;
    const std::vector<float>& GetFrequencyList() const override;
    bool IsRangeMode() const override { return false; }
    bool AllowsOff() const override { return false; }
    std::wstring GetStorageKey() const override { return L"range[Hz]"; }
    float GetNearestValid(const float& v) const override;
};

// "Range" that also accepts off and any value from 25 to 90000 Hz (the choice list stays the list).
class ParamDstRangeTolerateUser : public ParamDstRange {
public:
    using ParamDstRange::ParamDstRange;
    bool AcceptsRangeValues() const override { return true; }
    bool AllowsOff() const override { return true; }
};

// "DEMOD fmax": the list, or 25 … 90000 Hz with a user entry when `userEntry` is set.
class ParamDstLowpassEnv : public ParamDstFmaxWithFs {
public:
    ParamDstLowpassEnv(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero,
                       std::shared_ptr<ParamDstTemplate<float>> lowerPartner, std::function<int()> samplingRate,
                       bool userEntry);
    float GetDefault() const override { return 25600.0f; }
    float GetLowerLimit() const override { return 25.0f; }
    float GetUpperLimit() const override { return 90000.0f; }
    const std::vector<float>& GetFrequencyList() const override;
    bool IsRangeMode() const override { return m_userEntry; }
    bool AllowsOff() const override { return false; }

private:
    bool m_userEntry;
};

// "Band fmax" of the VFD bearing kinds: off, or 25 … 25600 Hz.
class ParamDstLowpassVfdBearing : public ParamDstFmaxWithFs {
public:
    ParamDstLowpassVfdBearing(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showZero,
                              std::shared_ptr<ParamDstTemplate<float>> lowerPartner,
                              std::function<int()> samplingRate = nullptr);
    float GetDefault() const override { return 25600.0f; }
    float GetLowerLimit() const override { return 25.0f; }
    float GetUpperLimit() const override { return 25600.0f; }
    const std::vector<float>& GetFrequencyList() const override;
    bool IsRangeMode() const override { return true; }
    bool AcceptsRangeValues() const override { return true; }
    bool AllowsOff() const override { return true; }
};

// ---------------------------------------------------------------------------------------------
// Sampling rates.

// The sampling rate; 0 means the maximum frequency chooses it ("by fmax"). With `linkedFmax`
// the two are alternatives: only one is set unless `bothAllowed`.
class ParamDstFs : public ParamDstFreqTempl<float> {
public:
    ParamDstFs(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool bothAllowed = false,
               std::shared_ptr<ParamDstTemplate<float>> linkedFmax = nullptr);
    float GetDefault() const override { return 0.0f; }
    void Validate(const float& v) const override;
    VariableList GetValidValues() const override;
    bool IsEnabled() const override;
    std::wstring GetText(const float& v) const override;
    // With the value 0 the rate the linked maximum frequency leads to.
    std::wstring GetValueText() const override;
    std::wstring GetRemark() const override;
    std::wstring GetShortLabel() const override;

protected:
    std::wstring GetNameIn(bool english) const override;

private:
    void OnFmaxChanged(float newFmax, float oldFmax);
    void BeforeOwnChange(float rate);

    bool m_bothAllowed;
    std::shared_ptr<ParamDstTemplate<float>> m_linkedFmax;
    ParamLifetime m_lifetime;
};

// "TOLVEK Sampling": 8192 … 64 per second.
class ParamDstFsTolvek : public ParamDstFreqTempl<float> {
public:
    ParamDstFsTolvek(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit, bool showRange = false);
    float GetDefault() const override { return 1024.0f; }
    void Validate(const float& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetRemark() const override;
    std::wstring GetShortLabel() const override;

protected:
    std::wstring GetNameIn(bool english) const override;

private:
    bool m_showRange;
};

// The recorder's sampling rate (int): 196608 … 64 per second.
class ParamDstFsRecord : public ParamDstFreqTempl<int> {
public:
    ParamDstFsRecord(int* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit);
    int GetDefault() const override { return 65536; }
    void Validate(const int& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetRemark() const override;

protected:
    std::wstring GetNameIn(bool english) const override;
};

// ---------------------------------------------------------------------------------------------
// Single frequencies.

// A fixed analysis frequency (double); 0 means the speed is used: 0, or 0.1 … 2000 Hz.
class ParamDstFrequency : public ParamDstFreqTempl<double> {
public:
    ParamDstFrequency(double* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit);
    double GetDefault() const override { return 0.0; }
    void Validate(const double& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetText(const double& v) const override;
    std::wstring GetShortLabel() const override;

protected:
    std::wstring GetNameIn(bool english) const override;
};

// The zoom centre: above 0, up to 90000 Hz. `nearestPossible` (may be empty) gives the centre the
// analysis really uses.
class ParamDstCenterFreq : public ParamDstFreqTempl<float> {
public:
    ParamDstCenterFreq(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit,
                       std::function<double()> nearestPossible = nullptr);
    float GetDefault() const override { return 6400.0f; }
    void Validate(const float& v) const override;
    VariableList GetValidValues() const override;
    std::wstring GetRemark() const override;
    std::wstring GetShortLabel() const override;

protected:
    std::wstring GetNameIn(bool english) const override;

private:
    std::function<double()> m_nearestPossible;
};

}  // namespace k6120
