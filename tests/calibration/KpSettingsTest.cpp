/*
 * Checks the text forms of the calibration settings: single values read from a key map, the
 * calib.cfg file, the comma-separated settings text of a station, the packet answers and the
 * readings text. The file tests write and read raw bytes in a temporary folder, because CR LF line
 * ends belong to the format. One test has python3 read the saved file as an independent reader.
 * The last tests cover the stamp that marks a settings record as changed and the tick that marks
 * new readings; both must differ even between calls within one millisecond.
 */
#include "calibration/KpSettings.hpp"

#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using KpSettingsLines = std::vector<std::wstring>;

// Binary mode keeps the CR LF pairs exactly as the caller spelled them. The stream closes on
// return, so the bytes are in the file before the next reader opens it.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Reads the file unchanged, so a comparison also covers the line ends. A file that cannot be
// opened gives an empty string, and the comparison then fails.
std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(KpSettingsTest, ValuesParseByTheirTypesRules)
{
    // Each key stands for one parsing rule: trailing letters, no digits at all, overflow on both
    // sides, leading blanks, signs, narrowing and blank values. The key "missing" is left out on
    // purpose of the checks below.
    const KeyMap map = MakeKeyMap({L"i1=12abc", L"i2=abc", L"i3=99999999999", L"i4=-99999999999", L"i5=  -7",
                                   L"u1=-1", L"u2=99999999999", L"u3=+42", L"b1=300", L"f1=true", L"f2=2", L"f3=0",
                                   L"r1=1e3", L"r2=abc", L"r3=  2.5x", L"r4=inf", L"r5=-0.125", L"blank=   ",
                                   L"t1= keep blanks "},
                                  L"=");
    struct IntCase {
        const wchar_t* key;
        std::int32_t expected;
    };
    for (const IntCase& c : {IntCase{L"i1", 12}, IntCase{L"i2", 0}, IntCase{L"i3", INT_MAX}, IntCase{L"i4", INT_MIN},
                             IntCase{L"i5", -7}, IntCase{L"blank", 55}, IntCase{L"missing", 55}}) {
        // 55 is none of the parsed results, so it shows a field that was not written. A blank
        // value and a missing key leave it alone, while "abc" overwrites it with 0.
        std::int32_t field = 55;
        KpGetValue(map, c.key, field);
        EXPECT_EQ(field, c.expected) << std::string(c.key, c.key + std::wcslen(c.key));
    }
    // A negative number wraps modulo 2^32, so -1 gives 4294967295. A number that is too large is
    // held at that same maximum, and a leading plus is accepted.
    std::uint32_t u = 5;
    KpGetValue(map, L"u1", u);
    EXPECT_EQ(u, 4294967295U);
    KpGetValue(map, L"u2", u);
    EXPECT_EQ(u, 4294967295U);
    KpGetValue(map, L"u3", u);
    EXPECT_EQ(u, 42U);
    // A byte keeps the low eight bits instead of being held at 255: 300 - 256 = 44.
    std::uint8_t byte = 0;
    KpGetValue(map, L"b1", byte);
    EXPECT_EQ(byte, 44);
    // Flags are read as numbers. "true" has no digits, counts as 0 and clears the flag, while 2
    // sets it because it is not zero. Each check flips the result of the one before, so an
    // unwritten flag would show.
    bool flag = true;
    KpGetValue(map, L"f1", flag);
    EXPECT_FALSE(flag);
    KpGetValue(map, L"f2", flag);
    EXPECT_TRUE(flag);
    KpGetValue(map, L"f3", flag);
    EXPECT_FALSE(flag);
    struct RealCase {
        const wchar_t* key;
        double expected;
    };
    // An exponent is understood and a trailing letter ignored, but "inf" gives 0 and not infinity.
    // A blank value keeps the 9.0. The expected numbers have exact doubles, so plain equality is
    // enough.
    for (const RealCase& c : {RealCase{L"r1", 1000.0}, RealCase{L"r2", 0.0}, RealCase{L"r3", 2.5}, RealCase{L"r4", 0.0},
                              RealCase{L"r5", -0.125}, RealCase{L"blank", 9.0}}) {
        double field = 9.0;
        KpGetValue(map, c.key, field);
        EXPECT_EQ(field, c.expected) << std::string(c.key, c.key + std::wcslen(c.key));
    }
    // A text value is taken with its blanks, unlike the numbers above.
    std::wstring text = L"x";
    KpGetValue(map, L"t1", text);
    EXPECT_EQ(text, L" keep blanks ");
}

TEST(KpSettingsTest, ADefaultRecordSavesTheThirtyLinesPythonReads)
{
    km7test::TempDir dir;
    const std::wstring path = km7test::WidePath(dir / "calib.cfg");
    ASSERT_TRUE(KpSaveCalibFile(KpConnection{}, KpMeasSettings{}, path));
    // The whole file is pinned: four headers and 26 keys in a fixed order. Flags are written as 0
    // or 1, and an empty text still gets its key, so a new or moved key must be entered here too.
    const std::string expected =
        "[connection]\r\ndescriptor=\r\nbaud=0\r\n[device]\r\nsensor.file=\r\nsensor.sensitivity=1\r\nsensor.unit=mV\r\n"
        "board.fsc=32768\r\nboard.channel=0\r\nboard.icp=0\r\nboard.turnOffHipass=0\r\nfilters.useDcCanceler=0\r\n"
        "filters.useFir=0\r\nfilters.hp=0\r\nfilters.lp=0\r\nfilters.useEnvelope=0\r\nproc.settlingLen=65536\r\n"
        "proc.measLen=32768\r\nproc.measCnt=5\r\nproc.useSettlingHann=0\r\nproc.viewPeriods=4\r\n[output]\r\nvalue=0\r\n"
        "unit=mV\r\ntolerance=10\r\nmaxDvt=0.1\r\n[km7]\r\nview=0\r\nexportCsv=0\r\ncsvPath=\r\n";
    EXPECT_EQ(ReadBytes(dir / "calib.cfg"), expected);

    // Reals as C's "%g" would write them, checked by python from the file alone.
    KpMeasSettings settings;
    // "%g" keeps six significant digits and changes to an exponent for large and small values:
    // 1.23456789 becomes 1.23457, 1234567 becomes 1.23457e+06 and 1e-7 becomes 1e-07.
    settings.meas.sensor.sensitivity = 1.23456789;
    settings.output.value = 1234567.0;
    settings.output.maxDvt = 1e-7;
    ASSERT_TRUE(KpSaveCalibFile(KpConnection{"FT232R", 9600}, settings, path));
    // The byte comparison above has already run at this point; the skip drops the python check and
    // the reload after it.
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "python3 cannot be run";
    }
    // Thirty lines that each end in CR LF split into 31 pieces, the last one empty. Taking out the
    // CR LF pairs must leave no single line feed behind. Keys are cut at the first '=' only.
    const std::string script = "import sys\n"
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "lines = data.split(b'\\r\\n')\n"
                               "assert lines[-1] == b'' and len(lines) == 31, len(lines)\n"
                               "assert b'\\n' not in data.replace(b'\\r\\n', b'')\n"
                               "kv = dict(l.decode().split('=', 1) for l in lines if b'=' in l)\n"
                               "assert kv['sensor.sensitivity'] == '%g' % 1.23456789, kv['sensor.sensitivity']\n"
                               "assert kv['value'] == '%g' % 1234567.0, kv['value']\n"
                               "assert kv['maxDvt'] == '%g' % 1e-7, kv['maxDvt']\n"
                               "assert kv['descriptor'] == 'FT232R' and kv['baud'] == '9600'\n"
                               "print('ok')\n";
    WriteBytes(dir / "check.py", script);
    // The error output joins the normal output, so a failed python assertion turns up in the
    // message of the comparison below. The quotes keep a path with blanks in one piece.
    const std::string command = km7test::Python3() + " '" + (dir / "check.py").string() + "' '" + (dir / "calib.cfg").string() + "' 2>&1";
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
    }
    EXPECT_EQ(out, "ok\n");
    KpConnection connection;
    KpMeasSettings loaded;
    KpLoadCalibFile(connection, loaded, path);
    // The file holds six digits, so the saved 1.23456789 comes back as 1.23457: saving and loading
    // is not exact for such values.
    EXPECT_EQ(loaded.meas.sensor.sensitivity, 1.23457);
}

TEST(KpSettingsTest, LoadingKeepsWhatTheFileDoesNotSay)
{
    km7test::TempDir dir;
    const std::wstring path = km7test::WidePath(dir / "calib.cfg");
    struct Case {
        const char* name;
        std::string file;
    };
    // Each file changes one thing from a known record; the check follows per case.
    WriteBytes(dir / "calib.cfg", "baud=1\r\n[connection]\r\nbaud=9600\r\nBaud=5\r\nbaud =7\r\n#baud=1\r\n");
    // Of the lines above only "baud=9600" counts. The first stands before any header, "Baud"
    // differs in case, "baud " has a blank before the separator, and the last begins with '#'. The
    // old descriptor gives way to the standard one, as the file names none.
    KpConnection connection{"old", 1};
    KpMeasSettings settings;
    // 777 differs from the default 32768, so a load that reset unnamed fields would be noticed.
    settings.meas.proc.measLen = 777;
    KpLoadCalibFile(connection, settings, path);
    EXPECT_EQ(connection.descriptor, "USB Serial Converter");
    EXPECT_EQ(connection.baud, 9600U);
    EXPECT_EQ(settings.meas.proc.measLen, 777U);

    // Several rules in one file: channel 300 is narrowed to 44, the blanks around the sensor file
    // name go, and an empty proc.measLen keeps the 777 from before.
    WriteBytes(dir / "calib.cfg", "[device]\r\nboard.channel=300\r\nboard.icp=true\r\nsensor.file=  cal.txt  \r\n"
                                  "proc.measLen=\r\nfilters.hp=2.5\r\n[km7]\r\ncsvPath=C:\\a=b\r\n[device]\r\nboard.fsc=48000\r\n");
    // Set beforehand because "true" in the file reads as 0; starting from the default false, the
    // change would not show.
    settings.meas.board.icp = true;
    KpLoadCalibFile(connection, settings, path);
    EXPECT_EQ(connection.baud, 115200U) << "the standard link before every load";
    EXPECT_EQ(settings.meas.board.channel, 44);
    EXPECT_FALSE(settings.meas.board.icp);
    EXPECT_EQ(settings.meas.sensor.file, L"cal.txt");
    EXPECT_EQ(settings.meas.proc.measLen, 777U);
    EXPECT_EQ(settings.meas.filters.hp, 2.5);
    EXPECT_EQ(settings.meas.board.fsc, 48000) << "a repeated header collects both parts";
    EXPECT_EQ(settings.km7.csvPath, L"C:\\a") << "a value ends at the next separator";

    // A missing file changes nothing but the link.
    KpMeasSettings before = settings;
    KpLoadCalibFile(connection, settings, km7test::WidePath(dir / "missing.cfg"));
    EXPECT_EQ(settings.meas.board.fsc, before.meas.board.fsc);
    EXPECT_EQ(settings.meas.sensor.file, before.meas.sensor.file);
}

TEST(KpSettingsTest, ASettingsTextChangesWhatItNamesUnderANewStamp)
{
    // Starting from stamp 0 and a known report path makes both the new stamp and an untouched path
    // visible.
    KpMeasSettings settings(0);
    settings.km7.csvPath = L"/data/report.csv";
    ASSERT_TRUE(KpParseSettingsText("meas.sensor.unit=g,output.unit=mm/s", settings));
    const std::uint32_t first = settings.stamp;
    EXPECT_NE(first, 0U);
    EXPECT_EQ(settings.meas.sensor.unit, L"g");
    EXPECT_EQ(settings.output.unit, L"mm/s");
    EXPECT_EQ(settings.meas.board.fsc, 32768);
    // An empty text names nothing and is still accepted, and it still gives the record a new
    // stamp.
    ASSERT_TRUE(KpParseSettingsText("", settings));
    EXPECT_NE(settings.stamp, first) << "two texts within one millisecond are still two settings";
    // The empty item between the two commas is passed over. The keys carry the full path from the
    // record, such as "meas.board.fsc", where the file has "board.fsc" under its header.
    ASSERT_TRUE(KpParseSettingsText("meas.board.fsc=48000,,meas.proc.measCnt=10,output.value=100", settings));
    EXPECT_EQ(settings.meas.board.fsc, 48000);
    EXPECT_EQ(settings.meas.proc.measCnt, 10U);
    EXPECT_EQ(settings.output.value, 100.0);

    // The report file is the app's: a station cannot choose it.
    ASSERT_TRUE(KpParseSettingsText("km7.csvPath=/etc/passwd,km7.exportCsv=1,km7.view=1", settings));
    // The parse succeeds although two of the three keys have no effect; km7.view from the same
    // text is taken, so the others are ignored one by one.
    EXPECT_EQ(settings.km7.csvPath, L"/data/report.csv");
    EXPECT_FALSE(settings.km7.exportCsv);
    EXPECT_EQ(settings.km7.view, 1);
}

TEST(KpSettingsTest, ValuesBeyondTheLimitsRefuseTheWholeText)
{
    // Each text breaks one limit. The lengths may go up to 16777216, the count to 10000 and
    // board.fsc from 1 to 196608, so several texts are just one step beyond.
    const char* texts[] = {
        "meas.proc.measLen=4294967295",  "meas.proc.measLen=16777217", "meas.proc.settlingLen=16777217",
        "meas.proc.measCnt=10001",       "meas.board.fsc=0",           "meas.board.fsc=196609",
        "meas.board.fsc=-5",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The valid output.value stands first in the text. That it is still 0 afterwards, with
        // stamp 7 unchanged, shows that nothing is taken over before the whole text has passed.
        KpMeasSettings settings(7);
        std::wstring error;
        EXPECT_FALSE(KpParseSettingsText(std::string("output.value=5,") + text, settings, &error));
        EXPECT_EQ(settings.stamp, 7U);
        EXPECT_EQ(settings.output.value, 0.0);
        // The message must begin with the refused key. Both sides are cut at the '=' of the
        // message, so the first text compares "meas.proc.measLen" with itself and leaves the
        // wording behind it open.
        EXPECT_EQ(error.substr(0, error.find(L'=')), std::wstring(text, text + std::strlen(text)).substr(0, error.find(L'=')));
    }
    // The largest accepted values, all three in one text.
    KpMeasSettings settings;
    EXPECT_TRUE(KpParseSettingsText("meas.proc.measLen=16777216,meas.proc.measCnt=10000,meas.board.fsc=196608", settings));
}

TEST(KpSettingsTest, PacketTextsAndAnswers)
{
    // The data runs from the first ':' to the first ';'. A later colon belongs to the data, what
    // follows the ';' is dropped, and a request without a colon has empty data.
    EXPECT_EQ(KpRequestData("s;"), "");
    EXPECT_EQ(KpRequestData("s:a=1;"), "a=1");
    EXPECT_EQ(KpRequestData("g"), "");
    EXPECT_EQ(KpRequestData("s:a=1:b;c"), "a=1:b");
    // The colon appears only when there is data to follow it.
    EXPECT_EQ(KpMakeAnswer('1', ""), "1;");
    EXPECT_EQ(KpMakeAnswer('1', "x"), "1:x;");
    EXPECT_EQ(KpMakeAnswer('?', ""), "?;");
    KpReadings readings;
    // Each list is sent as its count and then its values, all followed by a blank, RMS before
    // frequency. Empty lists still send their 0, and the view list is not sent.
    EXPECT_EQ(KpReadingsText(readings), "0 0 ");
    readings.lists[KP_LIST_RMS] = {0.5, 0.25};
    readings.lists[KP_LIST_FREQUENCY] = {1000};
    readings.lists[KP_LIST_VIEW] = {1, 2, 3};
    EXPECT_EQ(KpReadingsText(readings), "2 0.5 0.25 1 1000 ");
    readings.lists[KP_LIST_RMS] = {1234567.0};
    readings.lists[KP_LIST_FREQUENCY] = {};
    EXPECT_EQ(KpReadingsText(readings), "1 1.23457e+06 0 ");
}

TEST(KpSettingsTest, CopyIfChangedGoesByTheStampOnly)
{
    // The values differ but the stamps are equal, so nothing is copied. Code that changes a record
    // must therefore also give it a new stamp, or its readers keep the old values. With a new
    // stamp the whole record goes over, stamp included.
    KpMeasSettings from(3);
    from.output.value = 5.0;
    KpMeasSettings to(3);
    EXPECT_FALSE(KpMeasSettings::CopyIfChanged(from, to));
    EXPECT_EQ(to.output.value, 0.0);
    from.stamp = 4;
    EXPECT_TRUE(KpMeasSettings::CopyIfChanged(from, to));
    EXPECT_EQ(to.output.value, 5.0);
    EXPECT_EQ(to.stamp, 4U);
}

}  // namespace

namespace {

// Readers find new readings by a changed tick: two sets within one millisecond must differ.
TEST(KpSettingsTest, ReadingsTicksAlwaysMoveOn)
{
    std::uint32_t last = KpReadingsTick();
    for (int i = 0; i < 10000; ++i) {
        const std::uint32_t next = KpReadingsTick();
        // The signed difference stays right when the counter wraps: from 4294967295 to 2 it is 3,
        // where a plain comparison would say the tick went back.
        ASSERT_GT(static_cast<std::int32_t>(next - last), 0) << i;
        last = next;
    }
}

}  // namespace
