/*
 * Checks how configuration text becomes settings, using sample files in several encodings.
 * SetDefaults reads the queue values and the default regulator settings, loadIds adds one entry
 * per section of a regulators file, and GetRegulatorCfg looks an id up in those entries or falls
 * back to the defaults. Further tests cover section and id parsing, inheritance between two board
 * sections, and safe file names. Expected values mirror the sample files, so both must be changed
 * together.
 */
#include "online/OnlineQueueCfg.hpp"

#include "platform/WideText.hpp"
#include "support/ParamName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include "TestPaths.hpp"

namespace {

std::wstring DataFile(const char* name)
{
    return platform::Utf8ToWide((std::filesystem::path(KM7_TEST_DATA_DIR) / name).string());
}

class OnlineQueueCfgTest : public testing::TestWithParam<const char*> {};

// The same values in UTF-16LE with mark, UTF-8 and Windows-1252: a number is taken from the start
// of its text, and a value that does not start with a number, does not fit or is no flag keeps
// its default; ";" stays inside a text value.
TEST_P(OnlineQueueCfgTest, ReadsQueueAndRegulatorSections)
{
    OnlineQueueCfg cfg;
    cfg.SetDefaults(DataFile(GetParam()));
    EXPECT_EQ(cfg.useQueue, 2);
    EXPECT_TRUE(cfg.IsQueueUsed());
    EXPECT_EQ(cfg.optimalPacket, 1000000U);
    EXPECT_EQ(cfg.memoryPackets, 10U);
    EXPECT_EQ(cfg.filePackets, 300U);
    EXPECT_EQ(cfg.reportingInterval, 86400U);

    const RegulatorSettings& r = cfg.defaults;
    EXPECT_FALSE(r.allReadings);
    EXPECT_FALSE(r.checkHeads);
    EXPECT_TRUE(r.adaptive);
    EXPECT_EQ(r.shortDynamicMaxSamples, 4096U);
    EXPECT_EQ(r.staticsIntervalSave, 99999999999LL);
    // The micro sign has different bytes in each file: C2 B5 in UTF-8, B5 alone in Windows-1252,
    // B5 00 in UTF-16LE. The escape keeps the expected text independent of the encoding of this
    // source.
    EXPECT_EQ(r.abs, L"\u00b5m,10;mm/s,0.3;m/s,0.0003");
    EXPECT_EQ(r.min, L"\u00b5m,1;mm/s,0.1");
    EXPECT_EQ(r.rel, L"0.07,0.1");
    EXPECT_DOUBLE_EQ(r.nMaxRel, 0.25);
    EXPECT_DOUBLE_EQ(r.nMinRel, 0.3);
    EXPECT_EQ(r.log, 3);
    EXPECT_EQ(r.logLines, 100);
    EXPECT_EQ(r.minInterval, 60);
    EXPECT_TRUE(r.alwaysSaveFirst);
    EXPECT_EQ(r.summaryInterval, 86400);
}

INSTANTIATE_TEST_SUITE_P(Encodings, OnlineQueueCfgTest,
                         testing::Values("online_utf16.cfg", "online_utf8.cfg", "online_cp1252.cfg"),
                         [](const testing::TestParamInfo<const char*>& info) { return km7test::ParamName(info.param); });

TEST(OnlineQueueCfgFiles, MissingFileGivesDefaultsAndKeepsEntries)
{
    OnlineQueueCfg cfg;
    cfg.SetDefaults(DataFile("online_utf8.cfg"));
    cfg.entries.push_back({{5}, cfg.defaults});
    // The first load gave values unlike the built-in ones (useQueue 2 against 1, filePackets 300
    // against 200), so this call shows a real reset. The hand-made entry must survive it.
    cfg.SetDefaults(DataFile("no such online.cfg"));
    EXPECT_EQ(cfg.useQueue, 1);
    EXPECT_FALSE(cfg.IsQueueUsed());
    EXPECT_EQ(cfg.optimalPacket, 50000000U);
    EXPECT_EQ(cfg.memoryPackets, 10U);
    EXPECT_EQ(cfg.filePackets, 200U);
    EXPECT_EQ(cfg.reportingInterval, 86400U);
    EXPECT_EQ(cfg.defaults, RegulatorSettings{});
    ASSERT_EQ(cfg.entries.size(), 1U);
}

class RegulatorsFileTest : public testing::TestWithParam<const char*> {};

TEST_P(RegulatorsFileTest, SectionsListCellIds)
{
    OnlineQueueCfg cfg;
    // The regulator sections inherit from these defaults, so they are loaded first.
    cfg.SetDefaults(DataFile("online_utf16.cfg"));
    cfg.loadIds(DataFile(GetParam()));

    std::vector<std::vector<std::uint32_t>> ids;
    for (const auto& entry : cfg.entries) {
        ids.push_back(entry.ids);
    }
    // [5,7], [,3,,4,], [7,8], [Regulator], [20], and "[12]" inside the overlong line; "[]",
    // "]10[" and "[11" are no sections.
    const std::vector<std::vector<std::uint32_t>> expected{{5, 7}, {3, 4}, {7, 8}, {0}, {20}, {12}};
    EXPECT_EQ(ids, expected);

    struct Row {
        std::uint32_t id;
        std::wstring rel;
        std::wstring abs;
        int log;
        int logLines;
        bool adaptive;
    };
    const std::wstring defaultAbs = L"\u00b5m,10;mm/s,0.3;m/s,0.0003";
    const Row rows[] = {
        {5, L"0.3", defaultAbs, 3, 100, true},
        {7, L"0.3", defaultAbs, 3, 100, true},      // the first section listing 7 wins
        {8, L"0.9", L"mm/s,1", 3, 100, true},
        {3, L"0.07,0.1", defaultAbs, 4, 100, true},  // malformed "log lines" inherits [Regulator]
        {4, L"0.07,0.1", defaultAbs, 4, 100, true},
        {0, L"0.07,0.1", defaultAbs, 3, 100, true},
        {20, L"0.07,0.1", defaultAbs, 3, 100, false},
        {12, L"0.07,0.1", defaultAbs, 3, 100, true},
        {99, L"0.07,0.1", defaultAbs, 3, 100, true},  // listed nowhere: [Regulator] of online.cfg
    };
    for (const Row& row : rows) {
        const RegulatorSettings& s = cfg.GetRegulatorCfg(row.id);
        EXPECT_EQ(s.rel, row.rel) << row.id;
        EXPECT_EQ(s.abs, row.abs) << row.id;
        EXPECT_EQ(s.min, L"\u00b5m,1;mm/s,0.1") << row.id;
        EXPECT_EQ(s.log, row.log) << row.id;
        EXPECT_EQ(s.logLines, row.logLines) << row.id;
        EXPECT_EQ(s.adaptive, row.adaptive) << row.id;
    }
    // Compares addresses: an id without an entry gets a reference to defaults itself, not a copy,
    // so the result is valid only as long as cfg is.
    EXPECT_EQ(&cfg.GetRegulatorCfg(99), &cfg.defaults);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RegulatorsFileTest, testing::Values("regulators_utf16.cfg", "regulators_utf8.cfg"),
                         [](const testing::TestParamInfo<const char*>& info) { return km7test::ParamName(info.param); });

TEST(OnlineQueueCfgFiles, MissingRegulatorsFileEmptiesTheList)
{
    OnlineQueueCfg cfg;
    cfg.loadIds(DataFile("regulators_utf8.cfg"));
    ASSERT_FALSE(cfg.entries.empty());
    // Unlike SetDefaults, which keeps the entries when its file is missing, loadIds drops those of
    // the earlier load.
    cfg.loadIds(DataFile("regulators_none.cfg"));
    EXPECT_TRUE(cfg.entries.empty());
    EXPECT_EQ(&cfg.GetRegulatorCfg(5), &cfg.defaults);
}

TEST(OnlineQueueCfgFiles, SectionLinesAndIdLists)
{
    struct Row {
        const wchar_t* line;
        bool section;
        const wchar_t* name;
    };
    // The name runs from the first "[" to the next "]", so "[[9]]" gives "[9". If nothing lies
    // between them the line is no section, even when another "]" follows, as in "[]x]".
    const Row rows[] = {
        {L"[5,7]", true, L"5,7"},         {L"x[a]b[c]", true, L"a"},  {L"[]", false, L""},
        {L"[]x]", false, L""},            {L"]a[", false, L""},       {L"[a", false, L""},
        {L"[[9]]", true, L"[9"},          {L"no brackets", false, L""},
    };
    for (const Row& row : rows) {
        std::wstring name;
        EXPECT_EQ(OnlineQueueCfg::ParseSectionLine(row.line, name), row.section) << platform::WideToUtf8(row.line);
        if (row.section) {
            EXPECT_EQ(name, row.name);
        }
    }
    // Empty pieces between commas are dropped, but a piece without a leading number counts as id
    // 0. Trailing letters are ignored, and a number too large for 32 bits is held at 4294967295.
    EXPECT_EQ(OnlineQueueCfg::ParseIdList(L",3,,4,"), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(OnlineQueueCfg::ParseIdList(L"Regulator"), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(OnlineQueueCfg::ParseIdList(L"12abc,x,99999999999"),
              (std::vector<std::uint32_t>{12, 0, 4294967295U}));
    EXPECT_TRUE(OnlineQueueCfg::ParseIdList(L",,,").empty());
}

TEST(OnlineQueueCfgFiles, SecondBoardInheritsTheFirst)
{
    OnlineBoardIoCfg first;
    EXPECT_EQ(first.ToText(), L"wdt=10000, keepVals=0, turnOffWhenICPError=1");
    first.Load(DataFile("board.cfg"), L"ONLINE BOARD");
    EXPECT_EQ(first.ToText(), L"wdt=5000, keepVals=1, turnOffWhenICPError=0");
    // Loading into a copy of the first board keeps what the second section does not change: wdt
    // stays 5000 and turnOffWhenICPError stays 0, instead of the built-in 10000 and 1.
    OnlineBoardIoCfg second = first;
    second.Load(DataFile("board.cfg"), L"ONLINE BOARD 2");
    EXPECT_EQ(second.ToText(), L"wdt=5000, keepVals=0, turnOffWhenICPError=0");
}

TEST(OnlineQueueCfgFiles, SafeFileNames)
{
    struct Row {
        const wchar_t* name;
        const wchar_t* safe;
    };
    // Separators, wildcards and control characters become "_" one for one. A single dot stays, but
    // two in a row become "__": "../../" gives six underscores, and "..." gives "__." because its
    // third dot stands alone.
    const Row rows[] = {
        {L"Pump", L"Pump"},
        {L"Pump 1.2 \u00e9", L"Pump 1.2 \u00e9"},
        {L"../../etc/passwd", L"______etc_passwd"},
        {L"a\\b:c*d?e\"f<g>h|i", L"a_b_c_d_e_f_g_h_i"},
        {L"x\ny\tz", L"x_y_z"},
        {L"...", L"__."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MakeSafeFileName(row.name), row.safe) << platform::WideToUtf8(row.name);
    }
    // The limit counts UTF-8 bytes, not characters: the input takes 2000 bytes, and 180 leave room
    // for at most 90 of these two-byte letters.
    EXPECT_LE(platform::WideToUtf8(MakeSafeFileName(std::wstring(1000, L'\u00e9'))).size(), 180U);
}

}  // namespace
