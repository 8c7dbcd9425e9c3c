/*
 * Covers the smaller helpers around units: cached user units, time units, numeric and buffer
 * helpers, the old unit table and line-based text files. The user units come from a settings
 * callback that a test registers and that applies while the returned registration is held. Since
 * the unit caches outlive a single test, the cache test clears them at its start and end.
 */
#include "units/UnitsServices.hpp"
#include "units/UserUnits.hpp"
#include "units/ValueHelpers.hpp"
#include "units/VariableTimeUnit.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace k6120;

namespace {

// Registers settings that report the two given units. The units are captured by value because the
// callback runs after this function has returned. speedChanges is captured as a pointer, so the
// vector must outlive the registration; with null no speed callback is installed.
UnitsServicesRegistration WithUnits(int frequencyUnit, int speedUnit, std::vector<Unit>* speedChanges = nullptr)
{
    UnitsServices services;
    services.readDisplaySettings = [frequencyUnit, speedUnit] {
        DisplaySettings s;
        s.frequencyUnit = frequencyUnit;
        s.speedUnit = speedUnit;
        return s;
    };
    if (speedChanges != nullptr) {
        services.speedUnitChanged = [speedChanges](const Unit& unit) { speedChanges->push_back(unit); };
    }
    return RegisterUnitsServices(services);
}

}  // namespace

TEST(ValueHelpersTest, UserUnitCachesFollowTheSettings)
{
    ResetUserUnitCachesForTest();
    std::vector<Unit> speedChanges;
    {
        const auto r = WithUnits(UNIT_ID_CPM, UNIT_ID_RPM, &speedChanges);
        // The factor is the number of user units in 1 Hz, so CPM gives 60.
        EXPECT_EQ(GetFrequencyUnitFactor(), 60.0);
        EXPECT_EQ(GetFrequencyUnitText(), L"CPM");
        EXPECT_EQ(GetFrequencyUnitDescriptor(), UNIT_CPM);
        EXPECT_EQ(GetSpeedUnitText(), L"RPM");
        EXPECT_EQ(GetSpeedUnitFactor(), 60.0);
    }
    {
        const auto r = WithUnits(UNIT_ID_HZ, UNIT_ID_RPS, &speedChanges);
        EXPECT_EQ(GetFrequencyUnitFactor(), 1.0);
        EXPECT_EQ(GetSpeedUnitText(), L"RPS");
    }
    // One notice per change of the speed unit, not per query.
    EXPECT_EQ(speedChanges, (std::vector<Unit>{UNIT_RPM, Unit(UNIT_ID_RPS, PREFIX_NONE)}));
    {
        // Metres per second is no frequency unit, so the frequency falls back to Hz with factor 1.
        const auto r = WithUnits(UNIT_ID_METER_PER_SECOND, UNIT_ID_HZ);
        EXPECT_EQ(GetFrequencyUnitFactor(), 1.0);
        EXPECT_EQ(GetFrequencyUnitText(), L"Hz");
        EXPECT_EQ(GetFrequencyUnitDescriptor(), UNIT_HZ);
    }
    std::wstring text;
    double factor = 0;
    EXPECT_TRUE(GetFrequencyUnitInfo(UNIT_ID_CPM, text, factor));
    EXPECT_EQ(text, L"CPM");
    // An unsuitable unit still returns true; the caller sees the fallback only in the text and
    // factor.
    EXPECT_TRUE(GetFrequencyUnitInfo(UNIT_ID_G, text, factor));
    EXPECT_EQ(text, L"Hz");
    EXPECT_EQ(factor, 1.0);
    ResetUserUnitCachesForTest();
}

TEST(ValueHelpersTest, TimeUnits)
{
    const auto seconds = VariableTimeUnit::MakeSeconds();
    EXPECT_EQ(seconds->FromMinutes(1.5), 90.0);
    EXPECT_EQ(seconds->ToMinutes(90.0), 1.5);
    EXPECT_EQ(seconds->GetText(), L"seconds");
    const auto minutes = VariableTimeUnit::MakeMinutes();
    EXPECT_EQ(minutes->FromMinutes(1.5), 1.5);
    EXPECT_EQ(minutes->GetText(), L"minutes");
    EXPECT_EQ(VariableTimeUnit(7).GetText(), L"user");

    UnitsServices services;
    // Translates a single key. Returning nullopt for the others lets the built-in English text
    // show, as "minutes" does below.
    services.translateText = [](std::wstring_view section, std::wstring_view key) -> std::optional<std::wstring> {
        if (section == L"RunupGlobalsTimeUnits" && key == L"seconds") {
            return L"Sekunden";
        }
        return std::nullopt;
    };
    const auto r = RegisterUnitsServices(services);
    // The object was made before the translation was registered, so the text is looked up on the
    // call and not stored at construction.
    EXPECT_EQ(seconds->GetText(), L"Sekunden");
    EXPECT_EQ(minutes->GetText(), L"minutes");
}

TEST(ValueHelpersTest, NumericHelpers)
{
    // The factor is the n-th root of 0.05, so after n steps the oldest share has decayed to 5
    // percent. A count of 0 is treated as 1.
    EXPECT_DOUBLE_EQ(ExponentialAveragingFactor(0), 0.05);
    EXPECT_DOUBLE_EQ(ExponentialAveragingFactor(1), 0.05);
    EXPECT_NEAR(std::pow(ExponentialAveragingFactor(8), 8), 0.05, 1e-15);
    EXPECT_EQ(GetWindowBandwidthFactor(0), 1.5);
    EXPECT_EQ(GetWindowBandwidthFactor(4), 3.7693699432470793);
    EXPECT_EQ(GetWindowBandwidthFactor(2), 1.0);
    // A negative shift wraps round the block: -15 ms at 0.001 s per sample is -15 samples, and -15
    // + 100 = 85. SamplesToMs undoes this. With a block length of 0 nothing is wrapped.
    EXPECT_EQ(ShiftToSamples(-15, 0.001, 100), 85);
    EXPECT_DOUBLE_EQ(SamplesToMs(85, 0.001, 100), -15.0);
    EXPECT_EQ(ShiftToSamples(-1.5, 0.001, 0), -1);  // truncated towards zero

    WorkArrayPair<> pair;
    pair.Resize(8);
    EXPECT_EQ(pair.GetCapacity(), 8u);
    double* first = pair.First();
    // Shrinking keeps the allocated buffer, so pointers taken earlier stay valid; only the count
    // changes.
    pair.Resize(4);
    EXPECT_EQ(pair.First(), first);
    EXPECT_EQ(pair.GetCount(), 4u);
    pair.Free();
    EXPECT_EQ(pair.First(), nullptr);
    WorkArrayPair<std::uint8_t> bytes;
    bytes.Resize(3);
    EXPECT_NE(bytes.SecondArray(), nullptr);

    std::vector<std::uint8_t> packet{1};
    const std::uint8_t more[] = {2, 3};
    AppendBytes(more, 2, packet);
    EXPECT_EQ(packet, (std::vector<std::uint8_t>{1, 2, 3}));

    EXPECT_EQ(FormatVoltage({1, 3.14159}), L"3.14 V");
    // A nonzero code replaces the temperature with an error text, and the last two fields select
    // its wording.
    EXPECT_EQ(FormatTemperature({0x1f, 21.25, 0, 1}), L"error I2C (0x1f)");
    EXPECT_EQ(FormatTemperature({0x2a, 21.25, 1, 0}), L"error (0x2a)");
    // 21.25 is exact in binary, so this tie rounds to the even digit and prints 21.2.
    EXPECT_EQ(FormatTemperature({0, 21.25, 0, 0}), L"21.2 \u00B0C");
}

TEST(ValueHelpersTest, OldUnitTable)
{
    EXPECT_EQ(GetOldUnitTable().size(), 10u);
    ASSERT_NE(FindOldUnit(L"\u00B5m"), nullptr);
    // Both spellings of the micro sign are found, but the lookup is case-sensitive, so "MM/S" is
    // not.
    EXPECT_EQ(FindOldUnit(L"um")->order, -2);
    EXPECT_EQ(FindOldUnit(L"MM/S"), nullptr);
    double scale = 0;
    int integrations = 0;
    ASSERT_TRUE(GetOldUnitConversion(L"g", L"mm/s", scale, integrations));
    // The old table takes g as 9.81 m/s2, hence 9810, and not the 9.80665 of the newer
    // conversions.
    EXPECT_DOUBLE_EQ(scale, 9810.0);
    EXPECT_EQ(integrations, 1);
    EXPECT_FALSE(GetOldUnitConversion(L"V", L"g", scale, integrations));
}

TEST(ValueHelpersTest, TextLineFiles)
{
    km7test::TempDir dir;
    std::vector<std::wstring> lines;
    // The last argument says whether the file must exist. Without it a missing file reads as an
    // empty list.
    EXPECT_EQ(ReadTextLines(dir / "missing.txt", lines, false), TEXT_LINES_OK);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(ReadTextLines(dir / "missing.txt", lines, true), TEXT_LINES_OPEN_FAILED);

    // CRLF lines keep their "\r"; a last line without "\n" still counts.
    km7test::WriteAllText(dir / "crlf.txt", "first\r\n\xC2\xB5m\r\nlast");
    ASSERT_EQ(ReadTextLines(dir / "crlf.txt", lines, true), TEXT_LINES_OK);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"first\r", L"\u00B5m\r", L"last"}));

    const auto path = dir / "list.txt";
    ASSERT_EQ(WriteTextLines(path, {L"a", L"\u20AC"}), TEXT_LINES_OK);
    // Text is stored as UTF-8 without a byte order mark, with a bare "\n" after each line
    // including the last. The euro sign takes three bytes.
    EXPECT_EQ(km7test::ReadAllBytes(path), (std::vector<unsigned char>{'a', '\n', 0xE2, 0x82, 0xAC, '\n'}));
    ASSERT_EQ(WriteTextLines(path, {L"b"}), TEXT_LINES_OK);
    EXPECT_EQ(km7test::ReadAllBytes(path), (std::vector<unsigned char>{'b', '\n'}));
    EXPECT_FALSE(std::filesystem::exists(dir / "list.txt.tmp"));

    // A replace that cannot write its temporary file leaves the old content whole.
    std::filesystem::create_directory(dir / "list.txt.tmp");
    // The directory occupies the temporary file's name, so that file cannot be opened for writing.
    EXPECT_NE(WriteTextLines(path, {L"c", L"d"}), TEXT_LINES_OK);
    EXPECT_EQ(km7test::ReadAllBytes(path), (std::vector<unsigned char>{'b', '\n'}));
    EXPECT_EQ(WriteTextLines(dir / "no" / "folder.txt", {L"x"}), TEXT_LINES_OPEN_FAILED);
}
