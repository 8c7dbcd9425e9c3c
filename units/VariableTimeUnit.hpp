#pragma once

#include "params/Variable.hpp"

#include <cstdint>
#include <memory>
#include <string>

// The time unit of a duration setting (minutes or seconds) as a choosable value: a user entry of
// the duration parameters' choice lists. Durations are stored in minutes and shown and typed in
// the chosen unit.
namespace k6120 {

class VariableTimeUnit : public Variable {
public:
    enum Kind : std::int32_t { MINUTES = 0, SECONDS = 1 };

    explicit VariableTimeUnit(std::int32_t kind) : m_kind(kind) {}
    ~VariableTimeUnit() override = default;

    static std::shared_ptr<VariableTimeUnit> MakeMinutes();
    static std::shared_ptr<VariableTimeUnit> MakeSeconds();

    // The typed text is read in this unit.
    bool IsUserEntry() const override { return true; }
    // "minutes", "seconds", or "user" for any other kind, in the current language.
    std::wstring GetText() const override;
    double FromMinutes(double x) const { return m_kind == SECONDS ? x * 60.0 : x; }
    double ToMinutes(double x) const { return m_kind == SECONDS ? x / 60.0 : x; }
    std::int32_t GetKind() const { return m_kind; }

private:
    std::int32_t m_kind;
};

}  // namespace k6120
