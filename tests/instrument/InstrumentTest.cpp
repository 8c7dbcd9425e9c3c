/*
 * Tests the one process-wide Instrument: its grid of module slots and their channel counts, the
 * source kinds, the brand read from a file, the application lists, the recent values and the
 * hooks. The fixture resets that shared instance before and after each test, so nothing carries
 * over. SetHooks returns a registration that has to be kept in a variable while the hooks are
 * needed, because letting it go puts the earlier hooks back.
 */
#include "instrument/Instrument.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override { ResetInstrumentForTest(); }
    void TearDown() override { ResetInstrumentForTest(); }
    // Bound when the fixture is constructed, before SetUp resets the instrument, so the tests rely
    // on a reset keeping the instance at the same address.
    Instrument& instrument = GetInstrument();
};

TEST_F(InstrumentTest, SlotsAreNumberedByColumnAndRow)
{
    bool multiplexed = false;
    std::vector<std::tuple<int, int, int>> published;
    // The lambdas refer to the two locals above. Being declared after them, the registration is
    // destroyed first, so no hook can outlive what it refers to.
    auto hooks = instrument.SetHooks({.IsDcAndTachoMultiplexed = [&] { return multiplexed; },
                                      .PublishChannelCounts = [&](int ac, int dc, int groups) {
                                          published.emplace_back(ac, dc, groups);
                                      }});
    instrument.InitCnt(2, 4);
    ASSERT_EQ(instrument.GetModuleCount(), 4u);
    // With two columns, slot j lies in column j % 2 and row j / 2; slot 3 is in column 1, row 1.
    const int columns[] = {0, 1, 0, 1};
    const int rows[] = {0, 0, 1, 1};
    for (std::size_t j = 0; j < 4; ++j) {
        const ModuleSlot* slot = instrument.GetModule(j);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->index, static_cast<int>(j));
        EXPECT_EQ(slot->column, columns[j]);
        EXPECT_EQ(slot->row, rows[j]);
        EXPECT_EQ(slot->kind, SourceKind::Hardware);
        EXPECT_EQ(slot->acCount, 4);
        EXPECT_EQ(slot->deviceId, -1);
    }
    EXPECT_EQ(instrument.GetModule(4), nullptr);
    // Four modules with 4 AC channels make 16, and 2 DC groups of 4 make 8.
    EXPECT_EQ(instrument.GetAcTotal(), 16);
    EXPECT_EQ(instrument.GetDcGroupCount(), 2);
    EXPECT_EQ(instrument.GetDcTotal(), 8);
    // InitCnt reports the counts once, after they are complete, and not once per slot.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], std::make_tuple(16, 8, 2));
    // The hook is asked again on every query, so the group count goes from 2 to 4 without another
    // InitCnt.
    multiplexed = true;
    EXPECT_EQ(instrument.GetDcGroupCount(), 4);
    EXPECT_EQ(instrument.GetDcTotal(), 16);
}

TEST_F(InstrumentTest, SameCountsKeepTheSlots)
{
    instrument.InitCnt(2, 4);
    // File name and device id mark slot 3, so the checks can tell a kept slot from one that was
    // rebuilt with the same numbers.
    instrument.GetModule(3)->fileName = L"kept";
    instrument.SetModuleDeviceId(3, 7);
    instrument.InitCnt(2, 4);
    EXPECT_EQ(instrument.GetModule(3)->fileName, L"kept");
    EXPECT_EQ(instrument.GetModule(3)->deviceId, 7);
    // Another column count rebuilds the slots: the marks are gone, and slot 3 is now in column 0,
    // row 3.
    instrument.InitCnt(1, 4);
    EXPECT_EQ(instrument.GetModule(3)->fileName, L"");
    EXPECT_EQ(instrument.GetModule(3)->column, 0);
    EXPECT_EQ(instrument.GetModule(3)->row, 3);
}

TEST_F(InstrumentTest, ChannelsPerModuleAreTakenOnlyWithOneModule)
{
    instrument.InitCnt(1, 1);
    instrument.InitChannelsCnt(2, 3);
    EXPECT_EQ(instrument.GetAcPerModule(), 2u);
    EXPECT_EQ(instrument.GetDcPerModule(), 3u);
    EXPECT_EQ(instrument.GetAcTotal(), 2);
    EXPECT_EQ(instrument.GetModule(0)->acCount, 2);
    EXPECT_EQ(instrument.GetModule(0)->dcCount, 3);

    // With two modules the common counts read 4 again, although 2 and 3 were asked for. The slots
    // do carry 2 and 3, so the count of a slot and the common one can differ.
    instrument.InitCnt(1, 2);
    instrument.InitChannelsCnt(2, 3);
    EXPECT_EQ(instrument.GetAcPerModule(), 4u);
    EXPECT_EQ(instrument.GetDcPerModule(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(instrument.GetModule(i)->acCount, 2);
        EXPECT_EQ(instrument.GetModule(i)->dcCount, 3);
    }

    instrument.InitCnt(1, 1);
    // The 0 is not taken and AC stays at 4. The DC argument equals the default, so its check holds
    // either way.
    instrument.InitChannelsCnt(0, 4);
    EXPECT_EQ(instrument.GetAcPerModule(), 4u);
    EXPECT_EQ(instrument.GetDcPerModule(), 4u);
}

TEST_F(InstrumentTest, ChannelNumbersBeyondTheModulesFallBackToModuleZero)
{
    // No slots yet: no channel anywhere, and no division by the zero count.
    EXPECT_EQ(instrument.GetAcChannelPlace(5).module, 0u);
    EXPECT_EQ(instrument.GetAcChannelPlace(5).channel, 0u);

    instrument.InitCnt(1, 2);
    // At 4 channels per module, channel 6 is in module 6 / 4 = 1 at place 6 % 4 = 2.
    const Instrument::ChannelPlace inside = instrument.GetAcChannelPlace(6);
    EXPECT_EQ(inside.module, 1u);
    EXPECT_EQ(inside.channel, 2u);
    // 9 / 4 = 2 names a module that does not exist, so the module becomes 0 while the place 9 % 4
    // = 1 is kept.
    const Instrument::ChannelPlace beyond = instrument.GetAcChannelPlace(9);
    EXPECT_EQ(beyond.module, 0u);
    EXPECT_EQ(beyond.channel, 1u);
    EXPECT_EQ(instrument.GetAcChannelsOf(1), (std::vector<std::uint32_t>{4, 5, 6, 7}));
    // Unlike a single channel number, a module number out of range is not moved to module 0; the
    // list is just empty.
    EXPECT_TRUE(instrument.GetAcChannelsOf(2).empty());
}

TEST_F(InstrumentTest, ModulesWithoutColumnsAreOneRow)
{
    // Zero columns must not be divided by; the slot index itself serves as the column, and the row
    // stays 0.
    instrument.InitCnt(0, 3);
    ASSERT_EQ(instrument.GetModuleCount(), 3u);
    EXPECT_EQ(instrument.GetModule(2)->column, 2);
    EXPECT_EQ(instrument.GetModule(2)->row, 0);
    EXPECT_EQ(instrument.GetDcGroupCount(), 0);
    instrument.Clear();
    EXPECT_EQ(instrument.GetModuleCount(), 0u);
    EXPECT_EQ(instrument.GetColumnCount(), 0u);
    EXPECT_EQ(instrument.GetModule(0), nullptr);
}

TEST_F(InstrumentTest, SourceKindsAndTheirNames)
{
    // Has to run before InitCnt: the placeholder is the answer while there are no modules.
    EXPECT_EQ(instrument.GetSourceName(), L"???");
    auto hooks = instrument.SetHooks({.GetHardwareSourceName = [] { return std::wstring(L"USB"); }});
    instrument.InitCnt(1, 2);
    // Starts at 99 so that the 0 below must have been written by FindHwModule.
    std::size_t hw = 99;
    EXPECT_TRUE(instrument.FindHwModule(hw));
    EXPECT_EQ(hw, 0u);
    EXPECT_EQ(instrument.GetSourceName(), L"USB");
    instrument.SetModulesDemoFile(L"demo1.txt");
    EXPECT_EQ(instrument.GetModule(1)->kind, SourceKind::Demo);
    EXPECT_EQ(instrument.GetSourceName(), L"demo1.txt");
    // Turning the modules into demo sources changes all of them, so no hardware module is left to
    // find.
    EXPECT_FALSE(instrument.FindHwModule(hw));
    instrument.SetModulesGeneratorFile(L"gen.json");
    EXPECT_EQ(instrument.GetSourceName(), L"gen.json");
    instrument.SetModulesSoundCard();
    EXPECT_EQ(instrument.GetSourceName(), L"Sound Card");
    instrument.SetModulesMath();
    EXPECT_EQ(instrument.GetSourceName(), L"Math");
    EXPECT_FALSE(instrument.HasRecordModule());
    instrument.SetModulesHardware();
    EXPECT_EQ(instrument.GetModule(1)->kind, SourceKind::Hardware);
}

TEST_F(InstrumentTest, BrandComesFromTheFirstWordOfTheBrandFile)
{
    km7test::TempDir dir;
    const auto file = dir / "brand.txt";
    std::vector<int> changes;
    auto hooks = instrument.SetHooks({.OnBrandChanged = [&](int brand) { changes.push_back(brand); }});

    instrument.LoadBrand(km7test::WidePath(file));  // missing: unchanged
    EXPECT_EQ(instrument.GetBrand(), 0);
    EXPECT_EQ(instrument.GetBrandText(), L"");

    // Leading blanks are skipped and everything after the first word is ignored, which leaves
    // "Brand2".
    km7test::WriteAllText(file, "  Brand2 and more words\n");
    instrument.LoadBrand(km7test::WidePath(file));
    EXPECT_EQ(instrument.GetBrand(), 2);
    EXPECT_EQ(instrument.GetBrandName(), "Brand2");
    EXPECT_EQ(instrument.GetBrandText(), L"Brand2");
    EXPECT_FALSE(instrument.GetBrandWord().empty());
    EXPECT_TRUE(instrument.IsBrandWithAngles());

    instrument.LoadBrand(km7test::WidePath(file));  // the same brand again: nothing happens
    km7test::WriteAllText(file, "brand2\n");  // names compare exactly
    instrument.LoadBrand(km7test::WidePath(file));
    EXPECT_EQ(instrument.GetBrand(), 0);
    EXPECT_EQ(instrument.GetBrandName(), "None");
    EXPECT_FALSE(instrument.IsBrandWithAngles());

    // 7 and -1 lie outside the known brands; the brand stays 0 and the hook is not called.
    instrument.SetBrand(7);
    instrument.SetBrand(-1);
    EXPECT_EQ(instrument.GetBrand(), 0);
    instrument.SetBrand(5);
    EXPECT_FALSE(instrument.IsBrandWithAngles());
    EXPECT_EQ(instrument.GetBrandWord(), L"");
    // The hook ran for 2 and 5 only: not for loading the same brand again, nor for the fall back
    // to 0, nor for the refused numbers.
    EXPECT_EQ(changes, (std::vector<int>{2, 5}));
}

TEST_F(InstrumentTest, AvailableAppsByInterfaceStyleAndProgram)
{
    int style = 2;
    auto hooks = instrument.SetHooks({.GetInterfaceStyle = [&] { return style; },
                                      .GetAppName = [](int app) { return "app" + std::to_string(app); }});
    // The order is part of the result and is not numeric. Application 19 is there with styles 2
    // and 3 and missing with style 1.
    EXPECT_EQ(instrument.GetAvailableApps(), (std::vector<int>{1, 3, 5, 4, 19, 8, 7, 9, 11, 12}));
    style = 1;
    EXPECT_EQ(instrument.GetAvailableApps(), (std::vector<int>{1, 3, 5, 4, 8, 7, 9, 11, 12}));
    EXPECT_EQ(instrument.GetAvailableAppNames().front(), "app1");
    EXPECT_EQ(instrument.GetAvailableAppNames().size(), 9u);
    instrument.SetAcqcoreBuild(true);
    // The other build adds 2, 6, 14 and 18 at their own places in the list; the style still
    // decides about 19.
    EXPECT_EQ(instrument.GetAvailableApps(), (std::vector<int>{1, 2, 3, 5, 4, 8, 6, 7, 9, 11, 12, 14, 18}));
    style = 3;
    EXPECT_EQ(instrument.GetAvailableApps(), (std::vector<int>{1, 2, 3, 5, 4, 19, 8, 6, 7, 9, 11, 12, 14, 18}));
}

TEST_F(InstrumentTest, RecentValuesMoveToTheEndAndDropTheOldest)
{
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
        instrument.AddRecentValue(v);
    }
    // Five values are kept, so the sixth pushes out the 1.
    EXPECT_EQ(instrument.GetRecentValues(), (std::vector<double>{2, 3, 4, 5, 6}));
    // A value already in the list moves to the end and is not entered twice, so the list stays at
    // five and nothing is dropped.
    instrument.AddRecentValue(3.0);
    EXPECT_EQ(instrument.GetRecentValues(), (std::vector<double>{2, 4, 5, 6, 3}));
}

TEST_F(InstrumentTest, HookRegistrationPutsBackThePreviousHooks)
{
    auto outer = instrument.SetHooks({.GetInterfaceStyle = [] { return 1; }});
    {
        // Registrations nest: the end of this block brings back the outer hooks, and releasing the
        // outer one leaves the hook empty.
        auto inner = instrument.SetHooks({.GetInterfaceStyle = [] { return 2; }});
        EXPECT_EQ(instrument.GetHooks().GetInterfaceStyle(), 2);
    }
    EXPECT_EQ(instrument.GetHooks().GetInterfaceStyle(), 1);
    outer.Release();
    EXPECT_FALSE(instrument.GetHooks().GetInterfaceStyle);
}

TEST_F(InstrumentTest, TestResetGivesAFreshInstrument)
{
    instrument.InitCnt(2, 2);
    instrument.SetBrand(3);
    instrument.SetSerialNumber(L"12345");
    ResetInstrumentForTest();
    EXPECT_EQ(GetInstrument().GetModuleCount(), 0u);
    EXPECT_EQ(GetInstrument().GetBrand(), 0);
    // A fresh instrument has "-" as its serial number, not an empty text.
    EXPECT_EQ(GetInstrument().GetSerialNumber(), L"-");
}

}  // namespace
