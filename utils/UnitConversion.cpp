#include "utils/UnitConversion.hpp"
#include "utils/UtilsError.hpp"

#include "platform/Format.hpp"
#include "platform/WideText.hpp"
#include "utils/Logger.hpp"
#include "text/TextCatalogue.hpp"

#include <stdexcept>

namespace utils {

// The one place that raises the conversion error; it becomes a utils::UtilsError carrying the
// message and the detail once the error objects are at hand (constructing one logs it).
void RaiseUnitConversionError(const std::wstring& sourceText, const std::wstring& targetText)
{
    const std::wstring message =
        platform::FormatWide(L"%s: %s, %s", texts::Messages.ErrConvertingUnits, sourceText, targetText);
    const std::wstring detail = platform::FormatWide(L"Error while converting units: %s, %s", sourceText, targetText);
    throw utils::UtilsError(message, L"UnitConversion::UnitConversion: " + detail);
}

}  // namespace utils
