/*
 * Runs JSON documents through TarvelDefinitionReader and checks the flat definition list, the item
 * tree and the sensor and tacho tables it fills in the TarvelDefinitions passed to it. The writer
 * is checked by feeding its output back to the reader and comparing definition by definition. Stop
 * flags, machine ids and part ids are inherited on the way down the tree, so some expected values
 * come from an enclosing item and not from the point itself.
 */
#include "settings/TarvelDefinitions.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

using namespace k6120;

Json::Value Parse(const std::string& text)
{
    // The option lets bare NaN and Infinity tokens through. A parse error is reported with EXPECT
    // because the ASSERT macros cannot be used in a function that returns a value.
    Json::CharReaderBuilder builder;
    builder["allowSpecialFloats"] = true;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

// Machine 3 (part 12) with a stopped point and a point without its own machine ids; machine 4
// stopped as a whole, holding a point whose subitems must be ignored.
const char* const DOCUMENT = R"({
  "id": 0, "name": "Hala Č", "type": "root",
  "sensors": {"1": {"sensitivity": 10.0}, "01": {"sensitivity": 20.0}, "x1": {"sensitivity": 30.0},
              "7": {"sensitivity": 70.0}},
  "tachos": {"0": {"ppr": 2}},
  "subitems": [
    {"id": 3, "name": "machine3", "type": "machine", "stop_meas": false, "subitems": [
      {"id": 12, "name": "part", "type": "machine_part", "subitems": [
        {"id": 101, "name": "Ložisko A", "type": "point", "stop_meas": true, "machine_id": 3,
         "machine_part_id": 12, "channel": 5, "speed_source": {"type": "Tacho", "board": 1},
         "minimum_speed": 20, "maximum_speed": 40,
         "machine_severity": {"type": 1, "multiplier": 1.0}},
        {"id": 102, "name": "B", "type": "point", "speed_source": {"type": "spectrum with line freq"},
         "speed_coef": 2.5, "maximum_speed": "Infinity"}
      ]}
    ]},
    {"id": 4, "name": "m4", "type": "machine", "stop_meas": true, "subitems": [
      {"id": 201, "name": "C", "type": "point", "stop_meas": false,
       "subitems": [{"id": 999, "type": "point"}]}
    ]}
  ]
})";

const TarvelPointSettings& Point(const TarvelMeasDefinition& d) { return d.content.settings.definition.block.tarvelPoint; }

TEST(TarvelDefinitionsTest, DocumentGivesDefinitionsTreeAndTables)
{
    TarvelDefinitions defs;
    TarvelDefinitionReader(defs).Read(Parse(DOCUMENT));
    EXPECT_EQ(defs.name, L"Hala Č");
    // Points 101, 102 and 201 in document order; 999 sits below a point and must not become a
    // fourth.
    ASSERT_EQ(defs.definitions.size(), 3u);
    const auto& a = defs.definitions[0];
    EXPECT_EQ(a.id, 101u);
    EXPECT_EQ(a.cellId, 101u);
    EXPECT_EQ(a.Name(), "Ložisko A");
    EXPECT_EQ(a.codePage, 65001u);
    EXPECT_EQ(a.content.itemKind, ItemContent::MEASUREMENT);
    EXPECT_EQ(a.content.settings.definition.dataType, DATA_TYPE_TARVEL_POINT);
    EXPECT_EQ(Point(a).channel, 5);
    // "Tacho" names no kind (the names are lower case).
    EXPECT_EQ(a.content.settings.speedSource, nullptr);
    EXPECT_FALSE(a.content.settings.useRegulator);
    // A by-speed severity becomes absolute limits of the point's speed range.
    EXPECT_NEAR(Point(a).machineSeverity.warning, 0.66, 1e-12);
    EXPECT_EQ(Point(a).machineSeverity.severityType, SEVERITY_ABSOLUTE);

    const auto& b = defs.definitions[1];
    ASSERT_NE(b.content.settings.speedSource, nullptr);
    EXPECT_EQ(b.content.settings.speedSource->GetType(), SPEED_SOURCE_SPECTRUM_WITH_LINE_FREQ);
    EXPECT_EQ(b.content.settings.speedCoef, 2.5);
    EXPECT_TRUE(std::isinf(b.content.settings.maximumSpeed));
    // Without its own identifiers the point takes those of its machine and part.
    EXPECT_EQ(Point(b).machineId, 3u);
    EXPECT_EQ(Point(b).machinePartId, 12u);
    EXPECT_EQ(Point(defs.definitions[2]).machineId, 4u);
    // Point 201 hangs directly below machine 4, with no machine part between, so the machine id 4
    // serves as part id too.
    EXPECT_EQ(Point(defs.definitions[2]).machinePartId, 4u);

    // Stop flags: own, inherited, none.
    struct Case {
        std::size_t index;
        bool stopped;
    };
    // Point 101 has its own flag; point 201 says false, but machine 4 above it is stopped and that
    // wins. A stopped point stays in the list and is only marked not valid.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(defs.definitions[c.index].content.settings.valid, !c.stopped);
    }
    const TarvelDefinitionItem& root = defs.root;
    ASSERT_EQ(root.children.size(), 2u);
    const TarvelDefinitionItem& part = root.children[0].children.at(0);
    EXPECT_EQ(part.id, 12);
    ASSERT_EQ(part.children.size(), 2u);
    EXPECT_TRUE(part.children[0].point);
    EXPECT_TRUE(part.children[0].stop);
    EXPECT_FALSE(part.children[1].stop);
    const TarvelDefinitionItem& c = root.children[1].children.at(0);
    EXPECT_EQ(c.id, 201);
    EXPECT_TRUE(c.stop);
    EXPECT_TRUE(c.children.empty());

    // "1" and "01" are one sensor, filled from "1" (read after "01"); "x1" is no number.
    ASSERT_EQ(defs.sensors.size(), 2u);
    // jsoncpp walks members in key order, and "01" sorts before "1", so the 20 is stored first and
    // then replaced by 10.
    EXPECT_EQ(defs.sensors.at(1).sensitivity, 10.0f);
    EXPECT_EQ(defs.sensors.at(7).sensitivity, 70.0f);
    ASSERT_EQ(defs.tachos.size(), 1u);
    const TarvelPointSet set = defs.PointSet();
    EXPECT_EQ(set.sensors.size(), 2u);
    EXPECT_EQ(set.definitions.size(), 3u);
}

TEST(TarvelDefinitionsTest, WrongTypedTablesThrowAndOtherTopsGiveNoTree)
{
    // Both documents have the type root because the tables are read from a root only, as the group
    // further down shows.
    for (const char* doc : {R"({"type": "root", "sensors": [1]})", R"({"type": "root", "tachos": "x"})"}) {
        SCOPED_TRACE(doc);
        TarvelDefinitions defs;
        EXPECT_THROW(TarvelDefinitionReader(defs).Read(Parse(doc)), Json::LogicError);
    }
    // A null table counts as an empty one and not as a wrong type.
    TarvelDefinitions nulls;
    EXPECT_NO_THROW(TarvelDefinitionReader(nulls).Read(Parse(R"({"type": "root", "sensors": null})")));
    EXPECT_TRUE(nulls.sensors.empty());

    TarvelDefinitions plain;
    // With a top that is not a root the points are still collected, but the tree stays at its
    // default and the sensors are ignored.
    TarvelDefinitionReader(plain).Read(Parse(
        R"({"type": "group", "id": "7", "sensors": {"1": {}}, "subitems": [{"type": "point", "id": 5}]})"));
    EXPECT_EQ(plain.definitions.size(), 1u);
    EXPECT_EQ(plain.root, TarvelDefinitionItem());
    EXPECT_TRUE(plain.sensors.empty());
}

// A source whose type 42 has no name in the JSON writer. WriteJson leaves one recognisable member,
// so the test can tell that the record's own part is written even then; the other overrides only
// satisfy the interface.
struct OddSource final : SpeedSourceParam {
    std::unique_ptr<SpeedSourceParam> Clone() const override { return std::make_unique<OddSource>(); }
    std::uint32_t GetType() const override { return 42; }
    std::uint32_t GetPayloadSize() const override { return 0; }
    bool Write(Stream&) const override { return true; }
    bool Read(StreamChunkReader&, Stream&, int) override { return true; }
    void ReadJson(const Json::Value&, int) override {}
    void WriteJson(Json::Value& object) const override { object["odd"] = 1; }
    bool Equals(const SpeedSourceParam&) const override { return true; }
};

TEST(TarvelDefinitionsTest, SpeedSourceJsonNamesTheKind)
{
    Json::Value value(5);
    std::unique_ptr<SpeedSourceParam> source = SpeedSourceParam::CreateByType(SPEED_SOURCE_DC);
    EXPECT_FALSE(ReadTypeFromJson(value, source));
    EXPECT_NE(source, nullptr);  // not an object: kept
    // The result is false here as for the non-object above, but this time the source is dropped:
    // the return value alone does not tell whether the old source is still there.
    EXPECT_FALSE(ReadTypeFromJson(Parse(R"({"type": "Tacho"})"), source));
    EXPECT_EQ(source, nullptr);
    ASSERT_TRUE(ReadTypeFromJson(Parse(R"({"type": "tacho", "board": 3})"), source));
    EXPECT_EQ(source->GetType(), SPEED_SOURCE_TACHO);

    Json::Value written;
    WriteSpeedSourceJson(written, source.get());
    EXPECT_EQ(written["type"].asString(), "tacho");
    // The value still holds the tacho object from the call above; a null source has to replace it
    // with null and not leave it behind.
    WriteSpeedSourceJson(written, nullptr);
    EXPECT_TRUE(written.isNull());
    OddSource odd;
    WriteSpeedSourceJson(written, &odd);
    EXPECT_EQ(written["type"].asString(), "???");
    EXPECT_EQ(written["odd"].asInt(), 1);
}

TEST(TarvelDefinitionsTest, WrittenDocumentReadsBackEqualAndIsPlainJson)
{
    // Machine 3 with parts 12 and 13, machine 5 with a single part: no stops, so the written
    // document (which has no stop flags for points) carries everything.
    const std::string doc = R"({"type": "root", "name": "Set", "subitems": [
      {"type": "machine", "id": 3, "subitems": [
        {"type": "machine_part", "id": 12, "subitems": [
          {"type": "point", "id": 1, "name": "P1", "speed_source": {"type": "value", "value": 12.5}}]},
        {"type": "machine_part", "id": 13, "subitems": [{"type": "point", "id": 2, "name": "P2"}]}]},
      {"type": "machine", "id": 5, "subitems": [{"type": "point", "id": 3, "name": "P3", "minimum_speed": 1}]}]})";
    TarvelDefinitions first;
    TarvelDefinitionReader(first).Read(Parse(doc));
    ASSERT_EQ(first.definitions.size(), 3u);
    // A measuring place carries channels and no point. Its AC sensor at index 2 is what the writer
    // turns into the member "2" of the sensor table.
    MeasDefinition group;
    MeasDefinition::MakeMeasuringPlace(group);
    group.content.channels.acSensors[2].sensitivity = 55.0f;
    std::vector<const MeasDefinition*> list{&group};
    for (const auto& d : first.definitions)
        list.push_back(&d);
    Json::Value written;
    ASSERT_TRUE(TarvelDefinitionWriter(L"Set", list).Write(written));
    // The machines and parts had no names in the input; the writer builds them from the kind and
    // the id.
    EXPECT_EQ(written["subitems"][0]["name"].asString(), "machine3");
    EXPECT_EQ(written["subitems"][0]["subitems"][0]["name"].asString(), "machinepart12");
    // Machine 5 has a single part, so the part level is left out and the point follows the machine
    // directly; machine 3 keeps the level to tell 12 from 13.
    EXPECT_EQ(written["subitems"][1]["subitems"][0]["type"].asString(), "point");
    EXPECT_EQ(written["sensors"]["2"]["sensitivity"].asFloat(), 55.0f);

    TarvelDefinitions second;
    TarvelDefinitionReader(second).Read(written);
    ASSERT_EQ(second.definitions.size(), first.definitions.size());
    for (std::size_t i = 0; i < first.definitions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(MeasDefinition::Equals(first.definitions[i], second.definitions[i]));
    }
    EXPECT_EQ(second.root.children.size(), 2u);
    EXPECT_EQ(second.sensors.at(2).sensitivity, 55.0f);

    Json::Value empty;
    // A list with a measuring place but no point gives no document: the writer returns false and
    // the value stays null.
    EXPECT_FALSE(TarvelDefinitionWriter(L"x", {&group}).Write(empty));
    EXPECT_TRUE(empty.isNull());

    if (std::system("/usr/bin/python3 --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 not available";
    km7test::TempDir dir;
    Json::StreamWriterBuilder writer;
    writer["useSpecialFloats"] = true;
    km7test::WriteAllText(dir / "script.tarvel", Json::writeString(writer, written));
    // Exits with 0 only if the file parses and the point under the second machine has the id 3.
    const std::string command = "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                                "sys.exit(0 if d['subitems'][1]['subitems'][0]['id']==3 else 1)\" " +
                                (dir / "script.tarvel").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace

// A "root" inside the tree is an ordinary item: starting the tree over there freed the items whose
// children were being read (found by fuzzing).
TEST(TarvelDefinitionsTest, ARootNestedInTheTreeIsAnOrdinaryItem)
{
    TarvelDefinitions defs;
    TarvelDefinitionReader(defs).Read(Parse(R"({"type": "root", "name": "plant", "id": 1, "subitems": [
        {"type": "machine", "id": 2, "subitems": [
            {"type": "root", "name": "inner", "id": 3, "subitems": [{"type": "machine_part", "id": 4}]},
            {"type": "machine_part", "id": 5}]}]})"));
    EXPECT_EQ(defs.name, L"plant");
    ASSERT_EQ(defs.root.children.size(), 1u);
    const TarvelDefinitionItem& machine = defs.root.children[0];
    ASSERT_EQ(machine.children.size(), 2u);
    EXPECT_EQ(machine.children[0].id, 3);
    ASSERT_EQ(machine.children[0].children.size(), 1u);
    EXPECT_EQ(machine.children[0].children[0].id, 4);
    // This part follows the inner root in the same list, so it shows that reading goes on with the
    // machine's children afterwards.
    EXPECT_EQ(machine.children[1].id, 5);
}
