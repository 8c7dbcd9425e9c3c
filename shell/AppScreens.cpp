/*
 * Ties application numbers to their table entries, names and screen factories. A setting text is
 * parsed into a number and an argument, and the same number then selects the entry and, through
 * CreateAppScreen, the screen. Factories come from outside through RegisterAppScreen and sit in
 * one mutex-guarded table until their registration is undone.
 */
#include "shell/AppScreens.hpp"

#include "engine/AcqCore.hpp"
#include "shell/ScreenModul.hpp"
#include "text/TextCatalogue.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <array>
#include <cwctype>
#include <map>
#include <mutex>
#include <vector>

namespace {

const std::array<AppEntry, 17>& AppTable()
{
    using texts::Moduls;
    // The entries hold addresses of catalogue texts, so a text changed in place later is seen
    // through the table. Numbers 15 to 17 have names in APP_NAMES but no entry here, so
    // FindAppEntry returns null for them.
    static const std::array<AppEntry, 17> table{{
        {1, L"opening analyzer", &Moduls.Analyzer, true},
        {2, L"opening route", &Moduls.Route, true},
        {3, L"opening runup", &Moduls.Runup, true},
        {4, L"opening balancer", &Moduls.Balancer, true},
        {5, L"opening recorder", &Moduls.Recorder, true},
        {6, L"opening stethoscope", &Moduls.Stethoscope, false},
        {7, L"opening lubri", &Moduls.Lubri, false},
        {8, L"opening verdix", &Moduls.VERDIX, false},
        {9, L"opening octave", &Moduls.Octave, false},
        {10, L"opening calib", &Moduls.Calibration, false},
        {11, L"opening bumptest", &Moduls.BumpTest, false},
        {12, L"opening zdm", &Moduls.Zdm, true},
        {13, L"opening tests", &Moduls.Tests, false},
        {14, L"opening ultrasound", &Moduls.Ultrasound, false},
        {18, L"opening mcsa", &Moduls.MCSA, false},
        {19, L"opening advbalancer", &Moduls.AdvBalancer, true},
        {20, L"opening waveform animation", &Moduls.WavAnimation, false},
    }};
    return table;
}

// The position in the array is the application number, so the order must not change: "mcsa" at
// index 18 matches entry 18 above.
constexpr std::array<const char*, 21> APP_NAMES{
    "",      "analyzer", "route", "runup",      "balancer", "recorder", "stethoscope",
    "lubri", "verdix",   "octave", "calib",     "bumptest", "zdm",      "tests",
    "ultrasound", "thermo", "camera", "galery", "mcsa",     "advanced balancer", "wav animation"};

// The lock guards both the map and nextId. In each list the newest registration is last.
struct FactoryTable {
    std::mutex lock;
    std::map<int, std::vector<std::pair<int, AppScreenFactory>>> byNumber;
    int nextId = 1;
};

FactoryTable& Factories()
{
    static FactoryTable table;
    return table;
}

}  // namespace

const AppEntry* FindAppEntry(int number)
{
    const auto& table = AppTable();
    const auto it = std::find_if(table.begin(), table.end(), [number](const AppEntry& e) { return e.number == number; });
    return it == table.end() ? nullptr : &*it;
}

// The comparison is exact and expects lower case, which ParseOpenSetting provides. An unknown name
// and an empty one both give 0, which has no table entry.
int FindAppNumber(std::string_view name)
{
    for (std::size_t i = 0; i < APP_NAMES.size(); ++i) {
        if (name == APP_NAMES[i]) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// "Route/North/7" gives application 2 and the argument "North": the text after a second slash is
// dropped. Without a slash the whole text is the name and the argument is not set.
OpenRequest ParseOpenSetting(const std::wstring& text)
{
    OpenRequest request;
    const std::size_t slash = text.find(L'/');
    std::string name;
    for (wchar_t c : text.substr(0, slash)) {
        // The names are ASCII; anything else cannot match.
        const wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        name.push_back(lower < 0x80 ? static_cast<char>(lower) : '\x7f');
    }
    request.app = FindAppNumber(name);
    if (slash != std::wstring::npos) {
        const std::size_t next = text.find(L'/', slash + 1);
        request.argument = text.substr(slash + 1, next == std::wstring::npos ? std::wstring::npos : next - slash - 1);
    }
    return request;
}

utils::HookRegistration RegisterAppScreen(int number, AppScreenFactory factory)
{
    FactoryTable& table = Factories();
    std::lock_guard guard(table.lock);
    const int id = table.nextId++;
    table.byNumber[number].emplace_back(id, std::move(factory));
    // Removal goes by id and not by position, so registrations for one number can end in any
    // order.
    return utils::HookRegistration([number, id] {
        FactoryTable& t = Factories();
        std::lock_guard inner(t.lock);
        auto& list = t.byNumber[number];
        std::erase_if(list, [id](const auto& entry) { return entry.first == id; });
    });
}

std::unique_ptr<ScreenModul> CreateAppScreen(int number)
{
    AppScreenFactory factory;
    {
        FactoryTable& table = Factories();
        std::lock_guard guard(table.lock);
        const auto it = table.byNumber.find(number);
        if (it == table.byNumber.end() || it->second.empty()) {
            return nullptr;
        }
        // The last registered factory wins, and removing it brings back the one before. It is
        // copied and then called outside the lock, because a factory that itself registers or
        // creates a screen would otherwise lock the same non-recursive mutex twice.
        factory = it->second.back().second;
    }
    return factory ? factory() : nullptr;
}

// Callers get a reference and write the number through it; no lock protects it. It starts at 0,
// which matches no application.
int& CurrentAppNumber()
{
    static int number = 0;
    return number;
}
