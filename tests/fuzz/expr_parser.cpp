// The expression parser: any text either parses or throws the library's own exception; what
// parses is simplified and evaluated.
#include "support/FuzzSupport.hpp"

#include "expr/Exception.hpp"
#include "expr/ExprParser.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Lepton::ExprParser parser;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const Lepton::ParsedExpression parsed = parser.Parse(text);
        try {
            parsed.Evaluate();
        } catch (const Lepton::Exception&) {
            // Unknown variables.
        }
        parsed.Simplify();
    } catch (const Lepton::Exception&) {
        // The documented answer to a bad expression.
    }
    return 0;
}
