/*
 * Turns a value's check against one bound into either a pass or a message box. Both public checks
 * go through one helper, which asks for the failure message and shows it only when there is one,
 * so an empty message is what signals a pass. The texts come from the shared catalogue.
 */
#include "balancing/CheckDoubleLimit.hpp"

#include "text/TextCatalogue.hpp"
#include "units/NumberText.hpp"
#include "units/NumberTextHelpers.hpp"
#include "shell/ShellBoxes.hpp"

#include <cmath>
#include <map>

const std::wstring& LimitCodeText(int code)
{
    // Built on the first use (a function-local static is initialised once, thread-safe).
    static const std::map<int, const std::wstring*> table = {
        {k6120::EXTREME_MUST_BE_GREATER, &texts::Messages.MustBeGreater},
        {k6120::EXTREME_MUST_BE_GREATER_OR_EQ, &texts::Messages.MustBeGreaterOrEq},
        {k6120::EXTREME_MUST_BE_LESS, &texts::Messages.MustBeLess},
        {k6120::EXTREME_MUST_BE_LESS_OR_EQ, &texts::Messages.MustBeLessOrEq},
    };
    static const std::wstring none;
    const auto it = table.find(code);
    // The table holds pointers, so the catalogue's text is read at each call; the static empty
    // text keeps the returned reference valid for an unknown code.
    return it == table.end() ? none : *it->second;
}

std::wstring LimitFailureMessage(double value, const k6120::Extreme<double>& limit, const std::wstring& name,
                                 bool integer)
{
    const int code = limit.Check(value);
    if (code == k6120::EXTREME_PASSES) {
        return {};
    }
    const std::wstring& text = LimitCodeText(code);
    // An unknown failure code must still give a non-empty message, or the caller would take it for
    // a pass.
    if (text.empty()) {
        return name + L": " + texts::Messages.InvalidValue;
    }
    const double bound = limit.GetBound();
    // lround takes halves away from zero, so an integer bound of 2.5 is shown as 3.
    const std::wstring boundText =
        integer ? k6120::FormatInt(static_cast<std::int32_t>(std::lround(bound))) : k6120::FormatNumber(bound, 3);
    return name + L": " + text + L" " + boundText;
}

namespace {

bool Check(double value, const k6120::Extreme<double>& limit, const std::wstring& name, bool integer)
{
    const std::wstring message = LimitFailureMessage(value, limit, name, integer);
    if (message.empty()) {
        return true;
    }
    ShowOkBox(texts::Messages.Error, message);
    return false;
}

}  // namespace

bool CheckDoubleLimit(double value, const k6120::Extreme<double>& limit, const std::wstring& name)
{
    return Check(value, limit, name, false);
}

bool CheckIntLimit(int value, const k6120::Extreme<double>& limit, const std::wstring& name)
{
    return Check(static_cast<double>(value), limit, name, true);
}
