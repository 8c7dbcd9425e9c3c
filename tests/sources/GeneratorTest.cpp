/*
 * Checks signal generators described by JSON documents. A document is parsed, CreateGenerator
 * turns it into a tree of generators, Init gives the sample rate and Next then yields one value
 * per call; the helpers chain these steps so that a test can compare whole runs. Random seeds,
 * noise filters and record data come in through hooks, whose registrations the tests hold in local
 * variables while they need them. The file tests work in a temporary directory, since templates
 * and filter coefficients are found through process-wide paths that are set before a test and
 * reset after it.
 */
#include "sources/Generator.hpp"

#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

Json::Value ParseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // ASSERT needs a function returning void, so a syntax error is only noted here: the test fails
    // but goes on with whatever value the reader left.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

Json::Value ReadJsonFixture(const std::string& name)
{
    std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/" + name);
    std::stringstream text;
    // A file that cannot be opened leaves the text empty, and ParseJson then reports the failure.
    text << file.rdbuf();
    return ParseJson(text.str());
}

// Takes the next values from where the generator stands. A second call on the same generator
// continues the signal, which the tests for file changes and table repetition rely on.
std::vector<double> Samples(Generator& generator, std::size_t count)
{
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(generator.Next());
    }
    return values;
}

// Builds a new generator for each call, so two runs of one document both start at the first
// sample. The generator is initialised without a second argument before any sample is taken.
std::vector<double> RunGenerator(const Json::Value& object, double rate, std::size_t count)
{
    GeneratorPtr generator = CreateGenerator(object);
    generator->Init(rate, nullptr);
    return Samples(*generator, count);
}

// Equal within 1e-9 relative (absolute below 1); names the first index that differs.
testing::AssertionResult SamplesMatch(const std::vector<double>& expected, const std::vector<double>& actual)
{
    if (expected.size() != actual.size()) {
        return testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Expected 2000 allows a difference of 2e-6; expected 0.5 allows 1e-9, as the factor does
        // not fall below 1.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(expected[i]));
        // Written as a negated "not more than" so that NaN, for which every such comparison is
        // false, counts as a difference.
        if (!(std::fabs(expected[i] - actual[i]) <= tolerance)) {
            return testing::AssertionFailure() << "first difference at sample " << i << ": expected "
                                               << expected[i] << ", got " << actual[i];
        }
    }
    return testing::AssertionSuccess();
}

// Gives the generator's document as one line of text. JsonCpp keeps object members sorted by name,
// so equal generators give equal texts whatever order their source document had.
std::string WriteBack(const Generator& generator)
{
    Json::Value object(Json::objectValue);
    generator.WriteJson(object);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, object);
}

void GeneratorWriteText(const std::filesystem::path& path, const std::string& text)
{
    // Binary mode keeps the \r\n line ends of the sines files exactly as the test spells them.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Moves the file's time by whole seconds, so the once-a-second check sees a change.
void TouchLater(const std::filesystem::path& path, int seconds)
{
    // Counts from the file's own time and not from the clock, so a file rewritten within the same
    // second still ends up with a clearly different time.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
}

}  // namespace

TEST(GeneratorTest, FirstSamplesMatchTheIndependentReference)
{
    const Json::Value cases = ReadJsonFixture("generator_reference.json");
    ASSERT_TRUE(cases.isArray());
    // Keeps the test from passing on an empty or shortened fixture, where the loop would check
    // little or nothing.
    ASSERT_GT(cases.size(), 20u);
    for (const Json::Value& item : cases) {
        SCOPED_TRACE(item["name"].asString());
        // Declared outside the if so that the registration lasts until the samples of this case
        // are taken. A case without a seed runs with the default source.
        HookRegistration seed;
        if (item.isMember("seed")) {
            const std::uint32_t value = item["seed"].asUInt();
            seed = SetNormalSeedSource([value] { return value; });
        }
        std::vector<double> expected;
        for (const Json::Value& value : item["values"]) {
            expected.push_back(value.asDouble());
        }
        // The number of reference values decides how many samples are drawn.
        EXPECT_TRUE(SamplesMatch(expected, RunGenerator(item["generator"], item["rate"].asDouble(), expected.size())));
    }
}

TEST(GeneratorTest, WrittenDocumentsBuildTheSameGenerator)
{
    const Json::Value cases = ReadJsonFixture("generator_reference.json");
    // Both generators of a pair get the same seed; otherwise noise would differ between original
    // and copy although their documents agree.
    const auto seed = SetNormalSeedSource([] { return 7u; });
    for (const Json::Value& item : cases) {
        SCOPED_TRACE(item["name"].asString());
        const GeneratorPtr original = CreateGenerator(item["generator"]);
        const std::string written = WriteBack(*original);
        const GeneratorPtr copy = CreateGenerator(ParseJson(written));
        // Writing what was read back must change nothing, so one round trip already reaches the
        // final form of the text.
        EXPECT_EQ(WriteBack(*copy), written);
        original->Init(item["rate"].asDouble(), nullptr);
        copy->Init(item["rate"].asDouble(), nullptr);
        // The texts could agree while a member is lost in both, so the signals are compared too,
        // over 50 samples.
        EXPECT_TRUE(SamplesMatch(Samples(*original, 50), Samples(*copy, 50)));
    }
}

TEST(GeneratorTest, MembersFollowTheirJsonTypes)
{
    struct Case {
        const char* name;
        const char* document;
        const char* writtenBack;
    };
    // A member of the wrong type falls back to its default instead of raising an error, and an
    // unusable type gives "nul" with the other members dropped. In the cascade case only 2
    // survives: "x" is no number, 1.5 is not integral and 4294967296 is one more than 32 unsigned
    // bits hold. For the record, -1 becomes 0 while 4294967295 just fits, and the delay 3.0 is
    // accepted as the integer 3.
    const Case cases[] = {
        {"defaults of a sine", R"({"type": "sine"})",
         R"({"ampl":0.0,"coef":1.0,"freq":0.0,"integrations":0,"offset":0.0,"phase":0.0,"type":"sine"})"},
        {"type names are case-sensitive", R"({"type": "Sine", "ampl": 3})", R"({"type":"nul"})"},
        {"a type that is no text", R"({"type": 5})", R"({"type":"nul"})"},
        {"no object", R"([1, 2])", R"({"type":"nul"})"},
        {"a text is no number", R"({"type": "dc", "value": "3"})", R"({"type":"dc","value":0.0})"},
        {"infinity by name", R"({"type": "dc", "value": "-Infinity"})", R"({"type":"dc","value":"-Infinity"})"},
        {"integrations must be integral", R"({"type": "sine", "integrations": 1.5})",
         R"({"ampl":0.0,"coef":1.0,"freq":0.0,"integrations":0,"offset":0.0,"phase":0.0,"type":"sine"})"},
        {"an integral real is an integer", R"({"type": "sine", "integrations": 2.0})",
         R"({"ampl":0.0,"coef":1.0,"freq":0.0,"integrations":2,"offset":0.0,"phase":0.0,"type":"sine"})"},
        {"an empty list is written as null", R"({"type": "sum"})", R"({"generators":null,"type":"sum"})"},
        {"an empty array is written as null", R"({"type": "mul", "generators": []})",
         R"({"generators":null,"type":"mul"})"},
        {"bad lengths are 0", R"({"type": "cascade", "lengths": [2, "x", 1.5, 4294967296]})",
         R"({"generators":null,"lengths":[2,0,0,0],"type":"cascade"})"},
        {"missing children are empty generators", R"({"type": "normal", "ampl": 1})",
         R"({"ampl":1.0,"ampl variability generator":{"type":"nul"},"fmax":0.0,"fmin":0.0,"type":"normal"})"},
        {"record indexes are unsigned", R"({"type": "from record", "name": "m\u011b\u0159", "sample1": -1,
          "sample2": 4294967295, "delay": 3.0})",
         "{\"delay\":3,\"name\":\"m\xc4\x9b\xc5\x99\",\"sample1\":0,\"sample2\":4294967295,\"type\":\"from record\"}"},
        {"steps with missing members", R"({"type": "steps", "steps": [{"length": 2}, {}]})",
         R"({"steps":[{"end value":0.0,"length":2.0},{"end value":0.0,"length":0.0}],"type":"steps"})"},
        {"a file path", R"({"type": "sines fft", "path": 12})", R"({"path":"","type":"sines fft"})"},
    };
    const auto seed = SetNormalSeedSource([] { return 1u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteBack(*CreateGenerator(ParseJson(c.document))), c.writtenBack);
    }
}

TEST(GeneratorTest, UnknownKindsAndDegenerateParametersGiveZero)
{
    struct Case {
        const char* name;
        const char* document;
    };
    // Each document leaves out or spoils the one parameter without which no signal can arise,
    // mostly with an amplitude of 3, so that a wrongly running generator would show.
    const Case cases[] = {
        {"nul", R"({"type": "nul"})"},
        {"empty sine", R"({"type": "sine"})"},
        {"shocks without frequency", R"({"type": "shocks", "ampl": 3, "phase": 90})"},
        {"shocks running backwards", R"({"type": "shocks", "ampl": 3, "freq": -10, "phase": 90})"},
        {"needle without frequency", R"({"type": "needle", "ampl": 3})"},
        {"square of duty 0", R"({"type": "square", "ampl": 3, "freq": 10, "duty": 0})"},
        {"mul without children", R"({"type": "mul"})"},
        {"cascade without children", R"({"type": "cascade", "lengths": [1]})"},
        {"steps without steps", R"({"type": "steps"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 300 samples at 1000 Hz last 0.3 s, three periods of the 10 Hz cases, so a pulse anywhere
        // in the period would be caught.
        EXPECT_TRUE(SamplesMatch(std::vector<double>(300, 0.0), RunGenerator(ParseJson(c.document), 1000.0, 300)));
    }
}

TEST(GeneratorTest, SineIntegratedAtFrequencyZeroHasNoValue)
{
    // The document gives no freq, so it is 0, and integrating a sine means dividing by its angular
    // frequency.
    const std::vector<double> values = RunGenerator(ParseJson(R"({"type": "sine", "ampl": 1, "integrations": 1})"), 100, 3);
    // The effective amplitude is the no-value marker: nothing finite and small comes out.
    for (const double v : values) {
        // Asks for "not small" instead of "large", because a comparison with NaN is false: NaN,
        // infinity and huge values all pass.
        EXPECT_FALSE(std::fabs(v) < 1e300) << v;
    }
}

TEST(GeneratorTest, NegativeStepLengthsAreJumps)
{
    // Without the guard the first segment would count down from -8 for ever.
    const std::vector<double> values =
        RunGenerator(ParseJson(R"({"type": "steps", "steps": [{"length": -2, "end value": 4}, {"length": 1, "end value": 0}]})"),
            4, 9);
    // At 4 samples per second the length 1 gives 4 samples falling from 4 towards 0: 4, 3, 2, 1.
    // The negative segment takes no samples and sets the value to 4 at once, so the ninth sample
    // starts the third round.
    EXPECT_TRUE(SamplesMatch({4, 3, 2, 1, 4, 3, 2, 1, 4}, values));
}

TEST(GeneratorTest, NoiseStagesAreAskedForOnlyWhereTheyApply)
{
    struct Request {
        bool lowPass;
        double rate;
        double corner;
    };
    // Each stage halves the sample, so the result tells how many stages it went through: one gives
    // a half, two give a quarter.
    struct Halving : NoiseFilter {
        double FilterSample(double x) override { return x / 2; }
    };
    // The factory below holds a reference to this list. Declared first, it is destroyed last and
    // outlives the registration.
    std::vector<Request> requests;
    const auto factory = SetNoiseFilterFactory([&](bool lowPass, double rate, double corner) {
        requests.push_back({lowPass, rate, corner});
        return std::make_unique<Halving>();
    });

    RunGenerator(ParseJson(R"({"type": "uniform", "ampl": 1, "fmax": 5000})"), 4000, 1);
    EXPECT_TRUE(requests.empty()) << "no low-pass at or above the sample rate";

    // At 4000 / 2000 = 2 the low-pass is still asked for. In the test with the coefficient files
    // the same ratio leaves the noise unfiltered, so asking for a stage does not mean that it
    // changes the signal.
    const std::vector<double> filtered = RunGenerator(ParseJson(R"({"type": "uniform", "ampl": 1, "fmin": 10, "fmax": 2000})"), 4000, 1);
    // The entries are indexed below, so a missing request has to end the test here.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].lowPass);
    EXPECT_EQ(requests[0].corner, 10.0);
    EXPECT_TRUE(requests[1].lowPass);
    EXPECT_EQ(requests[1].corner, 2000.0);
    EXPECT_EQ(requests[1].rate, 4000.0);
    // High-pass, then low-pass: both stages see the sample.
    EXPECT_DOUBLE_EQ(filtered[0], -0.729045991406439 / 4);
}

TEST(GeneratorTest, NormalSeedsDifferWithoutATestSeed)
{
    const Json::Value object = ParseJson(R"({"type": "normal", "ampl": 1})");
    // Both generators come from the same document one right after the other; equal seeds would
    // make all 8 values equal.
    EXPECT_NE(RunGenerator(object, 1000, 8), RunGenerator(object, 1000, 8));
}

TEST(GeneratorTest, DeepNestingIsRefusedWithAnError)
{
    Json::Value object = ParseJson(R"({"type": "dc", "value": 1})");
    for (int i = 0; i < 5000; ++i) {
        Json::Value outer(Json::objectValue);
        outer["type"] = "sum";
        // Without the move every turn would copy the whole tree built so far. Appending to the
        // new, still null member turns it into an array.
        outer["generators"].append(std::move(object));
        object = std::move(outer);
    }
    EXPECT_THROW(CreateGenerator(object), utils::UtilsError);
    // Within the limit the tree is built.
    Json::Value shallow = ParseJson(R"({"type": "dc", "value": 1})");
    // The constant at the centre is a level of its own, so one sum fewer than the limit gives a
    // tree exactly GENERATOR_MAX_DEPTH levels deep.
    for (int i = 0; i < GENERATOR_MAX_DEPTH - 1; ++i) {
        Json::Value outer(Json::objectValue);
        outer["type"] = "sum";
        outer["generators"].append(std::move(shallow));
        shallow = std::move(outer);
    }
    // A sum with a single child passes its value on unchanged, so the innermost 1 comes out at the
    // top.
    EXPECT_EQ(RunGenerator(shallow, 10, 1), std::vector<double>{1.0});
}

// ---- files

class GeneratorFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The directory name contains letters outside ASCII, so every path in these tests also
        // goes through the conversion between UTF-8 and wide text.
        m_root = m_dir / "M\xc4\x9b\xc5\x99\x65n\xc3\xad";
        std::filesystem::create_directories(m_root / "bin");
        // Has to come before the templates path is asked for, which derives from the paths set
        // here. The program is said to lie in bin, where the noise test later puts its
        // coefficients.
        ASSERT_TRUE(InitPaths(platform::Utf8ToWide(m_root.string()), m_root / "bin" / "vibdesk"));
        m_templates = std::filesystem::path(platform::WideToUtf8(GetGeneratorTemplatesPath()));
        std::filesystem::create_directories(m_templates);
    }
    // The paths belong to the process; left in place they would point later tests to a deleted
    // directory.
    void TearDown() override { ResetPathsForTest(); }

    static std::string Path(const std::filesystem::path& path) { return path.string(); }

    km7test::TempDir m_dir;
    std::filesystem::path m_root;
    std::filesystem::path m_templates;
};

TEST_F(GeneratorFileTest, TemplateIsReplacedByItsGenerator)
{
    GeneratorWriteText(m_templates / "tone.json", R"({"type": "sine", "ampl": 2, "freq": 1000, "phase": 90})");
    const GeneratorPtr generator = CreateGenerator(ParseJson(R"({"type": "from template", "file": "tone.json"})"));
    // Nothing of "from template" is left: the text is that of the sine, with its missing members
    // filled by defaults.
    EXPECT_EQ(WriteBack(*generator),
              R"({"ampl":2.0,"coef":1.0,"freq":1000.0,"integrations":0,"offset":0.0,"phase":90.0,"type":"sine"})");

    // A loader inside a template stays a loader. Its file does not exist, and creating the
    // generator succeeds all the same, as the file is not opened until samples are taken.
    GeneratorWriteText(m_templates / "loader.json", R"({"type": "from file", "path": "/x/y.json"})");
    EXPECT_EQ(WriteBack(*CreateGenerator(ParseJson(R"({"type": "from template", "file": "loader.json"})"))),
              R"({"path":"/x/y.json","type":"from file"})");
}

TEST_F(GeneratorFileTest, TemplateErrorsNameTheFile)
{
    struct Case {
        const char* name;
        const char* file;
        const char* content;  // null: no file
    };
    const Case cases[] = {
        {"missing", "missing.json", nullptr},
        {"not JSON", "broken.json", R"({"type": "sine", "ampl": )"},
        {"refers to itself", "self.json", R"({"type": "sum", "generators": [{"type": "from template", "file": "self.json"}]})"},
        {"nested beyond the reader's limit", "deep.json", nullptr},
    };
    // The text is built here because it is too long for the table, whose null content therefore
    // means "not written in the loop" for this case. 5000 brackets exceed the nesting that JsonCpp
    // accepts.
    GeneratorWriteText(m_templates / "deep.json", std::string(5000, '[') + std::string(5000, ']'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content != nullptr) {
            GeneratorWriteText(m_templates / c.file, c.content);
        }
        Json::Value object(Json::objectValue);
        object["type"] = "from template";
        object["file"] = c.file;
        try {
            CreateGenerator(object);
            ADD_FAILURE() << "no error";
        } catch (const utils::UtilsError& error) {
            const std::wstring text = error.GetFirstText();
            // The message consists of this prefix and the path, with room for other words between
            // them, so its two ends are compared separately.
            const std::wstring prefix = L"Create Generator from template: Error while loading generator file ";
            EXPECT_EQ(text.substr(0, prefix.size()), prefix);
            const std::wstring path = platform::Utf8ToWide(Path(m_templates / c.file));
            EXPECT_EQ(text.substr(text.size() - path.size()), path);
            // The first text is the outermost one; what went wrong inside follows it.
            EXPECT_GE(error.GetTexts().size(), 2u) << "the cause is kept";
        }
    }
}

TEST_F(GeneratorFileTest, FromFileLoadsAtFirstSampleAndFollowsChanges)
{
    const auto file = m_root / "signal.json";
    GeneratorWriteText(file, R"({"type": "dc", "value": 3})");
    Json::Value object(Json::objectValue);
    object["type"] = "from file";
    object["path"] = Path(file);
    const GeneratorPtr generator = CreateGenerator(object);
    generator->Init(4, nullptr);
    // Checked on the first sample and then every 5th (interval 4 + 1).
    EXPECT_TRUE(SamplesMatch({3, 3, 3, 3, 3}, Samples(*generator, 5)));

    GeneratorWriteText(file, R"({"type": "dc", "value": 7})");
    // The rewrite may fall so close to the first one that the file time alone would not tell them
    // apart.
    TouchLater(file, 5);
    // The five samples before used up one interval, so the sixth is a checking one and the new
    // value shows without delay. Taking samples in groups of five keeps each change aligned with a
    // check.
    EXPECT_TRUE(SamplesMatch({7, 7, 7, 7, 7}, Samples(*generator, 5)));

    std::filesystem::remove(file);
    // When the file goes away the generator falls silent; it neither keeps the last signal nor
    // throws.
    EXPECT_TRUE(SamplesMatch({0, 0, 0, 0, 0}, Samples(*generator, 5)));

    GeneratorWriteText(file, R"({"type": "dc", "value": 9})");
    TouchLater(file, 5);
    // A file that comes back is loaded again by the same generator.
    EXPECT_TRUE(SamplesMatch({9, 9}, Samples(*generator, 2)));
}

TEST_F(GeneratorFileTest, FromFileThatRefersToItselfStaysBounded)
{
    const auto a = m_root / "a.json";
    const auto b = m_root / "b.json";
    GeneratorWriteText(a, R"({"type": "sum", "generators": [{"type": "dc", "value": 1}, {"type": "from file", "path": ")"
                     + Path(b) + R"("}]})");
    GeneratorWriteText(b, R"({"type": "sum", "generators": [{"type": "dc", "value": 10}, {"type": "from file", "path": ")"
                     + Path(a) + R"("}]})");
    Json::Value object(Json::objectValue);
    object["type"] = "from file";
    object["path"] = Path(a);
    // a = 1 + b, b = 10 + a: the inner a would recurse; it stays silent instead.
    EXPECT_TRUE(SamplesMatch({11, 11, 11}, RunGenerator(object, 1000, 3)));

    // Now the circle runs through a template: a loads b, b is replaced by the template's loader,
    // and that leads back to a. Only the constant of a remains, so the sum is 1.
    GeneratorWriteText(m_templates / "t.json", R"({"type": "from file", "path": ")" + Path(a) + R"("})");
    GeneratorWriteText(b, R"({"type": "from template", "file": "t.json"})");
    TouchLater(b, 5);
    EXPECT_TRUE(SamplesMatch({1, 1, 1}, RunGenerator(object, 1000, 3)));
}

TEST_F(GeneratorFileTest, SinesFileGivesItsComponents)
{
    const auto file = m_root / "sines.txt";
    // The first two lines are headings. The data lines have leading blanks and \r\n ends; the
    // second one also has a phase that is no number and counts as 0, and a fourth field that is
    // ignored.
    GeneratorWriteText(file, "frequency;amplitude;phase\r\nHz;mm/s;deg\r\n50; 1;90\r\n 120;-0.5;abc;extra\r\n");
    const double rate = 1000;
    const double twoPi = 6.283185307179586;
    std::vector<double> sines;
    std::vector<double> fft;
    for (int j = 0; j < 40; ++j) {
        const double t = j / rate;
        // A component swings to twice the amplitude in the file, hence the factor 2. The phase of
        // 90 degrees is a quarter turn, twoPi / 4.
        sines.push_back(2 * std::sin(twoPi * 50 * t + twoPi / 4) + 2 * -0.5 * std::sin(twoPi * 120 * t));
        // This kind does not use the phase, so its first component starts at 0 where that of
        // "sines" starts at 2.
        fft.push_back(2 * std::sin(twoPi * 50 * t) + 2 * -0.5 * std::sin(twoPi * 120 * t));
    }
    for (const char* type : {"sines", "sines fft"}) {
        SCOPED_TRACE(type);
        Json::Value object(Json::objectValue);
        object["type"] = type;
        object["path"] = Path(file);
        const std::vector<double> values = RunGenerator(object, rate, 40);
        const std::vector<double>& expected = std::string(type) == "sines" ? sines : fft;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], expected[i], 1e-9) << "sample " << i;
        }
    }
}

TEST_F(GeneratorFileTest, SinesFftRepeatsItsTable)
{
    const auto file = m_root / "sines.txt";
    GeneratorWriteText(file, "a\nb\n7.3;1;0\n");
    Json::Value object(Json::objectValue);
    object["type"] = "sines fft";
    object["path"] = Path(file);
    // One generator serves both calls; RunGenerator would build a second one that starts anew, and
    // the repetition would not be tested.
    const GeneratorPtr generator = CreateGenerator(object);
    generator->Init(1000, nullptr);
    const std::vector<double> first = Samples(*generator, GeneratorSinesFft::TABLE_LENGTH);
    // Compared exactly and without tolerance: after TABLE_LENGTH samples the stored values are
    // played again, not calculated for a later time.
    EXPECT_EQ(Samples(*generator, 100), std::vector<double>(first.begin(), first.begin() + 100));
}

TEST_F(GeneratorFileTest, SinesWithoutComponentsAreSilent)
{
    const auto headings = m_root / "headings.txt";
    GeneratorWriteText(headings, "a\nb\n");
    for (const char* type : {"sines", "sines fft"}) {
        // A file with nothing after its headings and a file that does not exist are treated alike:
        // ten zeros and no error.
        for (const std::string& path : {Path(headings), Path(m_root / "none.txt")}) {
            SCOPED_TRACE(std::string(type) + " " + path);
            Json::Value object(Json::objectValue);
            object["type"] = type;
            object["path"] = path;
            EXPECT_TRUE(SamplesMatch(std::vector<double>(10, 0.0), RunGenerator(object, 100, 10)));
        }
    }
}

TEST(GeneratorSinesTest, LinesAreParsedFieldByField)
{
    // After two headings come four data lines. The line ";;" is kept as a component of zeros, "x"
    // counts as 0 without spoiling the 3 after it, and "4" leaves its missing fields at 0. The
    // line feed at the end does not add a fifth line.
    const std::vector<SinesLine> lines = ParseSinesText("h\nh\n 1.5;2e1; -30\n;;\nx;3\n4\r\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].frequency, 1.5);
    EXPECT_EQ(lines[0].amplitude, 20.0);
    EXPECT_EQ(lines[0].phase, -30.0);
    EXPECT_EQ(lines[1].frequency, 0.0);
    EXPECT_EQ(lines[2].frequency, 0.0);
    EXPECT_EQ(lines[2].amplitude, 3.0);
    EXPECT_EQ(lines[3].frequency, 4.0);
    EXPECT_EQ(lines[3].amplitude, 0.0);
    // Text that ends before the second heading gives no components and no error.
    EXPECT_TRUE(ParseSinesText("only one heading").empty());
}

TEST(GeneratorRecordTest, StretchRepeatsWithItsDelay)
{
    std::vector<double> channel1(8192);
    for (std::size_t i = 0; i < channel1.size(); ++i) {
        // Each sample holds its own index, so an output value tells which place of the block was
        // read.
        channel1[i] = static_cast<double>(i);
    }
    // Set from inside the reader through a reference, so it has to outlive the registration and is
    // declared before it.
    std::wstring askedName;
    const auto reader = SetRecordSamplesReader(
        [&](const std::wstring&, const std::wstring& name, std::vector<double>& out) {
            askedName = name;
            out = channel1;
            return true;
        });
    const std::vector<double> values =
        RunGenerator(ParseJson(R"({"type": "from record", "name": "run 1", "sample1": 100, "sample2": 200, "delay": 50})"), 1000,
            301);
    EXPECT_EQ(askedName, L"run 1");
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A cycle is 200 - 100 = 100 samples of the record and 50 of silence. Sample 99 is 199,
        // samples 100 to 149 are 0 and sample 150 is 100 again, so sample2 itself is not played.
        // The delay counts samples, not seconds. The 301 samples reach the first one of the third
        // cycle.
        const std::size_t inCycle = i % 150;
        EXPECT_EQ(values[i], inCycle < 100 ? 100.0 + inCycle : 0.0) << "sample " << i;
    }
    // A range past the block's end takes what there is; an empty range gives silence.
    EXPECT_EQ(RunGenerator(ParseJson(R"({"type": "from record", "sample1": 8190, "sample2": 9000})"), 1, 3),
              (std::vector<double>{8190, 8191, 8190}));
    EXPECT_EQ(RunGenerator(ParseJson(R"({"type": "from record", "sample1": 5, "sample2": 5, "delay": 2})"), 1, 2),
              (std::vector<double>{0, 0}));
}

TEST_F(GeneratorFileTest, NoiseIsBandLimitedByTheCoefficientFiles)
{
    // The coefficients are needed before the first noise generator runs, in the directory of the
    // program named to InitPaths.
    std::filesystem::copy(std::filesystem::path(KM7_SOURCE_DIR) / "resources" / "KM7coef", m_root / "bin" / "KM7coef");
    // The mean of the squares. A constant offset counts as well, so a mean left in the signal
    // would raise the result.
    const auto power = [](const std::vector<double>& values) {
        double sum = 0;
        for (const double v : values) {
            sum += v * v;
        }
        return sum / static_cast<double>(values.size());
    };
    // The rate equals the count, so this is one second of noise. No seed is set: uniform noise
    // starts with the same sequence in each generator, which the comparison of the first 100
    // samples below depends on.
    const std::vector<double> white = RunGenerator(ParseJson(R"({"type": "uniform", "ampl": 1})"), 32768, 32768);
    // Uniform noise of amplitude 1 has the power 1/3 spread up to 16384 Hz; a 1 kHz low-pass keeps
    // about 1/16 of it.
    const std::vector<double> low = RunGenerator(ParseJson(R"({"type": "uniform", "ampl": 1, "fmax": 1024})"), 32768, 32768);
    EXPECT_NEAR(power(white), 1.0 / 3, 0.01);
    // The expected value is about 0.021. Noise that was not filtered would give 0.333, far outside
    // the tolerance.
    EXPECT_NEAR(power(low), 1.0 / 3 / 16, 0.01);
    // fs / fmax = 2 is not above 2.5: no low-pass, the same sequence as without.
    EXPECT_EQ(RunGenerator(ParseJson(R"({"type": "uniform", "ampl": 1, "fmax": 16384})"), 32768, 100),
              std::vector<double>(white.begin(), white.begin() + 100));
    // A high-pass at 1 kHz leaves about 15/16 and takes the mean away.
    const std::vector<double> high = RunGenerator(ParseJson(R"({"type": "uniform", "ampl": 1, "fmin": 1024})"), 32768, 32768);
    EXPECT_NEAR(power(high), 1.0 / 3 * 15 / 16, 0.03);
}

TEST(GeneratorRobustnessTest, MangledDocumentsBuildOrFailCleanly)
{
    // Every value of the reference documents in turn replaced by values of other types and
    // extremes: building, initialising and running must neither crash nor throw anything but
    // the generator errors.
    const Json::Value cases = ReadJsonFixture("generator_reference.json");
    const auto seed = SetNormalSeedSource([] { return 3u; });
    const Json::Value replacements[] = {
        Json::Value(), Json::Value("x"), Json::Value(-1), Json::Value(1e308), Json::Value(-1e308), Json::Value(0),
        Json::Value(Json::arrayValue), Json::Value(Json::objectValue), Json::Value(true), Json::Value(4294967295u),
        Json::Value("-Infinity"), ParseJson(R"([{"type": "sum"}, 7, {"length": -1e300}])"),
    };
    int built = 0;
    for (const Json::Value& item : cases) {
        std::vector<std::vector<std::string>> paths;
        // A std::function, because the lambda has to call itself by name. It lists the path to
        // every value below the root, containers as well as their contents, so a whole list of
        // children is replaced as well as each member within it.
        std::function<void(const Json::Value&, std::vector<std::string>)> collect = [&](const Json::Value& value,
                                                                                       std::vector<std::string> path) {
            // The root has an empty path and is left out; the document as a whole is not replaced.
            if (!path.empty()) {
                paths.push_back(path);
            }
            if (value.isObject()) {
                for (const std::string& name : value.getMemberNames()) {
                    auto inner = path;
                    inner.push_back(name);
                    collect(value[name], inner);
                }
            } else if (value.isArray()) {
                for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
                    auto inner = path;
                    // The mark tells an index from a member name. The frequency of the first child
                    // in a sum has the path "generators", "#0", "freq".
                    inner.push_back("#" + std::to_string(i));
                    collect(value[i], inner);
                }
            }
        };
        collect(item["generator"], {});
        for (const auto& path : paths) {
            for (const Json::Value& replacement : replacements) {
                // A new copy for each replacement, so exactly one value differs from the reference
                // document.
                Json::Value document = item["generator"];
                Json::Value* node = &document;
                for (const std::string& step : path) {
                    // Walks down by reference, so that the assignment after the loop changes the
                    // copy itself. A member name beginning with # would be mistaken for an index
                    // here.
                    node = step[0] == '#' ? &(*node)[static_cast<Json::ArrayIndex>(std::stoul(step.substr(1)))]
                                          : &(*node)[step];
                }
                *node = replacement;
                // Only the generator error is accepted as a refusal; any other exception leaves
                // the test body and makes the test fail.
                try {
                    const GeneratorPtr generator = CreateGenerator(document);
                    generator->Init(item["rate"].asDouble(), nullptr);
                    Samples(*generator, 64);
                    // Reached only if building, initialising and running all succeeded.
                    ++built;
                } catch (const utils::UtilsError&) {
                }
            }
        }
    }
    // Without this the test would also pass if nearly every document were refused and hardly any
    // generator ever ran.
    EXPECT_GT(built, 1000);
}
