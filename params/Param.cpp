/*
 * Converts integers to decimal wide text, range-checks a byte, and serves choice dialogs: one
 * helper applies a list entry to a parameter, the other searches the list for the entry to
 * preselect.
 */
#include "params/Param.hpp"

#include "params/ParamTextDictionary.hpp"

#include <charconv>

namespace k6120 {

std::wstring Variable::GetText() const { return std::wstring(paramTexts::MeasDlg_user.Text()); }

std::shared_ptr<VariableUser> MakeUserVariable() { return std::make_shared<VariableUser>(); }

namespace {

template <class N>
std::wstring DecimalText(N n)
{
    // The longest 32-bit result, "-2147483648", takes 11 characters. to_chars writes no
    // terminator, so the string is built from the pointer range.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof(digits), n);
    return std::wstring(digits, result.ptr);
}

}  // namespace

std::wstring NumberToText(unsigned char n) { return DecimalText(static_cast<unsigned int>(n)); }
std::wstring NumberToText(int n) { return DecimalText(n); }
std::wstring NumberToText(unsigned int n) { return DecimalText(n); }

unsigned char CheckedByte(unsigned int n)
{
    if (n > 255) {
        throw std::out_of_range("CheckedByte: value above 255");
    }
    return static_cast<unsigned char>(n);
}

void SetChoice(Param& param, const VariableList& list, std::size_t index)
{
    if (index >= list.size() || list[index] == nullptr) {
        throw std::out_of_range("SetChoice: no such list entry");
    }
    param.SetVariable(*list[index]);
}

std::size_t FindPreselectedChoice(const Param& param, const VariableList& list)
{
    // The list size stands for "no user entry seen". With values 5 and 7, then a user entry, a
    // current value of 9 gives index 2.
    std::size_t lastUser = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == nullptr) {
            continue;
        }
        if (param.IsCurrent(*list[i])) {
            return i;
        }
        if (list[i]->IsUserEntry()) {
            lastUser = i;
        }
    }
    return lastUser < list.size() ? lastUser : 0;
}

}  // namespace k6120
