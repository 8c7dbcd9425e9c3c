#pragma once

#include "params/Param.hpp"
#include "params/ParamValueTables.hpp"
#include "settings/NestedRecords.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The small parameter kinds of the settings records that are neither enumerations nor frequency
// or count kinds: factors and alarm levels, trigger switches and levels, counts, orders, window
// shift and length, identifiers, switches and the order range. Each fixes its name, choice list,
// default, accepted values and, where needed, its own text. Functions and linked parameters given
// at construction are read at each call, so remarks, defaults and limits follow the settings.
namespace k6120 {

// The order range of the orders kinds, the settings records' own record, 8 bytes moved raw by
// Write/Read:
//   offset 0 u32 size (8), 4 u8 half-order flag, 5 u8 highest order (1 to 10), 6 u8[2] kept as zero
using ParamOrdersValue = OrdersParam;

template <>
struct ParamValueTraits<ParamOrdersValue> {
    static constexpr std::uint32_t SIZE = 8;
    // Equal when the flag and the highest order are equal.
    static bool Equal(const ParamOrdersValue& a, const ParamOrdersValue& b)
    {
        return a.halfOrder == b.halfOrder && a.maxOrder == b.maxOrder;
    }
    static bool Write(Stream& s, const ParamOrdersValue& v);
    static bool Read(Stream& s, ParamOrdersValue& v);
};

// ----- numbers above 0: factors and alarm levels -----

// Default 1, a user entry, values above 0 (MustBeGreater 0; NaN too).
template <class T>
class ParamDstPositiveNumber : public ParamDstUFloatTempl<T> {
public:
    VariableList GetValidValues() const override { return MakeValidValues(std::vector<T>{}, true); }
    T GetDefault() const override { return T(1); }
    void Validate(const T& v) const override;

protected:
    ParamDstPositiveNumber(T* dst, const ParamNumberFormat& format, const ParamText* name)
        : ParamDstUFloatTempl<T>(dst, format, name)
    {
    }
};

extern template class ParamDstPositiveNumber<float>;
extern template class ParamDstPositiveNumber<double>;

class ParamDstMultiplier : public ParamDstPositiveNumber<float> {
public:
    ParamDstMultiplier(float* dst, const ParamNumberFormat& format);
};

class ParamDstMultiplier64 : public ParamDstPositiveNumber<double> {
public:
    ParamDstMultiplier64(double* dst, const ParamNumberFormat& format);
};

class ParamDstAccLimitsMultiplier : public ParamDstPositiveNumber<float> {
public:
    ParamDstAccLimitsMultiplier(float* dst, const ParamNumberFormat& format);
};

class ParamDstVelLimitsMultiplier : public ParamDstPositiveNumber<float> {
public:
    ParamDstVelLimitsMultiplier(float* dst, const ParamNumberFormat& format);
};

class ParamDstDanger : public ParamDstPositiveNumber<double> {
public:
    ParamDstDanger(double* dst, const ParamNumberFormat& format);
};

class ParamDstWarning : public ParamDstPositiveNumber<double> {
public:
    ParamDstWarning(double* dst, const ParamNumberFormat& format);
};

class ParamDstRef100 : public ParamDstPositiveNumber<double> {
public:
    ParamDstRef100(double* dst, const ParamNumberFormat& format);
};

// ----- trigger level and threshold -----

// "Ampl Trig Level [unit]"; default 1; any level but 0 (negative levels trigger on falling edges).
class ParamDstTrigLevel : public ParamDstUFloatTempl<float> {
public:
    ParamDstTrigLevel(float* dst, const ParamNumberFormat& format, const Unit& shownUnit);
    VariableList GetValidValues() const override { return MakeValidValues(std::vector<float>{}, true); }
    float GetDefault() const override { return 1.0f; }
    void Validate(const float& v) const override;

protected:
    std::wstring GetNameIn(bool english) const override;

private:
    Unit m_shownUnit;
};

// "Threshold [unit]" of a value stored in one unit and shown in another; 0 or typed; default
// +infinity (no threshold); every value is accepted.
class ParamDstTreshold : public ParamDstValueWithUnitTempl<float> {
public:
    ParamDstTreshold(float* dst, const ParamNumberFormat& format, const Unit& storedUnit, const Unit& shownUnit);
    VariableList GetValidValues() const override;
    float GetDefault() const override;
    void Validate(const float&) const override {}

protected:
    std::wstring GetNameIn(bool english) const override;
};

// ----- orders -----

// One order of the speed: the order list and a user entry, default 1, above 0 and at most 6400.
// Shown with six significant digits whatever the creator's format.
class ParamDstOrder : public ParamDstUFloatTempl<float> {
public:
    // `nearestOrder` (may be empty) gives the order the current settings can resolve.
    ParamDstOrder(float* dst, const ParamNumberFormat& format, std::function<float()> nearestOrder);
    VariableList GetValidValues() const override { return MakeValidValues(paramTables::OrderValues(), true); }
    float GetDefault() const override { return 1.0f; }
    void Validate(const float& v) const override;
    std::wstring GetText(const float& v) const override;
    // "nearest possible = X" when the resolvable order shows differently from the value.
    std::wstring GetRemark() const override;
    std::wstring GetShortLabel() const override;

private:
    std::function<float()> m_nearestOrder;
};

// The number of orders: the list only, default 400, shown in steps of 5.
class ParamDstNumOrders : public ParamDstUFloatTempl<float> {
public:
    // `revolutions` (may be empty) gives the revolutions one record takes.
    ParamDstNumOrders(float* dst, const ParamNumberFormat& format, std::function<int()> revolutions);
    VariableList GetValidValues() const override { return MakeValidValues(paramTables::NumOrdersValues(), false); }
    bool AcceptsUserEntry() const override { return false; }
    float GetDefault() const override { return 400.0f; }
    void Validate(const float& v) const override;
    std::wstring GetText(const float& v) const override;
    // "t = N revs".
    std::wstring GetRemark() const override;

private:
    std::function<int()> m_revolutions;
};

// ----- window length and shift (milliseconds) -----

// `timeSpan` (may be empty) gives the record's time span in seconds; without it every value is
// accepted.
class ParamDstLength : public ParamDstUFloatTempl<float> {
public:
    ParamDstLength(float* dst, const ParamNumberFormat& format, std::function<double()> timeSpan);
    VariableList GetValidValues() const override { return MakeValidValues(std::vector<float>{}, true); }
    // The time span × 100 (a tenth of the span in ms), or 10 without a span.
    float GetDefault() const override;
    // Above 0 and below the span in ms.
    void Validate(const float& v) const override;

protected:
    std::wstring GetNameIn(bool english) const override;

private:
    std::function<double()> m_timeSpan;
};

class ParamDstShift : public ParamDstUFloatTempl<float> {
public:
    ParamDstShift(float* dst, const ParamNumberFormat& format, std::function<double()> timeSpan);
    VariableList GetValidValues() const override { return MakeValidValues(std::vector<float>{}, true); }
    float GetDefault() const override { return 0.0f; }
    // Strictly inside (−span, span) in ms.
    void Validate(const float& v) const override;

protected:
    std::wstring GetNameIn(bool english) const override;

private:
    std::function<double()> m_timeSpan;
};

// ----- integers -----

// "Time [seconds]": 1 to 99999 s, default 1.
class ParamDstTime : public ParamDstInt32Common {
public:
    explicit ParamDstTime(int* dst);
    VariableList GetValidValues() const override { return MakeValidValues(std::vector<int>{}, true); }
    int GetDefault() const override { return 1; }
    void Validate(const int& v) const override;

protected:
    std::wstring GetNameIn(bool english) const override;
};

// An identifier: every value, default `defaultValue`, choice list `zeroOffered` ? {0, user} : {user}.
class ParamDstIdentifier : public ParamDstUInt32Common {
public:
    VariableList GetValidValues() const override;
    unsigned int GetDefault() const override { return m_default; }
    void Validate(const unsigned int&) const override {}

protected:
    ParamDstIdentifier(unsigned int* dst, const ParamText* name, unsigned int defaultValue, bool zeroOffered)
        : ParamDstUInt32Common(dst, name), m_default(defaultValue), m_zeroOffered(zeroOffered)
    {
    }

private:
    unsigned int m_default;
    bool m_zeroOffered;
};

class ParamDstMachineId : public ParamDstIdentifier {
public:
    explicit ParamDstMachineId(unsigned int* dst);
};

class ParamDstMachinePartId : public ParamDstIdentifier {
public:
    explicit ParamDstMachinePartId(unsigned int* dst);
};

// Default 4294967295 (no source).
class ParamDstSourceId : public ParamDstIdentifier {
public:
    explicit ParamDstSourceId(unsigned int* dst);
};

// "Hits", key "hits": at most 999, default 4; 0 shows as 1.
class ParamDstHits : public ParamDstUInt32Common {
public:
    explicit ParamDstHits(unsigned int* dst);
    VariableList GetValidValues() const override { return MakeValidValues(std::vector<unsigned int>{}, true); }
    unsigned int GetDefault() const override { return 4; }
    void Validate(const unsigned int& v) const override;
    std::wstring GetText(const unsigned int& v) const override;
    std::wstring GetStorageKey() const override { return L"hits"; }
};

class ParamDstTrigControl;

// The number of averages: the averages list and a user entry, default 1, below 10000000. Hidden
// while an allowed trigger switch is on (the count then is a number of triggers).
class ParamDstNumAvg : public ParamDstUInt32Common {
public:
    // `averagingTime` (may be empty) gives the total averaging time in seconds; without
    // `plainNumber` counts of 0 and 1 show as "off"; `trigger` may be null.
    ParamDstNumAvg(unsigned int* dst, std::function<double()> averagingTime, bool plainNumber,
                   std::shared_ptr<ParamDstTrigControl> trigger);
    bool IsShown() const override;
    VariableList GetValidValues() const override { return MakeValidValues(paramTables::NumAvgValues(), true); }
    unsigned int GetDefault() const override { return 1; }
    void Validate(const unsigned int& v) const override;
    std::wstring GetText(const unsigned int& v) const override;
    // Decimal, and "off" (any language) for 1 where counts show as "off", so the stored text of
    // every count reads back.
    unsigned int Parse(std::wstring_view text) const override;
    // "total t = " and the averaging time with three significant digits, when it is above 0.
    std::wstring GetRemark() const override;

private:
    std::function<double()> m_averagingTime;
    bool m_plainNumber;
    std::shared_ptr<ParamDstTrigControl> m_trigger;
};

// A channel group, shown as a letter ("A" for 0): 0 to the highest group, no user entry.
class ParamDstGroup : public ParamDstUInt32Common {
public:
    ParamDstGroup(unsigned int* dst, unsigned int highestGroup);
    bool IsShown() const override { return m_highestGroup != 0 || Get() != 0; }
    VariableList GetValidValues() const override { return MakeValidRange(0u, m_highestGroup); }
    bool AcceptsUserEntry() const override { return false; }
    unsigned int GetDefault() const override { return 0; }
    void Validate(const unsigned int& v) const override;
    std::wstring GetText(const unsigned int& v) const override;
    // The letter the group shows as (so the stored text reads back), or a decimal number.
    unsigned int Parse(std::wstring_view text) const override;

private:
    unsigned int m_highestGroup;
};

// The overlap of successive records in percent: the overlap list only, "N%"; "0%" while disabled.
class ParamDstOverlap : public ParamDstTemplate<unsigned char> {
public:
    ParamDstOverlap(unsigned char* dst, bool enabled);
    bool IsEnabled() const override { return m_enabled; }
    VariableList GetValidValues() const override { return MakeValidValues(paramTables::OverlapValues(), false); }
    bool AcceptsUserEntry() const override { return false; }
    unsigned char GetDefault() const override { return 0; }
    void Validate(const unsigned char& v) const override;
    std::wstring GetText(const unsigned char& v) const override;
    // std::stoi rules, 0 to 255.
    unsigned char Parse(std::wstring_view text) const override;

private:
    bool m_enabled;
};

// ----- switches (default off) -----

class ParamDstAllChannels : public ParamDstBoolYesNo {
public:
    explicit ParamDstAllChannels(bool* dst);
    bool GetDefault() const override { return false; }
};

class ParamDstUsePeaksList : public ParamDstBoolOnOff {
public:
    explicit ParamDstUsePeaksList(bool* dst);
    bool GetDefault() const override { return false; }
    std::wstring GetStorageKey() const override { return L"use peak list"; }
};

// Trigger control: on only where triggering is allowed; shown where allowed or while on.
class ParamDstTrigControl : public ParamDstBoolOnOff {
public:
    ParamDstTrigControl(bool* dst, bool allowed);
    bool IsShown() const override { return m_allowed || Get(); }
    bool GetDefault() const override { return false; }
    void Validate(const bool& v) const override;
    bool IsAllowed() const { return m_allowed; }

private:
    bool m_allowed;
};

// ----- chosen-only kinds -----

// Whether a value is entered by hand (1000) or measured (0): "yes" / "no", chosen only.
class ParamDstManualEntry : public ParamDstTemplate<KM7_Subtype> {
public:
    // `changed` runs after every change (the settings adjust to the new source).
    ParamDstManualEntry(KM7_Subtype* dst, Listener changed);
    VariableList GetValidValues() const override { return MakeValidValues(paramTables::ManualEntryValues(), false); }
    bool AcceptsUserEntry() const override { return false; }
    KM7_Subtype GetDefault() const override { return 0; }
    void Validate(const KM7_Subtype& v) const override;
    std::wstring GetText(const KM7_Subtype& v) const override;
    // InvalidText: the value is chosen, never typed.
    KM7_Subtype Parse(std::wstring_view text) const override;
};

// The order range: half order and highest 5 or 10, chosen only. Default 1-10.
class ParamDstOrders : public ParamDstTemplate<ParamOrdersValue> {
public:
    explicit ParamDstOrders(ParamOrdersValue* dst);
    VariableList GetValidValues() const override;
    bool AcceptsUserEntry() const override { return false; }
    ParamOrdersValue GetDefault() const override;
    // A highest order from 1 to 10.
    void Validate(const ParamOrdersValue& v) const override;
    // "1/2, 1-N" with the half order, else "1-N".
    std::wstring GetText(const ParamOrdersValue& v) const override;
    ParamOrdersValue Parse(std::wstring_view text) const override;
};

// ----- speed limits (Hz, shown in the display unit) -----

// "Maximum Speed [unit]": +infinity or typed, default +infinity, every value.
class ParamDstMaxSpeed : public ParamDstFreqTempl<float> {
public:
    ParamDstMaxSpeed(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit);
    VariableList GetValidValues() const override;
    float GetDefault() const override;
    void Validate(const float&) const override {}

protected:
    std::wstring GetNameIn(bool english) const override;
};

// "Minimum Speed [unit]": 0 or typed, default 0, every value.
class ParamDstMinSpeed : public ParamDstFreqTempl<float> {
public:
    ParamDstMinSpeed(float* dst, const ParamNumberFormat& format, const ParamFreqUnit& unit);
    VariableList GetValidValues() const override;
    float GetDefault() const override { return 0.0f; }
    void Validate(const float&) const override {}

protected:
    std::wstring GetNameIn(bool english) const override;
};

}  // namespace k6120
