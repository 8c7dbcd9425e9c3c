#pragma once

#include <memory>
#include <string>
#include <vector>

// The values of a parameter's choice list: a VariableTemplate<T> carries one value of the
// parameter's type; a user entry (VariableUser, the time units of the duration kinds) stands for a
// value the user types. Entries are copies of values and never refer to a field.
namespace k6120 {

class Variable {
public:
    Variable() = default;
    virtual ~Variable() = default;
    // True when the entry means "the user types the value" instead of carrying one.
    virtual bool IsUserEntry() const { return false; }
    // The text of a user entry: "user" in the current language.
    virtual std::wstring GetText() const;

    bool IsUser() const { return IsUserEntry(); }

protected:
    Variable(const Variable&) = default;
    Variable& operator=(const Variable&) = default;
};

template <class T>
class VariableTemplate : public Variable {
public:
    explicit VariableTemplate(const T& v) : value(v) {}
    T value;
};

class VariableUser : public Variable {
public:
    bool IsUserEntry() const override { return true; }
};

using VariableList = std::vector<std::shared_ptr<Variable>>;

std::shared_ptr<VariableUser> MakeUserVariable();

}  // namespace k6120
