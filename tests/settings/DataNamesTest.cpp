/*
 * Tests the texts built from settings, times and identifiers: measurement keys, time stamp names,
 * and the paths of data, image and record files. The main check reads a table in which each row
 * holds settings and the key expected for them. LoadRows parses the rows, FromRow turns each one
 * into a settings record by way of FillBlock and Fill, and the key made from it has to match the
 * table exactly. Further tests cover cutting to a buffer, an older key form of one kind, and the
 * formats of times and paths.
 */
#include "settings/DataNames.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

using namespace k6120;

// One line of the reference table, with numbers and unit code as they stand there. The channels
// count from 0, although the keys show them from 1.
struct KeyRow {
    int kind = 0;
    int base = 0;
    std::uint32_t id = 0;
    int ch = 0;
    int ch2 = 0;
    double hp = 0, lp = 0, range = 0, fs = 0;
    int lines = 0, ns = 0, trig = 0;
    double freq = 0;
    int oct = 0;
    std::string unit;
    std::uint32_t dur = 0, interval = 0, bands = 0;
    std::string key;
};

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Turns \x and two hex digits into one byte, so the table can hold bytes outside ASCII. In
        // a\xB5b the escape starts at index 1, B5 is read from index 3, and the loop continues
        // with the b at index 5. An escape cut off by the end of the text is copied unchanged,
        // while digits that are not hex make std::stoi throw.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<KeyRow> LoadRows()
{
    // A file that cannot be opened gives an empty list and no error here. The caller's check for
    // more than 200 rows catches that.
    std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/meas_key_names.tsv");
    std::vector<KeyRow> rows;
    std::string line;
    std::getline(file, line);  // column names
    while (std::getline(file, line)) {
        std::istringstream in(line);
        KeyRow r;
        // Extraction splits at white space, not at tabs alone. A column must therefore be neither
        // empty nor contain a space, or the later values move into the wrong fields.
        std::string key;
        in >> r.kind >> r.base >> r.id >> r.ch >> r.ch2 >> r.hp >> r.lp >> r.range >> r.fs >> r.lines >> r.ns >>
            r.trig >> r.freq >> r.oct >> r.unit >> r.dur >> r.interval >> r.bands >> key;
        r.key = Unescape(key);
        rows.push_back(r);
    }
    return rows;
}

Unit UnitOf(const std::string& code)
{
    if (code == "mm/s") return UNIT_MM_S;
    if (code == "g") return UNIT_G;
    if (code == "um") return UNIT_UM;
    if (code == "degC") return UNIT_DEG_C;
    Unit user = UNIT_USER;
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one
    // of them. Any code not listed above ends up with this user unit.
    user.SetUserText("a\xB5" "b", CODE_PAGE_ANSI);
    return user;
}

// Sets every field of the row that the kind block has.
template <class S>
void Fill(S& s, const KeyRow& r)
{
    // Each test asks at compile time whether the block has a field of that name, so one function
    // serves all the kinds. A renamed field is skipped without a compiler error and would show up
    // only as a wrong key.
    if constexpr (requires { s.channel; }) s.channel = static_cast<std::uint8_t>(r.ch);
    if constexpr (requires { s.channel2; }) s.channel2 = static_cast<std::uint8_t>(r.ch2);
    if constexpr (requires { s.highpass; }) s.highpass = static_cast<float>(r.hp);
    if constexpr (requires { s.lowpass; }) s.lowpass = static_cast<float>(r.lp);
    if constexpr (requires { s.range; }) s.range = static_cast<float>(r.range);
    if constexpr (requires { s.fs; }) s.fs = static_cast<float>(r.fs);
    if constexpr (requires { s.lines; }) s.lines = r.lines;
    if constexpr (requires { s.numSamples; }) s.numSamples = r.ns;
    if constexpr (requires { s.trigControl; }) s.trigControl = r.trig != 0;
    if constexpr (requires { s.frequency; }) s.frequency = r.freq;
    if constexpr (requires { s.octResolution; }) s.octResolution = r.oct;
    if constexpr (requires { s.unit; }) s.unit = UnitOf(r.unit);
}

void FillBlock(KindBlock& b, int kind, const KeyRow& r)
{
    // The kind has to select the same block that the key builder reads. Kinds 4 and 54 share the
    // spectrum block, 17 and 33 the smax block. A kind without a case keeps its default settings,
    // so a new kind with fields in its key needs a line here.
    switch (kind) {
    case 1: Fill(b.wideband, r); break;
    case 2: Fill(b.time, r); break;
    case 3: Fill(b.orbit, r); break;
    case 4: case 54: Fill(b.spectrum, r); break;
    case 5: Fill(b.kind5, r); break;
    case 6: Fill(b.speed, r); break;
    case 7: Fill(b.tolvekTime, r); break;
    case 8: Fill(b.kind8, r); break;
    case 9: Fill(b.orders, r); break;
    case 10: Fill(b.aps, r); break;
    case 11: Fill(b.fresp, r); break;
    case 12: Fill(b.demodWideband, r); break;
    case 13: Fill(b.demodSpec, r); break;
    case 14: Fill(b.demodTime, r); break;
    case 15: Fill(b.dc, r); break;
    case 16: Fill(b.centerLine, r); break;
    case 17: case 33: Fill(b.smax, r); break;
    case 18: Fill(b.binaryInput, r); break;
    case 19: Fill(b.octaveSpectrum, r); break;
    case 20: Fill(b.soundLevel, r); break;
    case 21: Fill(b.eqSoundLevel, r); break;
    case 22: Fill(b.cepstrum, r); break;
    case 23: Fill(b.verdix, r); break;
    case 24: Fill(b.phaseShift, r); break;
    case 28: Fill(b.filteredOrbit, r); break;
    case 29: Fill(b.orderSpectrum, r); break;
    case 47: Fill(b.tolvekDemodTime, r); break;
    case 48: Fill(b.tolvekSpec, r); break;
    case 49: Fill(b.tolvekDemodSpec, r); break;
    case 50: Fill(b.tolvekWideband, r); break;
    case 51: Fill(b.tolvekDemodWideband, r); break;
    case 52: Fill(b.tarvelPoint, r); break;
    case 53: Fill(b.vfdBearing, r); break;
    default: break;
    }
}

DataCellTypeParam FromRow(const KeyRow& r)
{
    DataCellTypeParam p = DataCellTypeParam::Default();
    p.dataType = static_cast<DataType>(r.kind);
    p.baseDataType = static_cast<DataType>(r.base);
    // A derived kind has no block of its own. Its settings are those of the base kind, so the base
    // chooses which block is filled.
    FillBlock(p.block, IsDerivedKind(r.kind) ? r.base : r.kind, r);
    p.density.duration = r.dur;
    p.density.densityInterval = r.interval;
    p.density.bandsPerInterval = r.bands;
    return p;
}

TEST(MeasKeyName, MatchesTheIndependentReferenceTable)
{
    const std::vector<KeyRow> rows = LoadRows();
    ASSERT_GT(rows.size(), 200u);
    for (const KeyRow& r : rows) {
        const DataCellTypeParam p = FromRow(r);
        EXPECT_EQ(MakeMeasKeyString(r.id, ITEM_KIND_MEASUREMENT, p), r.key) << "kind " << r.kind << " base " << r.base;
        char buffer[512];
        const int n = MakeMeasKeyName(r.id, ITEM_KIND_MEASUREMENT, p, buffer, sizeof buffer, true);
        EXPECT_EQ(std::string(buffer), r.key);
        // The count covers the text from the kind part on (after the "%03u_" prefix).
        EXPECT_EQ(static_cast<std::size_t>(n), r.key.size() - r.key.find('_') - 1);
    }
}

DataCellTypeParam Spectrum()
{
    DataCellTypeParam p = DataCellTypeParam::Default();
    p.dataType = DATA_TYPE_SPEC;
    // Default() gives an overall record, so changing the kind is not enough: the spectrum block
    // has to be given its own defaults too.
    p.block.spectrum = SpectrumSpec{};
    return p;
}

TEST(MeasKeyName, ExamplesAndItemKinds)
{
    EXPECT_EQ(MakeMeasKeyString(7, ITEM_KIND_MEASUREMENT, Spectrum()), "007_spec_ch:1_B:10-1600_L:1600_mm/s");

    DataCellTypeParam overall = DataCellTypeParam::Default();
    overall.block.wideband.channel = 2;
    EXPECT_EQ(MakeMeasKeyString(12, ITEM_KIND_MEASUREMENT, overall), "012_stat_ch:3_B:10-1000_NS:4096_mm/s");
    // With trigger control the same 4096 samples appear under R instead of NS, so the two settings
    // get different keys.
    overall.block.wideband.trigControl = true;
    EXPECT_EQ(MakeMeasKeyString(12, ITEM_KIND_MEASUREMENT, overall), "012_stat_ch:3_B:10-1000_R:4096_mm/s");

    DataCellTypeParam density = Spectrum();
    density.dataType = DATA_TYPE_DENSITY;
    density.baseDataType = DATA_TYPE_SPEC;
    // The values are the size word, the duration, the interval and the bands per interval. The
    // last three appear in the key as d, i and bpi, ahead of the base kind's part.
    density.density = {0, 3600, 2, 5};
    EXPECT_EQ(MakeMeasKeyString(5, ITEM_KIND_MEASUREMENT, density),
              "005_density_d:3600sec_i:2_bpi:5_spec_ch:1_B:10-1600_L:1600_mm/s");

    // Items other than measurements use just the number and a fixed word, whatever the settings
    // are. An unknown item kind gives an empty key.
    EXPECT_EQ(MakeMeasKeyString(3, ITEM_KIND_MEASPLACE, overall), "003_measplace");
    EXPECT_EQ(MakeMeasKeyString(1, ITEM_KIND_MACHINE, overall), "001_machine");
    EXPECT_EQ(MakeMeasKeyString(0, ITEM_KIND_ROOT, overall), "000_root");
    EXPECT_EQ(MakeMeasKeyString(3, 7, overall), "");

    DataCellTypeParam record = DataCellTypeParam::Default();
    record.dataType = DATA_TYPE_RECORD;
    EXPECT_EQ(MakeMeasKeyString(9, ITEM_KIND_MEASUREMENT, record), "009_record");

    // Without the identifier the base kind is used (the second part of a density key).
    char buffer[100];
    MakeMeasKeyName(5, ITEM_KIND_MEASUREMENT, density, buffer, sizeof buffer, false);
    EXPECT_STREQ(buffer, "spec_ch:1_B:10-1600_L:1600_mm/s");
}

TEST(MeasKeyName, IsCutToTheBuffer)
{
    const std::string full = MakeMeasKeyString(7, ITEM_KIND_MEASUREMENT, Spectrum());
    char buffer[50];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    // A size of 20 leaves room for 19 characters and the terminator. The x filled in beforehand at
    // index 20 proves that nothing is written past the given size.
    MakeMeasKeyName(7, ITEM_KIND_MEASUREMENT, Spectrum(), buffer, 20, true);
    EXPECT_EQ(std::string(buffer), full.substr(0, 19));
    EXPECT_EQ(buffer[20], 'x');
    // A cut inside a micro sign's place still replaces what was kept.
    DataCellTypeParam p = Spectrum();
    p.block.spectrum.unit = UNIT_UM;
    const std::string um = MakeMeasKeyString(7, ITEM_KIND_MEASUREMENT, p);
    MakeMeasKeyName(7, ITEM_KIND_MEASUREMENT, p, buffer, um.size(), true);
    EXPECT_EQ(std::string(buffer), um.substr(0, um.size() - 1));
    // Here the limit counts characters without a terminator, so 5 gives five characters, whereas a
    // buffer size of 5 would leave room for four. A null buffer gives 0.
    EXPECT_EQ(MakeMeasKeyString(7, ITEM_KIND_MEASUREMENT, p, 5), "007_s");
    EXPECT_EQ(MakeMeasKeyName(7, ITEM_KIND_MEASUREMENT, p, nullptr, 10, true), 0);
}

TEST(MeasKeyName, Kind47OlderKeyStillMatches)
{
    DataCellTypeParam p = DataCellTypeParam::Default();
    p.dataType = DATA_TYPE_TOLVEK_DEMOD_TIME;
    p.block.tolvekDemodTime = TolvekDemodTimeParam{};
    // The two values differ so that an exchange is visible: the older form prints the sampling
    // frequency under Bmin and the highpass under FS. Keys in either form have to be recognized,
    // but another channel still has to be rejected.
    p.block.tolvekDemodTime.highpass = 500.0f;
    p.block.tolvekDemodTime.fs = 1024.0f;
    const std::string current = MakeMeasKeyString(4, ITEM_KIND_MEASUREMENT, p);
    const std::string older = MakeLegacyMeasKeyString(4, ITEM_KIND_MEASUREMENT, p);
    EXPECT_EQ(current, "004_tolvek_etime_ch:1_Bmin:500_FS:1024_NS:4096_g");
    EXPECT_EQ(older, "004_tolvek_etime_ch:1_Bmin:1024_FS:500_NS:4096_g");
    EXPECT_TRUE(MatchesMeasKeyName(current, 4, ITEM_KIND_MEASUREMENT, p));
    EXPECT_TRUE(MatchesMeasKeyName(older, 4, ITEM_KIND_MEASUREMENT, p));
    EXPECT_FALSE(MatchesMeasKeyName("004_tolvek_etime_ch:2_Bmin:500_FS:1024_NS:4096_g", 4, ITEM_KIND_MEASUREMENT, p));
    // Every other kind has one form only.
    EXPECT_EQ(MakeLegacyMeasKeyString(7, ITEM_KIND_MEASUREMENT, Spectrum()),
              MakeMeasKeyString(7, ITEM_KIND_MEASUREMENT, Spectrum()));
}

platform::FileTime FileTimeOf(int y, int mo, int d, int h, int mi, int s, int ms)
{
    platform::SystemTime st;
    st.wYear = static_cast<std::uint16_t>(y);
    st.wMonth = static_cast<std::uint16_t>(mo);
    st.wDay = static_cast<std::uint16_t>(d);
    st.wHour = static_cast<std::uint16_t>(h);
    st.wMinute = static_cast<std::uint16_t>(mi);
    st.wSecond = static_cast<std::uint16_t>(s);
    st.wMilliseconds = static_cast<std::uint16_t>(ms);
    platform::FileTime ft;
    // ASSERT_TRUE cannot be used in a function that returns a value. An invalid date is therefore
    // reported as a failure, and the test goes on.
    EXPECT_TRUE(platform::SystemTimeToFileTime(st, ft));
    return ft;
}

TEST(TimeStampName, CalendarFieldsWithLeadingZeros)
{
    EXPECT_EQ(MakeTimeStampName(FileTimeOf(2021, 3, 9, 14, 5, 59, 250)), L"2021_03_09_14_05_59_250");
    EXPECT_EQ(MakeTimeStampName(FileTimeOf(2024, 1, 1, 0, 0, 0, 7)), L"2024_01_01_00_00_00_007");
    // 100-ns ticks below a millisecond are dropped: 2000-01-01 00:00:00.0019999 (independent count).
    EXPECT_EQ(MakeTimeStampName(platform::FileTime{125911584000000000ULL + 19999}), L"2000_01_01_00_00_00_001");
}

TEST(PointPaths, JoinedPartsAndIdFormats)
{
    // GetDataFilePath takes the point's folder and adds the data subfolder, while
    // GetDataFileInFolder expects the final folder. Five digits are a minimum: 42 is padded to
    // 00042, and 123456 is written in full.
    EXPECT_EQ(GetDataFilePath(L"/p", 42), L"/p/data/Data_00042.bin");
    EXPECT_EQ(GetDataFileInFolder(42, L"/p"), L"/p/Data_00042.bin");
    EXPECT_EQ(GetRefFilePath(L"/p", 1), L"/p/ref/Ref_00001.bin");
    EXPECT_EQ(GetNoticesFilePath(L"/p", 123456), L"/p/notices/Notices_123456.txt");
    EXPECT_EQ(GetImagesFolderOfPoint(L"/p", 3), L"/p/images/Images_00003");
    EXPECT_EQ(GetRecordPath(L"/p", 3, FileTimeOf(2021, 3, 9, 14, 5, 59, 250)),
              L"/p/records/Records_00003/2021_03_09_14_05_59_250");
    EXPECT_EQ(GetImagePath(L"", 3, FileTimeOf(2021, 3, 9, 14, 5, 59, 250)),
              L"images/Images_00003/2021_03_09_14_05_59_250");
    // An empty base gives a relative path without a leading slash, and a base that already ends in
    // a slash does not get a second one.
    EXPECT_EQ(GetDataFolder(L""), L"data");
    EXPECT_EQ(GetBordersFolder(L"/p/"), L"/p/borders");
    // The minus sign counts towards the width of five, so -5 becomes -0005 with three zeros and
    // not four.
    EXPECT_EQ(GetRecordsFolderInFolder(-5, L"/p"), L"/p/Records_-0005");
    EXPECT_EQ(FormatIdName(L"Data_%05d.bin", 7), L"Data_00007.bin");
}

}  // namespace
