/*
 * Checks the balancing report at three depths: the escaping of a text, the placeholder machine run
 * over small templates in memory, and whole files written from templates on disk. A shared helper
 * fills a project with fixed settings and readings, so expected texts can be worked out from its
 * numbers. The in-memory tests that fill keys call Begin with the project first, then FillKey
 * directly or through Process. The file tests call Write instead, with the templates placed in a
 * work root's template folder.
 */
#include "../apps/AnalyserWorkRoot.hpp"
#include "TestPaths.hpp"
#include "balancing/BalReport.hpp"
#include "platform/WideText.hpp"
#include "platform/gui/Bitmap.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "text/TextCatalogue.hpp"
#include "units/ValueTexts.hpp"
#include "units/UnitLabelTexts.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

// The balancing report: the placeholder machine over the template's bytes, the key texts and the
// written file with its vector pictures.

namespace {

using namespace k6120;
namespace fs = std::filesystem;

// One stamp serves all readings, so runs differ only in their values, never in when they were
// measured.
constexpr std::uint64_t TIME = 0x01DC000000000000ull;

// Expected texts go through the report's own escaping, so these comparisons check which text lands
// where. The escaping itself is pinned by literal numbers in the first test.
std::string Esc(const std::wstring& text) { return BalReport::Escape(text); }

// Binary mode keeps "\r\n" as it is in the file, which the comparisons below rely on. A file that
// cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A project of one or two planes: initial run, the trial runs and one correction run measured.
void FillProject(ProjectBalancer& p, std::uint32_t mode, const std::wstring& name)
{
    // The plane count follows from the mode: the tests use 4 for one plane and 3 for two. Blade
    // counts differ per plane so that a swapped plane shows in the text.
    BalancerSettings s;
    s.balancingMode = mode;
    s.bladesPlane1 = 4;
    s.bladesPlane2 = 6;
    s.balancingSpeed = 25.0;
    s.qualityGrade = 6.3;
    s.rotorMass = 20.0;
    s.correctionRadius1 = 100.0;
    p.SetLocation(L"", name);
    p.SetSettings(s);
    const int planes = p.GetPlaneCount();
    // One initial run, one trial run per plane and one correction run: runs 0 to 2 with one plane,
    // 0 to 3 with two.
    for (int run = 0; run <= planes + 1; ++run) {
        p.AddRun();
    }
    for (int plane = 0; plane < planes; ++plane) {
        p.SetRunValue(0, plane, TIME, true, 8.0, 60.0 + 30 * plane, 1500.0);
        p.SetTrialWeight(plane, 10.0, 30.0);
    }
    // Trial runs get 5 + plane + run, the last run 1.5. With two planes, run 1 reads 6 and 7, run
    // 2 reads 7 and 8, and run 3 reads 1.5 on both, at 130 degrees.
    for (int run = 1; run <= planes + 1; ++run) {
        for (int plane = 0; plane < planes; ++plane) {
            p.SetRunValue(run, plane, TIME, true, run <= planes ? 5.0 + plane + run : 1.5, 100.0 + 10 * run, 1500.0);
        }
    }
    // Comes last, once the readings and trial weights it works from are in place.
    p.RefreshRuns(true);
}

// Joins the two halves of the report without a file: Process finds the keys, FillKey supplies
// their texts. The caller must have called Begin, or the keys have no project to read.
std::string Fill(BalReport& report, const std::string& templ)
{
    return report.Process(templ, [&](const std::string& key, std::wstring& text) { return report.FillKey(key, text); });
}

TEST(BalReportTest, EscapesEveryUtf16UnitAsASignedNumber)
{
    EXPECT_EQ(Esc(L"Fan"), "\\u70?\\u97?\\u110?");
    EXPECT_EQ(Esc(L"\u00B0\u1D2C\u1D3F"), "\\u176?\\u7468?\\u7487?");
    EXPECT_EQ(Esc(L" \u21D2 "), "\\u32?\\u8658?\\u32?");
    // Units from 0x8000 up wrap to negative, as RTF takes a signed 16-bit number: 32768 - 65536 =
    // -32768.
    EXPECT_EQ(Esc(std::wstring(1, static_cast<wchar_t>(0x8000))), "\\u-32768?");
    // The pair is D83D DE00: 55357 - 65536 = -10179 and 56832 - 65536 = -8704. The result is the
    // same whether wchar_t holds the character in one unit or two.
    EXPECT_EQ(Esc(L"\U0001F600"), "\\u-10179?\\u-8704?") << "a pair of surrogates";
    EXPECT_EQ(Esc(L""), "");
}

TEST(BalReportTest, PlaceholderMachineCopiesWhatItCannotReplace)
{
    ProjectBalancer project;
    FillProject(project, 4, L"Fan");
    BalReport report;
    report.Begin(project);
    // The "RUN 3 0" case below counts on run 2 being the last valid one.
    ASSERT_EQ(project.GetLastCompleteRun(), 2);
    // A key this long is given up and copied back whole, closing "&&" included. A short key cut
    // off by the template's end is dropped instead, as the "abc" case shows.
    const std::string longOpen = "$&" + std::string(300, 'x');
    struct Case {
        const char* name;
        std::string templ;
        std::string expected;
    } cases[] = {
        {"no placeholders", "{\\rtf1 plain\r\ntext}\r\n", "{\\rtf1 plain\r\ntext}\r\n"},
        {"the project name", "<$&NAME_VAL&&>", "<" + Esc(L"Fan") + ">"},
        {"a key of no row disappears", "a$&NOSUCHKEY&&b", "ab"},
        {"RUN without numbers is copied", "a$&RUN&&b", "a$&RUN&&b"},
        {"a run after the last valid run", "$&RUN 3 0&&", Esc(texts::BalancerProtocol.NotUsed)},
        {"a $ without &", "a$b$", "a$b"},
        {"a $ before a placeholder", "$$&NAME&&", "$" + Esc(texts::BalancerProtocol.Name)},
        {"an unclosed placeholder of 300 bytes", longOpen + "&&", longOpen + "&&"},
        {"the template ends inside a placeholder", "abc$&NAME_V", "abc"},
        {"a point letter", "$&POINT 2&&", Esc(texts::Balancer.Point + L" B")},
        {"correction weight n + 1", "$&TRIM_MASS 0&&", Esc(texts::Balancer.CorrectionWeightx + L" 1")},
        {"a plane number", "$&PLANE 2&&", Esc(texts::Balancer.Plane + L" 2")},
        {"DF2 numbers plus one", "$&DF2 0 1&&", ""},
        {"VECTOR 0 writes nothing", "$&VECTOR 0&&", ""},
        {"VECTOR above the planes writes nothing", "$&VECTOR 5&&", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "DF2 numbers plus one") {
            // Only the start of this text is compared, so the empty expected string in the table
            // is not used. Both numbers count from zero: "0 1" becomes the label followed by "12".
            // Searching backwards from position 0 makes rfind a starts-with test.
            const std::string out = Fill(report, c.templ);
            EXPECT_EQ(out.rfind(Esc(texts::Balancer.DF + L"12"), 0), 0u) << out;
            continue;
        }
        EXPECT_EQ(Fill(report, c.templ), c.expected);
    }
}

TEST(BalReportTest, QualityHeadingIsInitialOnceAReport)
{
    ProjectBalancer project;
    FillProject(project, 4, L"Fan");
    BalReport report;
    report.Begin(project);
    const std::string first = Esc(texts::Balancer.InitUnbalanceAndQuality);
    const std::string later = Esc(texts::Balancer.ResUnbalanceAndQuality);
    // The report remembers between keys that the heading has been used, so the same key gives a
    // different text the second time.
    EXPECT_EQ(Fill(report, "$&QUALITY&&|$&QUALITY&&|$&QUALITY&&"), first + "|" + later + "|" + later);
    // Begin clears that memory, so one report object can serve several reports.
    report.Begin(project);
    EXPECT_EQ(Fill(report, "$&QUALITY&&"), first);
}

TEST(BalReportTest, ComponentsOfTwoPlanesNameTheirPlanes)
{
    ProjectBalancer project;
    FillProject(project, 3, L"Fan");
    BalReport report;
    report.Begin(project);
    std::wstring text;
    ASSERT_TRUE(report.FillKey("BLADES_VAL", text));
    EXPECT_EQ(text, L"4 (" + texts::Balancer.Plane + L"1), 6 (" + texts::Balancer.Plane + L"2)");
    ASSERT_TRUE(report.FillKey("RUN 0 1", text));
    // A loose check: the initial run's amplitude of 8 must appear somewhere in the text, whatever
    // its unit and decimals.
    EXPECT_NE(text.find(L"8"), std::wstring::npos) << platform::WideToUtf8(text);
    // False tells Process to copy the placeholder unchanged, which differs from a key that is
    // filled with an empty text.
    EXPECT_FALSE(report.FillKey("MASS 1", text)) << "one number of two: copied";

    // The vector picture of plane 2: a drawn plot on white, saved for a look.
    const std::string png = report.VectorPicturePng(1);
    ASSERT_FALSE(png.empty());
    // Planes count from zero here, so 2 is one past the last plane and gives no picture. The
    // VECTOR key counts from one.
    EXPECT_TRUE(report.VectorPicturePng(2).empty());
    const gui::Bitmap picture =
        gui::Bitmap::DecodePng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
    ASSERT_EQ(picture.Width(), BalReport::PICTURE_SIZE);
    ASSERT_EQ(picture.Height(), BalReport::PICTURE_SIZE);
    // Every second pixel in both directions is sampled, about a quarter of the picture. The
    // threshold only tells a drawn plot from a blank one and does not pin its look.
    int drawn = 0;
    for (int y = 0; y < picture.Height(); y += 2) {
        for (int x = 0; x < picture.Width(); x += 2) {
            drawn += picture.Pixel(x, y) != gui::Rgb(255, 255, 255) ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 200);
    EXPECT_TRUE(picture.SavePng(std::string(KM7_BINARY_DIR) + "/balreport_vectors_plane2.png"));
}

TEST(BalReportTest, APlanesPictureIsDrawnOncePerReportAndAnewForTheNextReport)
{
    ProjectBalancer project;
    FillProject(project, 4, L"Fan");
    BalReport report;
    report.Begin(project);
    const std::string once = Fill(report, "$&VECTOR 1&&");
    const std::string twice = Fill(report, "$&VECTOR 1&&|$&VECTOR 1&&");
    ASSERT_NE(once.find("\\pngblip"), std::string::npos);
    // Equal bytes on repeated use show that the picture stays the same within a report.
    EXPECT_EQ(twice, once + "|" + once);
    // Index 0 is the plane that "VECTOR 1" names.
    const std::string png = report.VectorPicturePng(0);
    std::string hex;
    for (const char c : png) {
        static const char HEX[] = "0123456789abcdef";
        // RTF holds the picture as hex digits, and the search below needs the same lower case. The
        // cast matters because a negative char would give a negative index.
        hex += HEX[static_cast<unsigned char>(c) >> 4];
        hex += HEX[static_cast<unsigned char>(c) & 15];
    }
    EXPECT_NE(once.find(hex), std::string::npos) << "the picture written is the plane's PNG";

    // The next report of a changed project draws its own picture.
    project.SetRunValue(0, 0, TIME, true, 3.0, 250.0, 1500.0);
    project.RefreshRuns(true);
    // The new Begin is what lets go of the picture kept from the previous report.
    report.Begin(project);
    const std::string changed = Fill(report, "$&VECTOR 1&&");
    ASSERT_NE(changed.find("\\pngblip"), std::string::npos);
    EXPECT_NE(changed, once);
}

TEST(BalReportTest, AProjectWithoutValidRunsSaysNotUsed)
{
    ProjectBalancer project;
    BalancerSettings s;
    s.balancingMode = 4;
    project.SetLocation(L"", L"Empty");
    project.SetSettings(s);
    BalReport report;
    report.Begin(project);
    // With no run measured, run and effect rows say "not used", while the mass values are left
    // empty.
    EXPECT_EQ(Fill(report, "$&RUN 0 0&&|$&EFFECT 0 0&&|$&MASS 0 0&&|$&TRIAL_MASS_VAL 0&&"),
              Esc(texts::BalancerProtocol.NotUsed) + "|" + Esc(texts::BalancerProtocol.NotUsed) + "||");
}

// Write looks for its templates in the folder given by GetPaths, so these tests need a work root
// of their own.
class BalReportFileTest : public km7apptest::AnalyserWorkRootTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenWorkRoot()); }
    void TearDown() override { CloseWorkRoot(); }
};

TEST_F(BalReportFileTest, ReportOfTheShippedTemplatesChecksOutInPython)
{
    const fs::path shipped = fs::path(KM7_SOURCE_DIR) / "resources" / "KM7template";
    const fs::path templates = platform::WideToUtf8(GetPaths().templateFolder);
    fs::create_directories(templates);
    km7test::TempDir out;
    // A one-plane project is written from bal1_templ.rtf, a two-plane project from bal2_templ.rtf.
    for (const auto& [mode, file] : {std::pair{4u, "bal1_templ.rtf"}, std::pair{3u, "bal2_templ.rtf"}}) {
        SCOPED_TRACE(file);
        fs::copy_file(shipped / file, templates / file, fs::copy_options::overwrite_existing);
        ProjectBalancer project;
        FillProject(project, mode, L"Fan");
        BalReport report;
        ASSERT_TRUE(report.Write(out.Wide(), project));
        const fs::path rtf = out.Path() / "Fan.rtf";
        ASSERT_TRUE(fs::is_regular_file(rtf));
        // The report is built under the ".part" name, which must be gone once Write has succeeded.
        EXPECT_FALSE(fs::exists(out.Path() / "Fan.rtf.part"));
        const std::string bytes = ReadBytes(rtf);
        // RTF measures in twips, 1440 to the inch, so the picture is shown 5760 / 1440 = 4 inches
        // wide and high.
        EXPECT_NE(bytes.find("\\pngblip\\picwgoal5760\\pichgoal5760\r\n"), std::string::npos);
        EXPECT_NE(bytes.find(Esc(L"Fan")), std::string::npos);
        // Without Python the byte checks above still count; only the script's check is left out.
        if (km7test::Python3().empty()) {
            continue;
        }
        const std::string command = km7test::Python3() + " '" + KM7_SOURCE_DIR +
                                    "/tests/balancing/check_balreport.py' '" + (templates / file).string() + "' '" +
                                    rtf.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        fs::remove(rtf);
    }
}

TEST_F(BalReportFileTest, NoTemplateWritesNothingAndAFolderInTheWayFails)
{
    km7test::TempDir out;
    ProjectBalancer project;
    FillProject(project, 4, L"Fan");
    BalReport report;
    // The template folder holds no template yet, so Write must refuse and leave the output folder
    // without a report.
    EXPECT_FALSE(report.Write(out.Wide(), project));
    EXPECT_FALSE(fs::exists(out.Path() / "Fan.rtf"));

    const fs::path templates = platform::WideToUtf8(GetPaths().templateFolder);
    fs::create_directories(templates);
    { std::ofstream(templates / "bal1_templ.rtf", std::ios::binary) << "{\\rtf1 $&NAME_VAL&&}\r\n"; }
    // A folder where the report should go: refused, and nothing half-written stays behind.
    fs::create_directories(out.Path() / "Fan.rtf");
    EXPECT_FALSE(report.Write(out.Wide(), project));
    EXPECT_TRUE(fs::is_directory(out.Path() / "Fan.rtf"));
    EXPECT_FALSE(fs::exists(out.Path() / "Fan.rtf.part"));
    fs::remove(out.Path() / "Fan.rtf");
    // The same call succeeds once the folder is gone, which ties the refusal above to that folder
    // alone.
    ASSERT_TRUE(report.Write(out.Wide(), project));
    // The whole file is compared: everything outside the placeholder must come through byte for
    // byte.
    EXPECT_EQ(ReadBytes(out.Path() / "Fan.rtf"), "{\\rtf1 " + Esc(L"Fan") + "}\r\n");
}

// What the user is told when the report cannot be made: the template that cannot be opened or
// read names itself, a unit that cannot be converted names both units; the report is not written.
TEST_F(BalReportFileTest, AnUnreadableTemplateOrAFailedConversionIsShownAndWritesNothing)
{
    std::vector<std::pair<std::wstring, std::wstring>> shown;
    // The hook writes into `shown` by reference, so it is declared after it and goes away first.
    const utils::HookRegistration box = utils::SetShowMessageBoxHook(
        [&shown](const std::wstring& heading, const std::wstring& message) { shown.emplace_back(heading, message); });
    const fs::path templates = platform::WideToUtf8(GetPaths().templateFolder);
    const fs::path templ = templates / "bal1_templ.rtf";
    // The message quotes the path as wide text, so the expected heading joins it from the same
    // folder string instead of converting the fs::path back.
    const std::wstring templWide = JoinFolder(GetPaths().templateFolder, L"bal1_templ.rtf");
    struct Case {
        const char* name;
        std::function<bool()> make;  // false: the case cannot be made here
        Unit speedUnit;
        std::wstring heading;
    };
    const Case cases[] = {
        {"the template is a folder", [&] { return fs::create_directories(templ); }, UNIT_RPM,
         texts::Messages.ErrReadFile + L" (" + templWide + L")"},
        // A socket file exists but cannot be opened, also by root.
        {"the template cannot be opened",
         [&] {
             // Binding a Unix socket leaves its file behind after the process has ended, which is
             // all this case needs.
             const std::string python = km7test::Python3();
             if (python.empty()) {
                 return false;
             }
             // Bound by its relative name: a socket's path is limited to 107 bytes.
             const std::string bind = "cd '" + templates.string() + "' && " + python +
                                      " -c \"import socket; socket.socket(socket.AF_UNIX).bind('bal1_templ.rtf')\"";
             EXPECT_EQ(std::system(bind.c_str()), 0) << bind;
             return true;
         },
         UNIT_RPM, texts::Messages.ErrOpenFile + L" (" + templWide + L")"},
        {"the speed unit is a mass",
         [&] {
             // SPEED_VAL is the key that fails. It stands between two keys that can be filled, so
             // Write must fail although part of the text was already made.
             std::ofstream(templ, std::ios::binary) << "{\\rtf1 $&NAME_VAL&& $&SPEED_VAL&& $&PLANES_VAL&&}\r\n";
             return true;
         },
         UNIT_GRAM,
         texts::Messages.ErrConvertingUnits + L": " + UnitToText(&UNIT_HZ) + L", " + UnitToText(&UNIT_GRAM)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is a folder, a socket and a plain file in turn, so each case must start
        // from an empty template folder.
        fs::remove_all(templates);
        fs::create_directories(templates);
        if (!c.make()) {
            continue;
        }
        km7test::TempDir out;
        ProjectBalancer project;
        FillProject(project, 4, L"Fan");
        // The settings are read back and only the speed unit is changed, which keeps the rest of
        // the filled project.
        BalancerSettings s = project.GetSettings();
        s.speedUnit = c.speedUnit;
        project.SetSettings(s);
        // Messages from the setup do not count: the one expected below must come from Write.
        shown.clear();
        BalReport report;
        EXPECT_FALSE(report.Write(out.Wide(), project));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, c.heading);
        EXPECT_TRUE(fs::is_empty(out.Path())) << "neither the report nor a part of it";
    }
    fs::remove_all(templates);
}

}  // namespace

namespace {

TEST(BalReportTest, ProgressRisesByTwoEveryFiftiethOfTheTemplate)
{
    // The figures fit a step of length / 50 in whole bytes, at least 1. 1000 bytes give a step of
    // 20 and 50 calls; 1024 also give 20, hence a 51st call held at 100; 10 bytes step by 1 and
    // end at 20.
    struct Case {
        std::size_t length;
        std::size_t calls;
        int last;
    } cases[] = {{1000, 50, 100}, {1024, 51, 100}, {10, 10, 20}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        BalReport report;
        std::vector<int> seen;
        const std::string templ(c.length, 'x');
        // The template has no placeholder, so no project and no Begin are needed, and the output
        // must equal the input.
        const std::string out = report.Process(
            templ, [](const std::string&, std::wstring&) { return false; }, [&](int percent) { seen.push_back(percent); });
        EXPECT_EQ(out, templ);
        ASSERT_EQ(seen.size(), c.calls);
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i], std::min(seen[i - 1] + 2, 100));
        }
        if (!seen.empty()) {
            EXPECT_EQ(seen.front(), 2);
            EXPECT_EQ(seen.back(), c.last);
        }
    }
}

// The dynamic factors print in the settings' amplitude unit and detection, not in the stored
// mm/s RMS per kg.
TEST(BalReportTest, DynamicFactorsPrintInTheAmplitudeUnit)
{
    // For a sine, peak is the square root of 2 times RMS, and peak to peak is twice that.
    struct Case {
        std::uint32_t detection;
        double factor;
    } cases[] = {{3, 1.0}, {1, std::sqrt(2.0)}, {2, 2.0 * std::sqrt(2.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detection);
        ProjectBalancer project;
        FillProject(project, 4, L"Fan");
        BalancerSettings s = project.GetSettings();
        s.optionE = c.detection;
        project.SetSettings(s);
        // The project is worked through again after the change of detection, before the influence
        // is read.
        project.RefreshRuns(true);
        double stored = 0.0, phase = 0.0;
        ASSERT_TRUE(project.GetInfluence(0, 0, stored, phase));
        BalReport report;
        report.Begin(project);
        std::wstring text;
        ASSERT_TRUE(report.FillKey("DF1_VAL", text));
        const std::wstring expected = FormatValue(stored * c.factor);
        // The comma is compared too, so a longer number that merely starts with the expected
        // digits does not pass.
        EXPECT_EQ(text.substr(0, expected.size() + 1), expected + L",") << platform::WideToUtf8(text);
    }
}

// The report's date is when the project was last written, not when the report is made.
TEST(BalReportTest, DateIsTheProjectsLastWrite)
{
    km7test::TempDir dir;
    const fs::path file = dir.Path() / "Fan";
    std::ofstream(file) << "x";
    // 2021-03-04 12:00 UTC.
    const std::chrono::sys_seconds noon{std::chrono::sys_days{std::chrono::year{2021} / 3 / 4} + std::chrono::hours{12}};
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is set.
    const auto when = std::chrono::file_clock::from_sys(noon);
    fs::last_write_time(file, when);
    ProjectBalancer project;
    FillProject(project, 4, L"Fan");
    // Set after FillProject, which gives the project an empty folder. Folder and name together
    // must lead to the file created above.
    project.SetLocation(dir.Wide(), L"Fan");
    BalReport report;
    report.Begin(project);
    std::wstring text;
    ASSERT_TRUE(report.FillKey("DATE_VAL", text));
    // Only "21" and "04" are looked for, so the order of the date's parts does not matter. Noon
    // UTC is still the 4th in local time from UTC-12 to UTC+11.
    EXPECT_NE(text.find(L"21"), std::wstring::npos) << platform::WideToUtf8(text);
    EXPECT_NE(text.find(L"04"), std::wstring::npos) << platform::WideToUtf8(text);

    // Without the file: now.
    project.SetLocation(dir.Wide(), L"Gone");
    std::wstring now;
    // No new Begin is called, so the date has to be looked up when the key is filled.
    ASSERT_TRUE(report.FillKey("DATE_VAL", now));
    EXPECT_NE(now, text);
}

}  // namespace
