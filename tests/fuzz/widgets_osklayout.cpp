// The keyboard rows of a language file: any bytes (UTF-8) split at line feeds into the nine row
// texts of the "Keyboard" section build the full keyboard and the keypads; the keys are laid out
// in a client size taken from the first bytes and every symbols key's hold popup is placed. No
// key may get a negative width, and every key must stay within the client width.
#include "support/FuzzSupport.hpp"

#include "platform/WideText.hpp"
#include "text/TextCatalogue.hpp"
#include "widgets/MyOsk2.hpp"

#include <cstdlib>
#include <string>

namespace {

void Check(const widgets::MyOskKeyList& list, int cx)
{
    for (const auto& key : list) {
        if (key->width < 0 || key->rect.left < 0 || key->rect.right > cx || key->rect.right < key->rect.left) {
            std::abort();
        }
        if (const auto* s = dynamic_cast<const widgets::MyOskSymbolsKey*>(key.get())) {
            if (s->symbols.empty() || widgets::MyOskPopupCells(s->symbols, key->rect).size() > 9) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const int cx = static_cast<int>(cursor.Byte()) * 8;
    const int cy = static_cast<int>(cursor.Byte()) * 4;
    const std::span<const std::uint8_t> rest = cursor.Rest();
    const std::wstring text = platform::Utf8ToWide(std::string(rest.begin(), rest.end()));
    texts::Keyboard.ResetToDefaults();
    std::size_t pos = 0;
    for (std::size_t row = 0; row < texts::Keyboard.Rows.size() && pos <= text.size(); ++row) {
        const std::size_t end = std::min(text.find(L'\n', pos), text.size());
        texts::Keyboard.Rows[row] = text.substr(pos, end - pos);
        pos = end + 1;
    }
    for (const int kind : {0, 1, 2}) {
        widgets::MyOsk2 osk(kind != 0, kind == 2);
        osk.LayoutKeys(cx, cy);
        for (const auto list : {widgets::MyOsk2::LOWER, widgets::MyOsk2::UPPER, widgets::MyOsk2::SYMBOLS}) {
            Check(osk.Keys(list), cx);
        }
    }
    return 0;
}
