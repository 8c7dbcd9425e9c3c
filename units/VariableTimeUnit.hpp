#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The time unit of a duration setting (minutes or seconds) as a choosable value. Durations
// are stored in minutes and shown and typed in the chosen unit.
namespace k6120 {

class VariableTimeUnit {
public:
    enum Kind : std::int32_t { MINUTES = 0, SECONDS = 1 };

    explicit VariableTimeUnit(std::int32_t kind) : m_kind(kind) {}
    virtual ~VariableTimeUnit() = default;

    static std::shared_ptr<VariableTimeUnit> MakeMinutes();
    static std::shared_ptr<VariableTimeUnit> MakeSeconds();

    // "minutes", "seconds", or "user" for any other kind, in the current language.
    virtual std::wstring GetText() const;
    double FromMinutes(double x) const { return m_kind == SECONDS ? x * 60.0 : x; }
    double ToMinutes(double x) const { return m_kind == SECONDS ? x / 60.0 : x; }
    std::int32_t GetKind() const { return m_kind; }

private:
    std::int32_t m_kind;
};

}  // namespace k6120
