/*
 * Loads online scripts from a folder that may hold a binary script.k20, a JSON script.tarvel and a
 * scriptEx.cfg. A test writes the files it wants into the fixture's temporary folder, builds an
 * OnlineScript over that folder and an instrument, loads it, then checks definitions, module
 * setups and logged lines. A tarvel alone can make a script and a script.k20 can stand without a
 * usable tarvel, but a broken script.k20 fails the load whatever lies beside it. Log checks count
 * lines by their text, so they depend on which loads have already written to the open log.
 */
#include "online/OnlineScript.hpp"

#include "instrument/Instrument.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/TempDir.hpp"
#include "utils/AppLogFixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace k6120;

// Machine 3 with two points on channels 4 and 5, whose sensors are given by the root.
const char* const TARVEL_PYTHON = R"(
import json, sys
doc = {"id": 0, "name": "Hall", "type": "root",
       "sensors": {"4": {"sensitivity": 10.0}, "5": {"sensitivity": 20.0}},
       "subitems": [{"id": 3, "name": "machine3", "type": "machine", "subitems": [
           {"id": 101, "name": "A", "type": "point", "channel": 4},
           {"id": 102, "name": "B", "type": "point", "channel": 5, "maximum_speed": float("inf")}]}]}
json.dump(doc, open(sys.argv[1], "w"))
)";

// The data type is set before LoadKindDefaults and the channel after it, so the channel given here
// stays, whatever the defaults put there.
TarvelMeasDefinition AcMeasurement(std::uint32_t id, std::uint8_t channel)
{
    TarvelMeasDefinition definition;
    MeasDefinition::MakeMeasurement(definition);
    definition.id = id;
    definition.SetName("M" + std::to_string(id), 65001);
    definition.content.settings.definition.dataType = DATA_TYPE_WIDEBAND;
    definition.content.settings.definition.LoadKindDefaults();
    *definition.content.settings.definition.GetChannel() = channel;
    return definition;
}

class OnlineScriptTest : public AppLogFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, so the level chosen next holds over anything it does to the
        // log.
        AppLogFixture::SetUp();
        appLog.SetLevel(9);
        m_instrument.InitCnt(1, 3);
    }

    std::wstring Data() const { return km7test::WidePath(m_data.Path()); }
    std::filesystem::path File(const char* name) const { return m_data / name; }

    // Two groups (the instrument has three slots); group 1 disables its second AC channel.
    void WriteScript(std::uint32_t interval = 0)
    {
        // The interval travels in headerWord and comes back as the run-up time of the module
        // setups: 30 gives 30.0, and 0 gives 1.0.
        TarvelScript script;
        script.headerWord = interval;
        script.Resize(2, 2);
        for (auto& group : script.groups) {
            group.acEnabled = {1, 1, 1, 1};
            group.dcEnabled = {1, 1, 1, 1};
            group.tachoEnabled = 1;
        }
        // With four AC inputs to a group, channel 5 is group 1, input 1 (5 = 1 * 4 + 1).
        // Measurement 8 loses its input, while measurement 7 on channel 4 keeps its own.
        script.groups[1].acEnabled[1] = 0;
        script.SetDefinition(0, AcMeasurement(7, 4));
        script.SetDefinition(1, AcMeasurement(8, 5));
        // A failed ASSERT leaves only this helper; the calling test still goes on.
        ASSERT_EQ(script.Save(km7test::WidePath(File("script.k20"))), 0);
    }

    // Returns false and writes nothing when the interpreter cannot be run, so the caller can skip.
    // Python writes float("inf") as the bare word Infinity, which strict JSON does not have, and
    // the loader is expected to take it.
    bool WriteTarvelWithPython()
    {
        if (std::system("/usr/bin/python3 --version >/dev/null 2>&1") != 0)
            return false;
        km7test::WriteAllText(m_data / "make.py", TARVEL_PYTHON);
        const std::string command =
            "/usr/bin/python3 " + (m_data / "make.py").string() + " " + File("script.tarvel").string();
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return true;
    }

    km7test::TempDir m_data;
    Instrument m_instrument;
};

// No script.k20 is written here, so definitions and names come from the tarvel alone.
TEST_F(OnlineScriptTest, OnlyTarvelDefinitionsMakeAValidScript)
{
    if (!WriteTarvelWithPython())
        GTEST_SKIP() << "python3 not available";
    OnlineScript online(Data(), m_instrument);
    ASSERT_TRUE(online.Load(nullptr, false));
    EXPECT_TRUE(online.IsLoaded());
    ASSERT_EQ(online.Script().definitions.size(), 2u);
    EXPECT_EQ(online.Script().definitions[1].definition.id, 102u);
    EXPECT_TRUE(std::isinf(online.Script().definitions[1].definition.content.settings.maximumSpeed));
    EXPECT_TRUE(online.Script().definitions[1].definition.content.settings.valid);
    ASSERT_NE(online.Definitions(), nullptr);
    EXPECT_EQ(online.Definitions()->root.children.at(0).children.size(), 2u);
    EXPECT_EQ(online.TarvelSetName(), L"Hall");
    ASSERT_NE(online.PointNames(), nullptr);
    EXPECT_EQ(online.PointNames()->size(), 2u);
    // The map is keyed by point id, but the value is the root's name, Hall, and not the point's
    // own name, A.
    EXPECT_EQ(*online.PointNames()->at(101), L"Hall");
    // The points' channel 5 needs two groups: two module setups, period at least 1.
    ASSERT_EQ(online.ModuleSetups().size(), 2u);
    EXPECT_EQ(online.ModuleSetups()[1].trigger.runupMode, 3u);
    EXPECT_EQ(online.ModuleSetups()[1].trigger.runupTime, 1.0f);
    // The search text has to match the logged line letter for letter, spelling included.
    EXPECT_EQ(CountAppLogLinesWith("Tarvel: succesfully read (2 meases)"), 1);
    EXPECT_EQ(CountAppLogLinesWith("Script loaded succesfully (2 meases)."), 1);
}

TEST_F(OnlineScriptTest, BrokenTarvelDocumentsFailOnlyTheirPart)
{
    struct Case {
        const char* name;
        std::string tarvel;
        bool withScript;
        bool loads;
        const char* logged;
    };
    // The second text closes as many brackets as it opens, so it is well-formed and fails by its
    // depth alone. The third parses, but its sensors are an array where an object keyed by channel
    // is expected.
    const Case cases[] = {
        {"invalid JSON alone", "{\"type\": \"root\", ", false, false, "Cannot load script"},
        {"nested past the parser's limit", std::string(5000, '[') + std::string(5000, ']'), false, false,
         "Cannot load script"},
        {"sensors of a wrong type", R"({"type": "root", "sensors": [1], "subitems": [{"type": "point"}]})", true, true,
         "Script loaded succesfully (2 meases)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a log of its own.
        ResetAppLogForTest();
        appLog.SetLevel(9);
        appLog.Open(km7test::WidePath(m_data.Path() / (std::string(c.name) + ".log")), 100000, 2);
        // A file left by an earlier case must not rescue this one. When there is none, remove()
        // just returns false.
        std::filesystem::remove(File("script.k20"));
        if (c.withScript)
            WriteScript();
        km7test::WriteAllText(File("script.tarvel"), c.tarvel);
        OnlineScript online(Data(), m_instrument);
        std::vector<std::wstring> errors;
        EXPECT_EQ(online.Load(&errors, false), c.loads);
        EXPECT_EQ(online.IsLoaded(), c.loads);
        // A bad tarvel beside a good script is only logged; the caller's list gets its one entry
        // when the whole load fails.
        EXPECT_EQ(errors.size(), c.loads ? 0u : 1u);
        EXPECT_EQ(online.Definitions(), nullptr);
        EXPECT_EQ(CountAppLogLinesWith("Tarvel: err while reading script - "), 1);
        EXPECT_GE(CountAppLogLinesWith(c.logged), 1);
        if (!c.loads) {
            EXPECT_TRUE(online.Script().definitions.empty());
            EXPECT_TRUE(online.ModuleSetups().empty());
        }
    }
}

TEST_F(OnlineScriptTest, DisabledChannelInvalidatesItsMeasurement)
{
    WriteScript(0);
    std::wstring loadedConfig;
    km7test::WriteAllText(File("scriptEx.cfg"), "[ONLINE]\n");
    // The callback writes through a reference during Load, so loadedConfig is declared before
    // online and outlives it.
    OnlineScript online(Data(), m_instrument, [&](const std::wstring& path) { loadedConfig = path; });
    ASSERT_TRUE(online.Load(nullptr, true));
    const auto& definitions = online.Script().definitions;
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_TRUE(definitions[0].definition.content.settings.valid);   // channel 4: group 1, input 0
    EXPECT_FALSE(definitions[1].definition.content.settings.valid);  // channel 5: group 1, input 1
    EXPECT_EQ(CountAppLogLinesWith("invalidated, channels are not enabled"), 1);
    // Two groups for three slots: two setups, applied; the third slot's lines show enabled.
    EXPECT_EQ(online.ModuleSetups().size(), 2u);
    // Read back from the instrument and not from online, to show that the setups were passed on.
    EXPECT_EQ(m_instrument.GetModuleSetup(1)->trigger.runupMode, 3u);
    EXPECT_EQ(m_instrument.GetModuleSetup(1)->trigger.runupTime, 1.0f);
    // One line alone may say 0: the AC input that WriteScript cleared in group 1.
    EXPECT_EQ(CountAppLogLinesWith(", enbaled: 0"), 1);
    EXPECT_GE(CountAppLogLinesWith(", enbaled: 1"), 8);
    EXPECT_EQ(km7test::PathOf(loadedConfig), File("scriptEx.cfg"));
    EXPECT_EQ(CountAppLogLinesWith("Tarvel: "), 1);  // "... not found."
}

TEST_F(OnlineScriptTest, BrokenScriptFailsWithItsCodeAndClears)
{
    WriteScript(30);
    // The intact bytes are the base for each damaged copy and are written back at the end.
    const auto good = km7test::ReadAllBytes(File("script.k20"));
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    auto badVersion = good;
    badVersion[0] = 2;
    auto hugeCount = good;
    hugeCount[8] = 0xFF;  // group count of the header
    hugeCount[9] = 0xFF;
    const Case cases[] = {
        {"cut after the version", {good.begin(), good.begin() + 4}},
        {"cut in a definition", {good.begin(), good.end() - 10}},
        {"version 2", badVersion},
        {"counts beyond the file", hugeCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        km7test::WriteAllBytes(File("script.k20"), c.bytes);
        // A readable tarvel lies beside the broken script, so the count of 0 below shows that it
        // is not even opened for reading. The log is shared by the cases, so that count covers the
        // earlier ones too.
        km7test::WriteAllText(File("script.tarvel"), "{}");
        OnlineScript online(Data(), m_instrument);
        std::vector<std::wstring> errors;
        EXPECT_FALSE(online.Load(&errors, true));
        EXPECT_FALSE(online.IsLoaded());
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_TRUE(online.Script().definitions.empty());
        EXPECT_TRUE(online.Script().groups.empty());
        EXPECT_EQ(CountAppLogLinesWith("Tarvel: reading"), 0);
    }
    km7test::WriteAllBytes(File("script.k20"), good);
    OnlineScript online(Data(), m_instrument);
    // The same folder loads once the script is whole again, although the tarvel is still the bare
    // {}.
    ASSERT_TRUE(online.Reload());
    EXPECT_EQ(online.ModuleSetups()[0].trigger.runupTime, 30.0f);
}

}  // namespace
