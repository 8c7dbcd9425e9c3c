#pragma once

#include "params/LimitValue.hpp"

#include <string>

// The checks of a typed value against one bound of a value entry: true when it passes; otherwise
// an OK box "NAME: must be ... LIMIT" (the bound with 3 significant digits, as an integer for the
// integer check), or "NAME: invalid value" for a code without a text, and false. The balancer's
// value entries and the waveform-animation dialog use them. User-interface thread (the text table
// is built once, safely from any thread).

// The text of a failed bound, or an empty text for a code that has none.
const std::wstring& LimitCodeText(int code);
// The message of a failed check (what the box shows); empty when the value passes.
std::wstring LimitFailureMessage(double value, const k6120::Extreme<double>& limit, const std::wstring& name,
                                 bool integer);

bool CheckDoubleLimit(double value, const k6120::Extreme<double>& limit, const std::wstring& name);
bool CheckIntLimit(int value, const k6120::Extreme<double>& limit, const std::wstring& name);
