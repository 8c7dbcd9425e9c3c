#include "analysis/TextLineFiles.hpp"

#include "platform/FileReplace.hpp"
#include "platform/WideText.hpp"
#include "utils/FileUtils.hpp"
#include "utils/Logger.hpp"

namespace SignalAnalysis {

namespace {

// These files hold a few dozen lines; anything this large is not one of them.
constexpr std::uintmax_t MAX_TEXT_FILE_BYTES = 16u << 20;
const std::string UTF8_BOM = "\xEF\xBB\xBF";

}  // namespace

bool ReadTextLines(const std::wstring& path, std::vector<std::wstring>& lines)
{
    std::vector<std::uint8_t> bytes;
    if (!utils::ReadWholeFile(path, bytes, MAX_TEXT_FILE_BYTES)) {
        lines.clear();
        return false;
    }
    const std::wstring text = platform::DecodeTextFile(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        const std::size_t next = end == std::wstring::npos ? text.size() : end + 1;
        if (end == std::wstring::npos) {
            end = text.size();
        }
        // Text mode: a CR before the LF belongs to the line end.
        if (end > start && text[end - 1] == L'\r') {
            --end;
        }
        lines.push_back(text.substr(start, end - start));
        start = next;
    }
    return true;
}

bool WriteTextLines(const std::wstring& path, const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const auto& line : lines) {
        text += line;
        text += L"\r\n";
    }
    std::string bytes;
    // The ANSI form only when it holds every character (the conversion may put "?" for others).
    auto ansi = platform::WideToCodePage(text, platform::CP_ACP);
    if (ansi && platform::CodePageToWide(*ansi, platform::CP_ACP) == text) {
        bytes = std::move(*ansi);
    } else {
        bytes = UTF8_BOM + platform::WideToUtf8(text);
    }
    const std::error_code ec = platform::ReplaceFileContents(platform::WideToUtf8(path), bytes, false);
    if (ec) {
        appLog.WriteFormatted(0, L"WriteTextLines: %s: %s", path, platform::Utf8ToWide(ec.message()));
        return false;
    }
    return true;
}

}  // namespace SignalAnalysis
