#pragma once

#include <exception>
#include <string>
#include <utility>

// The errors of the expression library. The parser's two subclasses tell the calculator whether
// a rejected text may still become a formula by typing more (Uncomplete) or never can (Critical).
namespace Lepton {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The text can never become a valid formula, whatever is appended.
class ExceptionCritical : public Exception {
public:
    using Exception::Exception;
};

// The text is a valid beginning of a formula that more input can complete.
class ExceptionUncomplete : public Exception {
public:
    using Exception::Exception;
};

}  // namespace Lepton
