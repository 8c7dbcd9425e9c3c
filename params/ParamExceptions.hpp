#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ParamText;

namespace k6120 {

class Param;

// The errors of the parameter model, thrown by value and caught by reference to a base. A
// parameter error names its parameter and builds its message when it is shown, so a language
// change in between is reflected. The k6120::Ex family carries finished messages of the
// JSON-bound parameters; its class alone tells an error from a warning.
namespace Exceptions {

class Exception {
public:
    virtual ~Exception() = default;
    // False only for Text, which dialogs show as a warning.
    virtual bool IsError() const { return true; }
    virtual std::wstring GetText() const = 0;

protected:
    Exception() = default;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
};

// A finished message that tells the user of a corrected value.
class Text : public Exception {
public:
    Text(std::wstring message, std::int32_t code) : m_message(std::move(message)), m_code(code) {}
    bool IsError() const override { return false; }
    std::wstring GetText() const override { return m_message; }
    std::int32_t GetCode() const { return m_code; }

private:
    std::wstring m_message;
    std::int32_t m_code;
};

// An error raised by a parameter: "NAME: phrase". The parameter is kept alive by the exception
// when shared pointers own it (a handler may run after the last owner, e.g. a child row made for
// one call, let it go); a parameter owned otherwise is remembered by its name at the throw.
class ParamException : public Exception {
public:
    // The raising parameter, or null when it was not owned by shared pointers.
    const std::shared_ptr<const Param>& GetParam() const { return m_param; }
    // The parameter's name now (current language), else the name taken at the throw.
    std::wstring GetParamName() const;

protected:
    explicit ParamException(const Param& param);
    // NAME + ": " + phrase, then " " + limit when a limit is given (an empty limit keeps its blank).
    std::wstring Compose(const ParamText& phrase, const std::wstring* limit = nullptr) const;

private:
    std::shared_ptr<const Param> m_param;
    std::wstring m_nameAtThrow;
};

class IncompatibleValue : public ParamException {
public:
    explicit IncompatibleValue(const Param& param) : ParamException(param) {}
    std::wstring GetText() const override;
};

class InvalidText : public ParamException {
public:
    explicit InvalidText(const Param& param) : ParamException(param) {}
    std::wstring GetText() const override;
};

class InvalidValue : public ParamException {
public:
    explicit InvalidValue(const Param& param) : ParamException(param) {}
    std::wstring GetText() const override;
};

class UnknownConstrain : public ParamException {
public:
    explicit UnknownConstrain(const Param& param) : ParamException(param) {}
    std::wstring GetText() const override;
};

// A value outside a bound; the limit text is the bound as the raising parameter shows it (or
// the name of the partner parameter it must differ from or stay below).
class LimitExcess : public ParamException {
public:
    const std::wstring& GetLimitText() const { return m_limit; }

protected:
    LimitExcess(const Param& param, std::wstring limit) : ParamException(param), m_limit(std::move(limit)) {}

private:
    std::wstring m_limit;
};

class MustBeGreater : public LimitExcess {
public:
    MustBeGreater(const Param& param, std::wstring limit) : LimitExcess(param, std::move(limit)) {}
    std::wstring GetText() const override;
};

class MustBeGreaterOrEq : public LimitExcess {
public:
    MustBeGreaterOrEq(const Param& param, std::wstring limit) : LimitExcess(param, std::move(limit)) {}
    std::wstring GetText() const override;
};

class MustBeLess : public LimitExcess {
public:
    MustBeLess(const Param& param, std::wstring limit) : LimitExcess(param, std::move(limit)) {}
    std::wstring GetText() const override;
};

class MustBeLessOrEq : public LimitExcess {
public:
    MustBeLessOrEq(const Param& param, std::wstring limit) : LimitExcess(param, std::move(limit)) {}
    std::wstring GetText() const override;
};

class MustBeNotEq : public LimitExcess {
public:
    MustBeNotEq(const Param& param, std::wstring limit) : LimitExcess(param, std::move(limit)) {}
    std::wstring GetText() const override;
};

}  // namespace Exceptions

// Errors and warnings of the JSON-bound parameters: finished, translated messages.
namespace Ex {

class Exception {
public:
    explicit Exception(std::wstring message) : m_message(std::move(message)) {}
    const std::wstring& GetMessage() const { return m_message; }

private:
    std::wstring m_message;
};

class Error : public Exception {
public:
    explicit Error(std::wstring message) : Exception(std::move(message)) {}
};

class Warning : public Exception {
public:
    explicit Warning(std::wstring message) : Exception(std::move(message)) {}
};

}  // namespace Ex

}  // namespace k6120
