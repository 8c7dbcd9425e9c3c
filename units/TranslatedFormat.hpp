#pragma once

#include "platform/Format.hpp"
#include "utils/Logger.hpp"

#include <string>
#include <string_view>

// A translated text used as a format. The language loader already refuses translations whose
// conversions differ from the English text's; a text set any other way that still does not fit
// its arguments is replaced by the English default rather than crashing or misprinting.
namespace k6120 {

template <class... A>
std::wstring FormatTranslated(std::wstring_view translated, std::wstring_view english, const A&... args)
{
    try {
        return platform::FormatWide(translated, args...);
    } catch (const platform::FormatError&) {
        appLog.WriteFormatted(1, L"FormatTranslated: unusable format \"%s\", English used",
                              std::wstring(translated));
        return platform::FormatWide(english, args...);
    }
}

}  // namespace k6120
