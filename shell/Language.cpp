/*
 * Picks the text file of the configured language, adds the brand's file where there is one, and
 * loads both into the shared text sections. File names are built from the language name in
 * globals, so the fallback search works by changing that name and calling the same function again
 * for each candidate.
 */
#include "shell/Language.hpp"

#include "instrument/Instrument.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "instrument/InstrumentGlobals.hpp"
#include "platform/WideText.hpp"
#include "text/TextSections.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path LanguageToPath(const std::wstring& path) { return fs::path(platform::WideToUtf8(path)); }

}  // namespace

bool LoadLanguage(bool fallback)
{
    const fs::path folder = LanguageToPath(GetPaths().languageFolder);
    if (GetPaths().languageFolder.empty()) {
        return false;
    }
    const fs::path mainFile = folder / LanguageToPath(globals.language + L".txt");
    fs::path brandFile;
    const Instrument& instrument = GetInstrument();
    if (instrument.GetBrand() != 0) {
        const std::wstring brand = platform::Utf8ToWide(instrument.GetBrandName());
        const fs::path candidate =
            LanguageToPath(GetPaths().brandLanguageFolder) / LanguageToPath(brand) / LanguageToPath(globals.language + L"_" + brand + L".txt");
        // With an error code the file test answers false instead of throwing; brandFile then stays
        // empty and the main file is still loaded.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) {
            brandFile = candidate;
        }
    }
    std::error_code ec;
    if (fs::is_regular_file(mainFile, ec)) {
        textSections.Load(mainFile, brandFile);
        return true;
    }
    if (!fallback) {
        return false;
    }
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError) && it->path().extension() == L".txt") {
            candidates.push_back(it->path());
        }
    }
    // A directory is listed in no fixed order; sorting makes the choice repeatable.
    std::sort(candidates.begin(), candidates.end());
    for (const fs::path& candidate : candidates) {
        std::wstring name = platform::Utf8ToWide(candidate.filename().string());
        name = name.substr(0, name.find(L'.'));
        name = name.substr(0, name.find(L'_'));
        // Set before the call because LoadLanguage reads the name from globals: "de_x.txt" gives
        // "de", so the call looks for "de.txt". Passing false keeps the nested call from starting
        // a search of its own.
        globals.language = name;
        if (LoadLanguage(false)) {
            appLog.WriteFormatted(0, L"Language %s loaded", name);
            instrumentConfig.SaveGlobals();
            return true;
        }
    }
    return false;
}
