/*
 * Refuses numbers that break a limit by throwing a message for the user. The single-limit checkers
 * compare and, on failure, call Raise, which joins the prefix with the message or the formatted
 * limit; a compound passes the value to its checkers and lets the first exception through. The
 * text is formed only at the refusal, so a limit or message changed before the check counts.
 */
#include "widgets/ValueChecker.hpp"

#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/NumberTextHelpers.hpp"
#include "widgets/OwnedPointers.hpp"

namespace widgets {

namespace {

std::wstring LimitText(std::int32_t limit) { return k6120::FormatInt(limit); }

// Three significant digits, trailing zeros cut, small values with an exponent.
std::wstring LimitText(double limit) { return k6120::FormatNumber(limit, 3, true, true, true, false); }

}  // namespace

template <class T>
void ValueCheckerLimit<T>::Raise(const std::wstring& prefix) const
{
    const std::wstring limit = m_message.empty() ? LimitText(m_limit) : m_message;
    throw ValueCheckerException(prefix + L" " + limit);
}

template <class T>
void ValueCheckerLowLimitExcl<T>::Check(T value)
{
    // Written so that not-a-number fails too.
    if (value > this->GetLimit()) {
        return;
    }
    this->Raise(texts::Messages.MustBeGreater);
}

template <class T>
void ValueCheckerHighLimitExcl<T>::Check(T value)
{
    if (value < this->GetLimit()) {
        return;
    }
    this->Raise(texts::Messages.MustBeLess);
}

template <class T>
ValueCheckerCompound<T>::~ValueCheckerCompound()
{
    DeleteOwnedPointers(m_checkers);
}

template <class T>
void ValueCheckerCompound<T>::Add(ValueChecker<T>* checker)
{
    if (checker != nullptr) {
        m_checkers.push_back(checker);
    }
}

template <class T>
void ValueCheckerCompound<T>::Check(T value)
{
    // A refusal leaves the loop as an exception, so the order of the Add calls decides which
    // message the user sees; a compound without checkers passes every value.
    for (ValueChecker<T>* checker : m_checkers) {
        checker->Check(value);
    }
}

ValueChecker<std::int32_t>* NewLowLimitExcl(std::int32_t limit, std::wstring message)
{
    return new ValueCheckerLowLimitExcl<std::int32_t>(limit, std::move(message));
}

ValueChecker<double>* NewLowLimitExcl(double limit, std::wstring message)
{
    return new ValueCheckerLowLimitExcl<double>(limit, std::move(message));
}

// The member definitions are visible only in this file, so a checker for another number type needs
// its own lines here and in the header.
template class ValueCheckerLimit<std::int32_t>;
template class ValueCheckerLimit<double>;
template class ValueCheckerLowLimitExcl<std::int32_t>;
template class ValueCheckerLowLimitExcl<double>;
template class ValueCheckerHighLimitExcl<std::int32_t>;
template class ValueCheckerHighLimitExcl<double>;
template class ValueCheckerCompound<std::int32_t>;
template class ValueCheckerCompound<double>;

}  // namespace widgets
