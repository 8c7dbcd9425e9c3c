/*
 * Checks a parameter that edits a Unit variable in place: what it offers, accepts and falls back
 * to, and how it is saved as text and raw bytes. Each test takes a setup from UnitSetup, builds
 * the parameter on a local field and watches both. The setup picks a numbered unit set, which
 * reference units filter by convertibility. A refused value must throw and leave the field as it
 * was.
 */
#include "params/ParamDstUnit.hpp"

#include "TestParams.hpp"
#include "platform/WideText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace k6120;

// Order is kept, so comparing against this list checks the display order as well as the content.
std::vector<std::string> ChoiceTexts(const Param& param)
{
    std::vector<std::string> texts;
    for (const auto& v : param.GetValidValues()) {
        texts.push_back(platform::WideToUtf8(param.GetVariableText(*v)));
    }
    return texts;
}

// Leaves the default unit and the electrical alternatives alone; a test that needs them changes
// the returned setup before building its parameter. References are raw pointers, so their units
// must outlive their use.
ParamUnitSetup UnitSetup(std::int32_t set, std::vector<const Unit*> references, bool integration, bool derivation)
{
    ParamUnitSetup setup;
    setup.unitSet = set;
    setup.referenceUnits = std::move(references);
    setup.allowIntegration = integration;
    setup.allowDerivation = derivation;
    setup.unitSystem = UNIT_SYSTEM_BOTH;
    return setup;
}

TEST(UnitParamTest, OfferedUnitsFitTheReferences)
{
    const Unit reference = UNIT_MM_S;
    Unit field = UNIT_MM_S;
    // Acceleration and displacement are each one derivation or integration away from velocity, so
    // with both allowed the mm/s reference passes all seven units of set 6. With neither, only the
    // velocities remain.
    ParamDstUnit both(&field, UnitSetup(6, {&reference}, true, true));
    EXPECT_EQ(ChoiceTexts(both), (std::vector<std::string>{"g", "m/s²", "mm/s", "ips", "µm", "mm", "mil"}));
    ParamDstUnit plain(&field, UnitSetup(6, {&reference}, false, false));
    EXPECT_EQ(ChoiceTexts(plain), (std::vector<std::string>{"mm/s", "ips"}));
    EXPECT_EQ(plain.GetName(), L"Unit");
    EXPECT_EQ(plain.GetShortLabel(), L"eu");
    EXPECT_EQ(plain.GetStorageKey(), L"unit");
    // g belongs to set 6 but does not fit the mm/s reference, so Set must throw before it writes
    // the field.
    EXPECT_THROW(plain.Set(UNIT_G), Exceptions::InvalidValue);
    EXPECT_EQ(field, UNIT_MM_S);
    plain.Set(UNIT_IPS);
    EXPECT_EQ(field, UNIT_IPS);
}

TEST(UnitParamTest, UnitSystemNarrowsTheListButNotValidation)
{
    const Unit reference = UNIT_MM_S;
    Unit field = UNIT_MM_S;
    ParamUnitSetup setup = UnitSetup(6, {&reference}, false, false);
    setup.unitSystem = UNIT_SYSTEM_IMPERIAL;
    ParamDstUnit param(&field, setup);
    // Only ips is imperial; the reference mm/s is put in front because the list lacks it.
    EXPECT_EQ(ChoiceTexts(param), (std::vector<std::string>{"mm/s", "ips"}));
    // Without references nothing is filtered out or put in front, so the list is the imperial part
    // of set 6, g included. param must still go by its own mm/s reference: otherwise its default
    // below would be g.
    setup.referenceUnits = {};
    ParamDstUnit free(&field, setup);
    EXPECT_EQ(ChoiceTexts(free), (std::vector<std::string>{"g", "ips", "mil"}));
    // The default is the first unit of the system that passes.
    EXPECT_EQ(param.GetDefault(), UNIT_IPS);
    // mm/s is not imperial, yet it passes because validation looks at the references and not at
    // the unit system.
    EXPECT_NO_THROW(param.Validate(UNIT_MM_S));
}

TEST(UnitParamTest, MillivoltAlternativeLetsVoltagesPass)
{
    const Unit reference = UNIT_MM_S;
    Unit field = UNIT_MM_S;
    ParamUnitSetup setup = UnitSetup(5, {&reference}, false, false);
    ParamDstUnit without(&field, setup);
    EXPECT_FALSE(without.PassesReferences(UNIT_MV));
    setup.millivoltAlternative = true;
    ParamDstUnit with(&field, setup);
    // The alternative admits what converts to mV, hence V too, while g matches neither mV nor the
    // velocity reference.
    EXPECT_TRUE(with.PassesReferences(UNIT_MV));
    EXPECT_TRUE(with.PassesReferences(UNIT_V));
    EXPECT_FALSE(with.PassesReferences(UNIT_G));
    setup.milliampereAlternative = true;
    setup.millivoltAlternative = false;
    ParamDstUnit current(&field, setup);
    EXPECT_TRUE(current.PassesReferences(UNIT_A));
}

TEST(UnitParamTest, ReferenceUnitsMissingFromTheSetGoFirst)
{
    Unit user;
    user.SetUser(L"bar·s");
    const Unit reference2 = UNIT_PA;
    Unit field = UNIT_PA;
    // The null entry must be skipped, which leaves two references and a list of two.
    ParamDstUnit param(&field, UnitSetup(3, {&user, nullptr, &reference2}, false, false));
    // The user unit converts only to itself and Pa only to pressures, so no offered unit fits;
    // the first reference (a user unit) is appended, then each missing reference goes in front.
    const auto texts = ChoiceTexts(param);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Pa");
    EXPECT_EQ(texts[1], "bar·s");
    // A user unit shows its text and the remark "user".
    field = user;
    EXPECT_EQ(param.GetValueText(), L"bar·s");
    EXPECT_EQ(param.GetRemark(), L"user");
    field = UNIT_PA;
    EXPECT_EQ(param.GetRemark(), L"");
}

TEST(UnitParamTest, DefaultIsConfiguredOrFirstFitting)
{
    const Unit reference = UNIT_G;
    Unit field = UNIT_G;
    ParamUnitSetup setup = UnitSetup(6, {&reference}, true, false);
    ParamDstUnit first(&field, setup);
    EXPECT_EQ(first.GetDefault(), UNIT_G);
    setup.defaultUnit = UNIT_MM_S;
    ParamDstUnit configured(&field, setup);
    EXPECT_EQ(configured.GetDefault(), UNIT_MM_S);
    // The configured default is valid even when it does not pass the references.
    setup.defaultUnit = UNIT_V;
    ParamDstUnit odd(&field, setup);
    EXPECT_NO_THROW(odd.Validate(UNIT_V));
    // No offered unit passes: the first offered unit.
    const Unit pressure = UNIT_PA;
    // g is returned although it does not convert to Pa.
    ParamDstUnit none(&field, UnitSetup(6, {&pressure}, false, false));
    EXPECT_EQ(none.GetDefault(), UNIT_G);
}

TEST(UnitParamTest, UnknownUnitSetIsAnUnknownConstrain)
{
    Unit field = UNIT_G;
    // Sets are numbered 0 to 12, so 13 is the first missing one. Construction succeeds; the error
    // appears only when a list, default or validation is asked for.
    ParamDstUnit param(&field, UnitSetup(13, {}, false, false));
    EXPECT_THROW(param.GetValidValues(), Exceptions::UnknownConstrain);
    EXPECT_THROW(param.GetDefault(), Exceptions::UnknownConstrain);
    // An empty reference list lets every unit pass, but the default is still looked up first.
    EXPECT_THROW(param.Validate(UNIT_HZ), Exceptions::UnknownConstrain);
}

TEST(UnitParamTest, TypedTextIsRefused)
{
    Unit field = UNIT_G;
    ParamDstUnit param(&field, UnitSetup(6, {}, false, false));
    EXPECT_THROW(param.SetFromText(L"g"), Exceptions::InvalidText);
    EXPECT_EQ(field, UNIT_G);
}

TEST(UnitParamTest, StorageTextIsOneLineJsonAndReadsBack)
{
    Unit field = UNIT_MM_S;
    ParamDstUnit param(&field, UnitSetup(6, {}, false, false));
    EXPECT_EQ(param.GetStorageText(), L"{\"id\":5,\"prefix\":5,\"user\":\"\"}");
    field = UNIT_G;
    param.SetFromStorageText(L"{\"id\":5,\"prefix\":5,\"user\":\"\"}");
    EXPECT_EQ(field, UNIT_MM_S);
    // Missing keys keep the values of the unit none; an empty reference list accepts it.
    param.SetFromStorageText(L" { \"id\" : 8 } ");
    EXPECT_EQ(field, UNIT_G);

    Unit user;
    user.SetUser(L"kp");
    field = user;
    const std::wstring stored = param.GetStorageText();
    // The field is overwritten first, so the kp read back can come only from the stored text.
    field = UNIT_G;
    param.SetFromStorageText(stored);
    EXPECT_EQ(field.ToText(), L"kp");
}

TEST(UnitParamTest, DamagedStorageTextKeepsTheUnit)
{
    Unit field = UNIT_MM_S;
    ParamDstUnit param(&field, UnitSetup(6, {}, false, false));
    int changes = 0;
    param.AddAfterChange([&changes](const Unit&, const Unit&) { return ++changes, true; });
    // The last four are well-formed JSON but not objects, and are refused like the empty, bare and
    // cut-off texts. The counter proves that no change callback runs on failure.
    for (const wchar_t* text : {L"", L"mm/s", L"{\"id\":5,", L"5", L"[1,2]", L"\"unit\"", L"null"}) {
        SCOPED_TRACE(platform::WideToUtf8(text));
        EXPECT_THROW(param.SetFromStorageText(text), Exceptions::InvalidText);
        EXPECT_EQ(field, UNIT_MM_S);
    }
    EXPECT_EQ(changes, 0);
}

TEST(UnitParamTest, RawStreamIsTheWholeRecord)
{
    Unit field = UNIT_MM_S;
    ParamDstUnit param(&field, UnitSetup(6, {}, false, false));
    paramtest::MemoryStream out;
    ASSERT_TRUE(param.Write(out.stream));
    // Stops on a wrong length, since the next checks index into the bytes. Byte 0 repeats the
    // length 36, and bytes 4 and 8 hold the same id 5 and prefix 5 as the JSON text.
    ASSERT_EQ(out.bytes.size(), 36u);
    EXPECT_EQ(out.bytes[0], 36);
    EXPECT_EQ(out.bytes[4], 5);
    EXPECT_EQ(out.bytes[8], 5);
    field = UNIT_G;
    paramtest::MemoryStream in(out.bytes);
    ASSERT_TRUE(param.Read(in.stream));
    EXPECT_EQ(field, UNIT_MM_S);
}

}  // namespace
