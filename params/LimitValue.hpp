#pragma once

#include "units/Unit.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Bounds of settings values. A LimitValueTempl only records the bound a settings finding names;
// the Extreme family tests a value against its bound and answers the code of the broken relation.
// Value-entry settings get their bound lists from the small builders below. All are immutable
// after construction and may be shared between threads.
namespace k6120 {

// How a recorded bound is shown.
enum LimitValueKind : std::int32_t {
    LIMIT_VALUE_COUNT = 1,      // counts and percentages
    LIMIT_VALUE_NUMBER = 2,     // plain numbers (orders, milliseconds)
    LIMIT_VALUE_FREQUENCY = 3,  // frequencies in Hz
};

class LimitValue {
public:
    virtual ~LimitValue() = default;

protected:
    LimitValue() = default;
};

// T is unsigned short, int, unsigned int, float or double.
template <class T>
class LimitValueTempl : public LimitValue {
public:
    LimitValueTempl(std::int32_t valueKind, T bound) : m_valueKind(valueKind), m_bound(bound) {}
    std::int32_t GetValueKind() const { return m_valueKind; }
    T GetValue() const { return m_bound; }

private:
    std::int32_t m_valueKind;
    T m_bound;
};

// The code an Extreme answers: 0 passes; otherwise the relation the value breaks.
enum ExtremeCode : int {
    EXTREME_PASSES = 0,
    EXTREME_MUST_BE_GREATER = 1,
    EXTREME_MUST_BE_GREATER_OR_EQ = 2,
    EXTREME_MUST_BE_LESS = 3,
    EXTREME_MUST_BE_LESS_OR_EQ = 4,
};

// Compared in double precision; a NaN value fails every bound.
template <class T>
class Extreme {
public:
    explicit Extreme(T bound) : m_bound(bound) {}
    virtual ~Extreme() = default;
    virtual int Check(double value) const = 0;
    T GetBound() const { return m_bound; }

private:
    T m_bound;
};

template <class T>
class StrongMin : public Extreme<T> {
public:
    using Extreme<T>::Extreme;
    int Check(double value) const override
    {
        return value > static_cast<double>(this->GetBound()) ? EXTREME_PASSES : EXTREME_MUST_BE_GREATER;
    }
};

template <class T>
class WeakMin : public Extreme<T> {
public:
    using Extreme<T>::Extreme;
    int Check(double value) const override
    {
        return value >= static_cast<double>(this->GetBound()) ? EXTREME_PASSES : EXTREME_MUST_BE_GREATER_OR_EQ;
    }
};

template <class T>
class StrongMax : public Extreme<T> {
public:
    using Extreme<T>::Extreme;
    int Check(double value) const override
    {
        return value < static_cast<double>(this->GetBound()) ? EXTREME_PASSES : EXTREME_MUST_BE_LESS;
    }
};

template <class T>
class WeakMax : public Extreme<T> {
public:
    using Extreme<T>::Extreme;
    int Check(double value) const override
    {
        return value <= static_cast<double>(this->GetBound()) ? EXTREME_PASSES : EXTREME_MUST_BE_LESS_OR_EQ;
    }
};

using ExtremeList = std::vector<std::shared_ptr<Extreme<double>>>;

// The global ranges of the symmetric and configured lists (the caller reads them from the
// configuration; the defaults are the program's).
struct LimitRangeSettings {
    double symmetricRange = 1000.0;
    double rangeMinimum = -1000.0;
    double rangeMaximum = 1000.0;
};

// StrongMin 0.
ExtremeList MakePositiveLimits();
// WeakMin -360, WeakMax 360.
ExtremeList MakePhaseLimits();
// StrongMin 0, StrongMax the maximum frequency (Hz) in `unit`; without a conversion from Hz to
// the unit the maximum is taken as it is.
ExtremeList MakeFrequencyLimits(double maxFrequencyHz, const Unit& unit);
// StrongMin 0, StrongMax the maximum mass (grams) in `unit` (as above).
ExtremeList MakeMassLimits(double maxMassGrams, const Unit& unit);
// WeakMin -X, WeakMax X.
ExtremeList MakeSymmetricRangeLimits(const LimitRangeSettings& settings = {});
// WeakMin the configured minimum, WeakMax the configured maximum.
ExtremeList MakeConfiguredRangeLimits(const LimitRangeSettings& settings = {});

// The first bound of the list that the value breaks: its code and bound; EXTREME_PASSES when none.
struct ExtremeFailure {
    int code = EXTREME_PASSES;
    double bound = 0.0;
};
ExtremeFailure CheckExtremes(const ExtremeList& limits, double value);

// What a value-entry dialog shows for a failure: NAME ": " phrase " " bound with 3 significant
// digits; a code outside 1..4 gives NAME ": " and the invalid-value phrase.
std::wstring ExtremeFailureText(std::wstring_view name, const ExtremeFailure& failure);

}  // namespace k6120
