#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Limits on the values typed into number entries. A checker returns when a value passes and
// throws ValueCheckerException with a finished message when it does not; it shows nothing
// itself. Every checker is made with new and owned by exactly one holder (a compound checker, a
// comparator or a page), which deletes it.
namespace widgets {

// The refusal of a value: the text to show after the field's label.
class ValueCheckerException {
public:
    explicit ValueCheckerException(std::wstring message) : m_message(std::move(message)) {}
    const std::wstring& GetMessage() const { return m_message; }

private:
    std::wstring m_message;
};

template <class T>
class ValueChecker {
public:
    virtual ~ValueChecker() = default;
    // Returns when the value passes; throws ValueCheckerException otherwise.
    virtual void Check(T value) = 0;
};

// A checker against one limit; an empty message shows the limit as a number.
template <class T>
class ValueCheckerLimit : public ValueChecker<T> {
public:
    ValueCheckerLimit(T limit, std::wstring message) : m_limit(limit), m_message(std::move(message)) {}

    T GetLimit() const { return m_limit; }
    void SetLimit(T limit) { m_limit = limit; }
    const std::wstring& GetMessage() const { return m_message; }
    void SetMessage(std::wstring message) { m_message = std::move(message); }

    // Throws "prefix limit" (or "prefix message").
    [[noreturn]] void Raise(const std::wstring& prefix) const;

private:
    T m_limit;
    std::wstring m_message;
};

// Passes only values strictly above the limit; equality and not-a-number fail.
template <class T>
class ValueCheckerLowLimitExcl : public ValueCheckerLimit<T> {
public:
    ValueCheckerLowLimitExcl(T limit, std::wstring message = {}) : ValueCheckerLimit<T>(limit, std::move(message)) {}
    void Check(T value) override;
};

// Passes only values strictly below the limit; equality and not-a-number fail.
template <class T>
class ValueCheckerHighLimitExcl : public ValueCheckerLimit<T> {
public:
    ValueCheckerHighLimitExcl(T limit, std::wstring message = {}) : ValueCheckerLimit<T>(limit, std::move(message)) {}
    void Check(T value) override;
};

// Runs its checkers in order; the first refusal ends the run. Owns (and deletes) them.
template <class T>
class ValueCheckerCompound : public ValueChecker<T> {
public:
    ValueCheckerCompound() = default;
    ~ValueCheckerCompound() override;
    ValueCheckerCompound(const ValueCheckerCompound&) = delete;
    ValueCheckerCompound& operator=(const ValueCheckerCompound&) = delete;

    // Takes ownership; a null checker is ignored.
    void Add(ValueChecker<T>* checker);
    int Count() const { return static_cast<int>(m_checkers.size()); }
    void Check(T value) override;

private:
    std::vector<ValueChecker<T>*> m_checkers;
};

// New low-limit checkers for the pages (the caller hands them to their holder).
ValueChecker<std::int32_t>* NewLowLimitExcl(std::int32_t limit, std::wstring message = {});
ValueChecker<double>* NewLowLimitExcl(double limit, std::wstring message = {});

extern template class ValueCheckerLimit<std::int32_t>;
extern template class ValueCheckerLimit<double>;
extern template class ValueCheckerLowLimitExcl<std::int32_t>;
extern template class ValueCheckerLowLimitExcl<double>;
extern template class ValueCheckerHighLimitExcl<std::int32_t>;
extern template class ValueCheckerHighLimitExcl<double>;
extern template class ValueCheckerCompound<std::int32_t>;
extern template class ValueCheckerCompound<double>;

}  // namespace widgets
