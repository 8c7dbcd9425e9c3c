/*
 * Checks the messages made from settings errors, balancer error bits, device start codes and
 * sensor positions. Fields() supplies the name and limit texts through functions, so the message
 * patterns are tested without real settings. Finding() builds one error and formats it with those
 * texts, and the table runs once in English and once with translated entries. Two more tests cover
 * a list of errors and missing text functions.
 */
#include "units/SettingsErrorTexts.hpp"

#include "tests/units/DisplayTextTestSupport.hpp"
#include "text/TextCatalogue.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace k6120;

namespace {

// Field texts as the settings rows give them: 15 is the band's upper limit, 7 and 8 the channels.
SettingsFieldTexts Fields()
{
    SettingsFieldTexts fields;
    fields.name = [](int id) -> std::wstring {
        switch (id) {
        case 7: return L"Channel";
        case 8: return L"Channel B";
        case 15: return L"Band fmax";
        case 21: return L"Samples";
        // An id without a name, such as 40 in the table, is expected to give an empty message and
        // not one with a gap.
        default: return L"";
        }
    };
    // Only id 15 has limits. Kind 2 on it shows the minimum 10 and kind 4 the upper limit 1000,
    // while kind 3 on id 21 finds no limit text and gives an empty message.
    fields.minimum = [](int id) -> std::wstring { return id == 15 ? L"10" : L""; };
    fields.upperLimit = [](int id) -> std::wstring { return id == 15 ? L"1000" : L""; };
    return fields;
}

using ErrorTextsCase = DisplayTextCase;

void ErrorTextsTranslate(TextOverride& t)
{
    t.Set(texts::Messages.MustBeLessOrEq, L"muss kleiner oder gleich sein als");
    t.Set(texts::Messages.MustBeGreater, L"muss gr\u00F6\u00DFer sein als");
    t.Set(texts::Messages.InvalidValue, L"ung\u00FCltiger Wert");
    t.Set(texts::Messages.MustBeNotEq, L"darf nicht gleich sein wie");
    // A translation has to keep both %d, first A and then B, as the numbers are put in by
    // position.
    t.Set(texts::Messages.SensorPositionsError, L"Lagen A = %d\u00B0, B = %d\u00B0: kein Orbit.");
    t.Set(texts::Balancer.Point, L"Punkt");
    t.Set(texts::BalancerError.UndefVals, L"Undefinierte Werte");
    t.Set(texts::Error.Unknown, L"Unbekannter Fehler");
    t.Set(texts::DeviceMsg.Init, L"Ger\u00E4teinitialisierung");
}

std::wstring Finding(int kind, int id, int second = 0)
{
    // The last member, the limit carried by the error itself, is null, so limit texts can come
    // only from Fields().
    return FormatSettingsError(SettingsError{kind, id, second, nullptr}, Fields());
}

// Ends each text with a bar instead of putting bars between them. An empty text in the list thus
// still leaves a mark, and an empty list gives an empty string.
std::wstring Joined(const std::vector<std::wstring>& list)
{
    std::wstring out;
    for (const auto& text : list) {
        out += text + L"|";
    }
    return out;
}

// The place of the two ids depends on the kind: kind 6 with 7 and 15 names Channel first, but kind
// 12 with 21 and 15 starts with Band fmax, the second id. Kinds 0 and 10 share the text for an
// invalid value, and the unknown kind 99 gives an empty one.
std::vector<ErrorTextsCase> ErrorTextsCases()
{
    // 0x81 has two bits set and yields two texts; a bit without a text of its own yields the
    // unknown error. Sensor angles lose their fraction without rounding, 45.9 to 45. Point and
    // plane indexes start at 0, so index 1 reads as B or 2. A false flag leaves the point prefix
    // out.
    return {
        {"kind 4", [] { return Finding(4, 15); }, L"Band fmax: must be less or equal to 1000",
         L"Band fmax: muss kleiner oder gleich sein als 1000"},
        {"kind 8", [] { return Finding(8, 15); }, L"Band fmax: must be greater than 0",
         L"Band fmax: muss gr\u00F6\u00DFer sein als 0"},
        {"kind 2", [] { return Finding(2, 15); }, L"Band fmax: must be greater than 10",
         L"Band fmax: muss gr\u00F6\u00DFer sein als 10"},
        {"kind 6", [] { return Finding(6, 7, 15); }, L"Channel must be less than Band fmax", nullptr},
        {"kind 12", [] { return Finding(12, 21, 15); }, L"Band fmax must be greater or equal to 4 * Samples", nullptr},
        {"kind 7 equal channels", [] { return Finding(7, 7, 8); }, L"Channel: must not be equal to Channel B",
         L"Channel: darf nicht gleich sein wie Channel B"},
        {"kind 0", [] { return Finding(0, 15); }, L"Band fmax: invalid value", L"Band fmax: ung\u00FCltiger Wert"},
        {"kind 10", [] { return Finding(10, 21); }, L"Samples: invalid value", L"Samples: ung\u00FCltiger Wert"},
        {"kind 3 without limit", [] { return Finding(3, 21); }, L"", L""},
        {"kind 99", [] { return Finding(99, 15); }, L"", L""},
        {"unnamed field", [] { return Finding(1, 40); }, L"", L""},
        {"sensor positions", [] { return FormatSensorPositionsError(45.9f, 135.2f); },
         L"Positions of sensors A = 45\u00B0 and B = 135\u00B0 do not enable orbit graph.",
         L"Lagen A = 45\u00B0, B = 135\u00B0: kein Orbit."},
        {"balancer 0x81", [] { return Joined(GetBalancerErrorTexts(0x81)); }, L"Undefined values|Amplitude error|",
         L"Undefinierte Werte|Amplitude error|"},
        {"balancer sign bit", [] { return Joined(GetBalancerErrorTexts(0x80000000u)); }, L"Unknown Error|",
         L"Unbekannter Fehler|"},
        {"point B", [] { return FormatPointError(L"Amplitude error", 1, true); }, L"Point B: Amplitude error",
         L"Punkt B: Amplitude error"},
        {"point no flag", [] { return FormatPointError(L"x", 1, false); }, L"x", L"x"},
        {"plane 2", [] { return FormatPlaneTrialNotDefined(1, true); }, L"Plane 2: Trial weight is not defined",
         nullptr},
        {"device 25", [] { return GetDeviceInitErrorText(25); }, L"Unknown Error", L"Unbekannter Fehler"},
        {"device 3", [] { return GetDeviceInitErrorText(3); }, L"Device Initialisation (2)",
         L"Ger\u00E4teinitialisierung (2)"},
        {"device -5", [] { return GetDeviceInitErrorText(-5); }, L"Device Initialisation (2)", nullptr},
        {"device 17", [] { return GetDeviceInitErrorText(17); }, L"Device Initialisation (1)", nullptr},
        {"device 4", [] { return GetDeviceInitErrorText(4); }, L"Setup Error", nullptr},
    };
}

void ErrorTextsCheck(bool translated) { CheckDisplayTexts(ErrorTextsCases(), translated); }

}  // namespace

TEST(SettingsErrorTextsTest, EnglishTexts)
{
    ErrorTextsCheck(false);
}

TEST(SettingsErrorTextsTest, TranslatedTexts)
{
    TextOverride translation;
    ErrorTextsTranslate(translation);
    ErrorTextsCheck(true);
}

TEST(SettingsErrorTextsTest, EveryFindingIsCountedAndNoCountedErrorIsSilent)
{
    const std::vector<SettingsError> errors{{4, 15, 0, nullptr}, {7, 7, 8, nullptr}, {0, 15, 0, nullptr},
                                            {10, 21, 0, nullptr}};
    // The entry already in the list must survive: four errors are added behind it, which makes 5
    // messages, but the returned count is 4.
    std::vector<std::wstring> messages{L"earlier"};
    EXPECT_EQ(FormatSettingsErrors(messages, errors, Fields()), 4);
    ASSERT_EQ(messages.size(), 5u);
    // Starts at 1 to skip the earlier entry and look only at the added messages.
    for (std::size_t i = 1; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(messages[i].empty());
    }
}

TEST(SettingsErrorTextsTest, UnsetFieldTextsGiveEmptyMessages)
{
    // None of the text functions is set here. The formatter has to cope with that and return an
    // empty text, as it does for a field without a name.
    EXPECT_EQ(FormatSettingsError(SettingsError{4, 15, 0, nullptr}, SettingsFieldTexts{}), L"");
}
