#pragma once

#include "params/Param.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Durations of a recording, stored in minutes and shown and typed in the record's time unit
// (minutes or seconds, read from the record at each call), and a duration in seconds typed as
// hours, minutes and seconds.
namespace k6120 {

// A duration in minutes. The choice list is 0 and the two time units (user entries): choosing a
// unit switches the record to it before the typed text is read in it.
class ParamDstDuration : public ParamDstUFloatTempl<float> {
public:
    // `timeUnit` is the record's time-unit field (0 minutes, 1 seconds); it must outlive the
    // parameter.
    ParamDstDuration(float* dst, const ParamNumberFormat& format, std::int32_t* timeUnit);

    // The name without the unit.
    virtual std::wstring GetBaseName() const = 0;

    std::wstring GetNameFor(const Variable& chosen) const override;
    void SetFromTextFor(std::wstring_view text, const Variable& chosen) override;
    bool IsCurrent(const Variable& v) const override;
    VariableList GetValidValues() const override;
    float GetDefault() const override { return 0.0f; }
    // From 0 upward (NaN refused).
    void Validate(const float& v) const override;
    // The minutes in the record's unit.
    std::wstring GetText(const float& v) const override;
    // A number in the record's unit, as minutes.
    float Parse(std::wstring_view text) const override;

protected:
    // Base name and " [unit]".
    std::wstring GetNameIn(bool english) const override;
    std::wstring UnitName(bool english) const;
    // The base name in English (storage key) or in the current language.
    virtual std::wstring GetBaseNameIn(bool english) const = 0;
    std::int32_t TimeUnit() const { return *m_timeUnit; }

private:
    std::int32_t* m_timeUnit;
};

// "Pretrig[minutes]": 0 to 10 minutes, shown while the trigger switch is on.
class ParamDstPretrig : public ParamDstDuration {
public:
    // `trigger` (may be null: always shown) is the record's trigger switch.
    ParamDstPretrig(float* dst, const ParamNumberFormat& format, std::int32_t* timeUnit,
                    std::shared_ptr<ParamDstTemplate<bool>> trigger);
    std::wstring GetBaseName() const override { return GetBaseNameIn(false); }
    bool IsShown() const override { return m_trigger == nullptr || m_trigger->Get(); }
    void Validate(const float& v) const override;

protected:
    std::wstring GetBaseNameIn(bool english) const override;

private:
    std::shared_ptr<ParamDstTemplate<bool>> m_trigger;
};

// "Length" of a recording; 0 is "manually stopped". With a capacity function, a length above
// the recordable time is cut to it after it was stored, and the user is told by the warning
// Exceptions::Text "Required length shortened!".
class ParamDstRecordLength : public ParamDstDuration {
public:
    // capacity(bytes, duration): the free bytes and the time they hold (100-ns units).
    using Capacity = std::function<void(std::int64_t& bytes, std::int64_t& duration)>;

    ParamDstRecordLength(float* dst, const ParamNumberFormat& format, std::int32_t* timeUnit, Capacity capacity);
    std::wstring GetBaseName() const override { return GetBaseNameIn(false); }
    std::wstring GetText(const float& v) const override;
    // "Available space: N MB / hh:mm:ss" with a capacity function.
    std::wstring GetRemark() const override;

protected:
    std::wstring GetBaseNameIn(bool english) const override;
    // The base name alone while the length is 0.
    std::wstring GetNameIn(bool english) const override;

private:
    Capacity m_capacity;
};

// A duration in seconds, shown and typed as hh:mm or hh:mm:ss: 3600, 10800, 21600 or typed;
// default 3600; 10 to 3600000 seconds.
class ParamDstDurationSeconds : public ParamDstTemplate<unsigned int> {
public:
    explicit ParamDstDurationSeconds(unsigned int* dst);
    int GetEntryKind() const override { return 5; }
    VariableList GetValidValues() const override;
    unsigned int GetDefault() const override { return 3600; }
    void Validate(const unsigned int& v) const override;
    // Hours (not limited to 23), minutes, and seconds when not whole minutes: 01:02:05.
    std::wstring GetText(const unsigned int& v) const override;
    // hours[:minutes[:seconds]], each read with std::stoll rules from 0 to 4294967295. Errors are
    // the standard ones (std::invalid_argument, std::out_of_range), as is a total beyond 32 bits.
    unsigned int Parse(std::wstring_view text) const override;

protected:
    // "Duration [hh:mm]", or "Duration [hh:mm:ss]" while the value is not whole minutes.
    std::wstring GetNameIn(bool english) const override;
};

}  // namespace k6120
