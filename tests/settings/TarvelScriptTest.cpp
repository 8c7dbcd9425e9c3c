/*
 * Checks the script container and its file format with small fake records in place of the carried
 * ones, and at the end with the real records. FakeTypes hands the fakes to TarvelScriptT;
 * FilledScript builds a script with content in its lists and header, WriteToBytes and
 * ReadFromBytes move scripts through memory, and the file tests go through Save and Load. The byte
 * layout is pinned by offsets, and the fakes' fixed sizes of 28, 9 and 8 bytes keep those easy to
 * compute.
 */
#include "settings/TarvelScript.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

namespace {

using namespace k6120;

// Small stand-ins for the carried records, stored as plain blocks.
// Group block: u32 length 28, i32 id, i32[4] sensors, i32 tacho.
struct FakeGroup {
    std::int32_t id = -1;
    std::array<std::int32_t, 4> sensors{};
    std::int32_t tacho = 0;
    bool Read(Stream& stream)
    {
        StreamChunkReader r;
        return r.Begin(stream) && r.ReadValue(id) && r.ReadValue(sensors[0]) && r.ReadValue(sensors[1]) &&
               r.ReadValue(sensors[2]) && r.ReadValue(sensors[3]) && r.ReadValue(tacho) && r.End();
    }
    bool Write(Stream& stream)
    {
        StreamChunkWriter w;
        // 28 counts the length word itself: 4 + 4 + 16 + 4. It has to match the bytes written here
        // and GetStoredSize.
        return w.Begin(stream, 28) && w.WriteValue(id) && w.WriteRaw(sensors.data(), 16) && w.WriteValue(tacho) &&
               w.End();
    }
    std::uint32_t GetStoredSize() const { return 28; }
    bool Equals(const FakeGroup& o) const { return id == o.id && sensors == o.sensors && tacho == o.tacho; }
};

// Definition block: u32 length 9, u32 id, u8 channel. `unstored` is compared but not stored
// (a record that reads back differently); `failWrite` makes the write fail half-way.
struct FakeDefinition {
    std::uint32_t id = 0;
    std::uint8_t channel = 0;
    std::int32_t unstored = 0;
    bool failWrite = false;
    bool Read(Stream& stream)
    {
        StreamChunkReader r;
        return r.Begin(stream) && r.ReadValue(id) && r.ReadValue(channel) && r.End();
    }
    bool Write(Stream& stream)
    {
        StreamChunkWriter w;
        if (!w.Begin(stream, 9) || !w.WriteValue(id)) {
            return false;
        }
        if (failWrite) {
            // Sets the error on the stream as a failing file would; the id is already written by
            // then, and Save is expected to return this code.
            stream.error = FileErrorCode::Write;
            return false;
        }
        return w.WriteValue(channel) && w.End();
    }
    std::uint32_t GetStoredSize() const { return 9; }
    // `unstored` stays 0 in a freshly read record, so an original with 1 there differs from its
    // copy.
    bool Equals(const FakeDefinition& o) const { return id == o.id && channel == o.channel && unstored == o.unstored; }
};

struct FakeAlarm {
    std::uint32_t value = 0;
    bool Read(Stream& stream)
    {
        StreamChunkReader r;
        return r.Begin(stream) && r.ReadValue(value) && r.End();
    }
    bool Write(Stream& stream)
    {
        StreamChunkWriter w;
        return w.Begin(stream, 8) && w.WriteValue(value) && w.End();
    }
    std::uint32_t GetStoredSize() const { return 8; }
    bool Equals(const FakeAlarm& o) const { return value == o.value; }
};

// The template takes its record types and the few operations that depend on them from here.
// Sensors and tachos are plain numbers, so a merge can be checked by comparing integers.
struct FakeTypes {
    using GroupSettings = FakeGroup;
    using Definition = FakeDefinition;
    using RelayAlarm = FakeAlarm;
    using Sensor = std::int32_t;
    using Tacho = std::int32_t;
    // The position counts within one group, 0 to 3: channel 9 arrives as position 1 of group 2.
    static void SetAcSensor(FakeGroup& g, int position, const std::int32_t& sensor) { g.sensors[position] = sensor; }
    static void SetTacho(FakeGroup& g, const std::int32_t& tacho) { g.tacho = tacho; }
    static std::uint8_t PointChannel(const FakeDefinition& d) { return d.channel; }
    static void BuildChain(FakeGroup& out, const std::vector<const FakeGroup*>& groups)
    {
        // front() needs at least one group; a script without groups has to give the default chain
        // without coming here. The tacho is used to report how many groups were passed.
        out = *groups.front();
        out.tacho = static_cast<std::int32_t>(groups.size());
    }
};

using Script = TarvelScriptT<FakeTypes>;
using Entry = TarvelEntryT<FakeDefinition>;

// The script is not const because writing brings its counts in line with the lists. The stream
// works on the local vector, so it is detached before the vector is returned.
std::vector<std::uint8_t> WriteToBytes(Script& script)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    EXPECT_EQ(script.Write(stream), 0);
    stream.Detach();
    return bytes;
}

// The bytes are taken by value, so the stream gets a buffer of its own and the caller's copy can
// be reused for the next damaged variant.
int ReadFromBytes(Script& script, std::vector<std::uint8_t> bytes)
{
    StreamMem stream;
    stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return script.Read(stream);
}

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // Copied with memcpy because fields lie at odd offsets, such as 279 or 61, where a cast
    // pointer would be misaligned.
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

Script FilledScript()
{
    Script script;
    // The lists get their sizes first, since the setters below address groups and definitions by
    // index.
    script.Resize(2, 3);
    for (std::uint32_t i = 0; i < 2; ++i) {
        Script::Group group;
        group.settings.id = static_cast<std::int32_t>(10 + i);
        group.acEnabled = {1, 0, 1, 0};
        group.dcEnabled = {0, 1, 0, 0};
        group.tachoEnabled = 1;
        group.reserved[31] = 0x5A;
        script.SetGroup(i, group);
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        script.SetDefinition(i, FakeDefinition{100 + i, static_cast<std::uint8_t>(i), 0, false});
    }
    script.SetHeaderWord(0xCAFE);
    const std::uint8_t options[4] = {0, 1, 1, 0};
    script.SetOptions(options, 4);
    script.reserved[3] = 9;
    script.settings.id = 77;
    script.settings.data[5] = 3;
    script.relayAlarms = {FakeAlarm{1}, FakeAlarm{2}};
    LoopOutputSettings loop;
    loop.enabled = true;
    loop.outputNumber = 2;
    loop.measurementId = 55;
    loop.valueAt20mA = 12.5;
    loop.name = u"Loop \u00e9";
    script.loopOutputs = {loop, LoopOutputSettings{}};
    Entry entry;
    entry.definition = FakeDefinition{7, 3, 0, false};
    entry.condition.name = u"cond";
    entry.condition.conditionType = CONDITION_WITHIN;
    entry.condition.limit = 1.5;
    entry.condition.upperLimit = 4.0;
    script.entries = {entry};
    script.SetTailFlag1(true);
    // U+1F600 takes two UTF-16 units, so a length counted in characters would come out too short.
    script.name = u"Plan \U0001F600";
    script.tailFlag2 = true;
    return script;
}

TEST(TarvelScript, EmptyScriptIsTheVersionWordAndA293ByteHeader)
{
    Script script;
    EXPECT_EQ(script.HeaderSize(), 293u);
    const std::vector<std::uint8_t> bytes = WriteToBytes(script);
    ASSERT_EQ(bytes.size(), 4u + 293u);
    EXPECT_EQ(U32At(bytes, 0), 1u);          // version
    EXPECT_EQ(U32At(bytes, 4), 293u);        // header length
    EXPECT_EQ(U32At(bytes, 8), 0u);          // groups
    EXPECT_EQ(U32At(bytes, 12), 0u);         // definitions
    EXPECT_EQ(bytes[20], 1);                 // first option
    // The settings block starts at 52 of the header and ends at 52 + 223 = 275, where three list
    // counts of 4 bytes follow. Then tailFlag1 at 287, the name's byte count at 288 and one last
    // byte make 293. The extra 4 is the version word.
    EXPECT_EQ(U32At(bytes, 4 + 52), 223u);   // settings record block
    EXPECT_EQ(U32At(bytes, 4 + 275), 0u);    // relay alarms
    EXPECT_EQ(U32At(bytes, 4 + 279), 0u);    // loop outputs
    EXPECT_EQ(U32At(bytes, 4 + 283), 0u);    // entries
    EXPECT_EQ(U32At(bytes, 4 + 288), 0u);    // name byte count after tailFlag1
    Script back;
    back.headerWord = 5;
    EXPECT_EQ(ReadFromBytes(back, bytes), 0);
    EXPECT_TRUE(Script::Equals(back, script));
}

TEST(TarvelScript, GroupsDefinitionsAndHeaderRoundTripThroughTheFile)
{
    km7test::TempDir dir;
    Script script = FilledScript();
    script.groupCount = 9;  // disagrees with the list: the list's size is written
    ASSERT_EQ(script.Save(dir.Wide() + L"/script.k20"), 0);
    // Save corrects the count in the script itself, not only in the file.
    EXPECT_EQ(script.groupCount, 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "script.k20.tmp"));

    Script back;
    back.leadWord = 3;
    ASSERT_EQ(back.LoadFromFolder(dir.Wide()), 0);
    EXPECT_TRUE(Script::Equals(back, script));
    ASSERT_EQ(back.groups.size(), 2u);
    EXPECT_EQ(back.groups[1].settings.id, 11);
    EXPECT_EQ(back.groups[1].reserved[31], 0x5A);
    EXPECT_EQ(back.definitions[2].definition.id, 102u);
    EXPECT_EQ(back.name, u"Plan \U0001F600");
    EXPECT_EQ(back.entries[0].condition.upperLimit, 4.0);
    EXPECT_EQ(back.leadWord, 0u);
    std::uint8_t options[4] = {};
    back.GetOptions(options, 3);  // too small: nothing copied
    EXPECT_EQ(options[1], 0);
    back.GetOptions(options, 4);
    EXPECT_EQ(options[1], 1);

    FakeGroup chain;
    back.GetGroupChain(chain);
    // FakeTypes::BuildChain copies the first group, id 10, and leaves the number of groups, 2, in
    // the tacho.
    EXPECT_EQ(chain.id, 10);
    EXPECT_EQ(chain.tacho, 2);
    Script none;
    // With no groups the output is set back to the default and does not keep the chain from the
    // call above.
    none.GetGroupChain(chain);
    EXPECT_TRUE(chain.Equals(FakeGroup{}));
}

TEST(TarvelScript, FailedSaveKeepsTheLastGoodScript)
{
    km7test::TempDir dir;
    const std::wstring path = dir.Wide() + L"/script.k20";
    Script good = FilledScript();
    ASSERT_EQ(good.Save(path), 0);
    const auto goodBytes = km7test::ReadAllBytes(dir / "script.k20");

    // A write error half-way.
    Script broken = FilledScript();
    // The second of three definitions fails, when a part of the file is already written. The
    // failure must hit only the temporary copy, which is then removed.
    broken.definitions[1].definition.failWrite = true;
    EXPECT_EQ(broken.Save(path), FileErrorCode::Write);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "script.k20"), goodBytes);
    EXPECT_FALSE(std::filesystem::exists(dir / "script.k20.tmp"));

    // A copy that reads back differently is not put in place.
    Script lossy = FilledScript();
    lossy.definitions[0].definition.unstored = 1;
    // Save reads the temporary copy back and compares it before it replaces the old file; here
    // `unstored` is 1 in memory and 0 in the copy.
    EXPECT_EQ(lossy.Save(path), FileErrorCode::ValidityError);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "script.k20"), goodBytes);
    EXPECT_FALSE(std::filesystem::exists(dir / "script.k20.tmp"));

    // A folder that does not exist: nothing opened.
    EXPECT_EQ(good.Save(dir.Wide() + L"/missing/script.k20"), FileErrorCode::FileDescriptor);

    // A good save keeps the previous script as the backup.
    Script next = FilledScript();
    next.name = u"next";
    ASSERT_EQ(next.Save(path), 0);
    EXPECT_EQ(km7test::ReadAllBytes(dir / "script.k20.backup"), goodBytes);
    Script back;
    ASSERT_EQ(back.Load(path), 0);
    EXPECT_EQ(back.name, u"next");
}

TEST(TarvelScript, BadVersionDamageAndTruncation)
{
    Script script = FilledScript();
    std::vector<std::uint8_t> bytes = WriteToBytes(script);

    std::vector<std::uint8_t> version2 = bytes;
    // The version is the first word, low byte first, so this makes it 2.
    version2[0] = 2;
    Script other = FilledScript();
    other.Clear();
    EXPECT_EQ(ReadFromBytes(other, version2), FileErrorCode::BadVersion);
    EXPECT_TRUE(other.groups.empty());

    // A damaged group count the file cannot hold is refused before anything is allocated.
    std::vector<std::uint8_t> huge = bytes;
    const std::uint32_t count = 0xFFFFFFF0u;
    std::memcpy(huge.data() + 8, &count, 4);
    Script damaged;
    EXPECT_EQ(ReadFromBytes(damaged, huge), FileErrorCode::StructSizeError);
    EXPECT_TRUE(damaged.groups.empty());

    // Every cut fails cleanly, with the lists of a Load emptied.
    km7test::TempDir dir;
    // Runs from the empty file to one byte short of the whole; `n` is added to a failure to name
    // the cut.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        km7test::WriteAllBytes(dir / "cut.k20", cut);
        Script back;
        const int result = back.Load(dir.Wide() + L"/cut.k20");
        EXPECT_NE(result, 0) << n;
        EXPECT_TRUE(back.groups.empty() && back.definitions.empty()) << n;
        EXPECT_EQ(back.groupCount, 0u);
    }
    Script missing;
    EXPECT_EQ(missing.Load(dir.Wide() + L"/none.k20"), FileErrorCode::FileDescriptor);
}

TEST(TarvelScript, MergeAddsGroupsInputsAndDefinitions)
{
    Script script;
    TarvelPointSetT<FakeTypes> points;
    points.name = u"points";
    // Channel 9 means group 9 / 4 = 2, input 1, so three groups are needed although only two
    // points exist. The pairs below give the channel first and the sensor second.
    points.definitions = {FakeDefinition{1, 0, 0, false}, FakeDefinition{2, 9, 0, false}};
    points.sensors = {{9, 900}, {0, 100}};
    std::vector<FakeGroup> defaults(2);
    defaults[0].id = 50;
    defaults[1].id = 51;
    script.Merge(points, defaults);
    EXPECT_EQ(script.name, u"points");
    ASSERT_EQ(script.groups.size(), 3u);
    EXPECT_EQ(script.groupCount, 3u);
    EXPECT_EQ(script.groups[0].settings.id, 50);
    EXPECT_EQ(script.groups[2].settings.id, -1);  // beyond the defaults: default settings
    EXPECT_EQ(script.groups[2].acEnabled[1], 1);
    EXPECT_EQ(script.groups[2].settings.sensors[1], 900);
    EXPECT_EQ(script.groups[0].settings.sensors[0], 100);
    EXPECT_EQ(script.definitionCount, 2u);

    // An input already in use keeps its sensor; definitions are appended again; a named script
    // keeps its name; a tacho of group 70 counts as channel 4 × 70 kept to 8 bits (24).
    points.name = u"other";
    points.sensors = {{9, 999}};
    // The tachos are keyed by group. 4 × 70 = 280 leaves 24 in 8 bits, which is group 24 / 4 = 6,
    // so the script grows to 7 groups; the tacho of group 1 goes to an existing one.
    points.tachos = {{70, 5}, {1, 6}};
    points.definitions.resize(1);
    script.Merge(points, defaults);
    EXPECT_EQ(script.name, u"points");
    EXPECT_EQ(script.groups[2].settings.sensors[1], 900);
    EXPECT_EQ(script.groups.size(), 7u);
    EXPECT_EQ(script.groups[1].tachoEnabled, 1);
    EXPECT_EQ(script.groups[1].settings.tacho, 6);
    EXPECT_EQ(script.definitions.size(), 3u);
    EXPECT_EQ(script.definitionCount, 3u);
}

TEST(TarvelEntry, BlocksAndConditions)
{
    Entry entry;
    entry.Reset([](FakeDefinition& d) { d.channel = 4; });
    EXPECT_EQ(entry.definition.channel, 4);
    EXPECT_EQ(entry.condition.GetStoredSize(), 28u);
    EXPECT_EQ(entry.BlockSize(), 4u + 9u + 28u);
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    ASSERT_TRUE(entry.Write(stream));
    stream.Detach();
    ASSERT_EQ(bytes.size(), entry.BlockSize());
    // The condition starts behind the entry's length word and the 9 byte definition, at 4 + 9 =
    // 13, with its own length.
    EXPECT_EQ(U32At(bytes, 13), 28u);

    // A block that holds only the definition reads with the default condition.
    std::vector<std::uint8_t> shortBlock(bytes.begin(), bytes.begin() + 13);
    // The length word still says 41; it has to be cut to 13 or the block would claim bytes that
    // are gone.
    const std::uint32_t length = 13;
    std::memcpy(shortBlock.data(), &length, 4);
    StreamMem in;
    in.Attach(shortBlock.data(), static_cast<std::uint32_t>(shortBlock.size()));
    Entry back;
    back.condition.conditionType = 4;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.condition.conditionType, 0u);
    EXPECT_EQ(back.condition.upperLimit, DBL_MAX);
    EXPECT_TRUE(back.Equals(entry));

    TarvelCondition c;
    // With limits 2 and 4: type 1 holds up to 2 inclusive, 2 from 2 upwards, 4 between both, and 0
    // holds even for DBL_MAX. Types 3 and 5 are expected to fail at the limit itself. FLT_MAX
    // satisfies none of the types 1, 2 and 4, not even type 2, where its size alone would be
    // enough.
    struct Case {
        std::uint32_t type;
        double value;
        bool holds;
    } cases[] = {
        {0, DBL_MAX, true},  {1, 2.0, true},     {1, 2.5, false},          {2, 2.0, true},
        {2, 1.0, false},     {4, 3.0, true},     {4, 5.0, false},          {3, 2.0, false},
        {5, 2.0, false},     {1, FLT_MAX, false}, {2, static_cast<double>(FLT_MAX), false},
        {4, static_cast<double>(FLT_MAX), false},
    };
    c.limit = 2.0;
    c.upperLimit = 4.0;
    for (const Case& k : cases) {
        c.conditionType = k.type;
        EXPECT_EQ(c.Holds(k.value), k.holds) << k.type << " " << k.value;
    }
    c.conditionType = CONDITION_AT_MOST;
    // A bool is compared as 0 or 1: 0 is at most 2, and from 1 to 4 the 1 lies inside and the 0
    // outside.
    EXPECT_TRUE(c.Holds(false));
    c.conditionType = CONDITION_WITHIN;
    c.limit = 1.0;
    EXPECT_TRUE(c.Holds(true));
    EXPECT_FALSE(c.Holds(false));

    EXPECT_FALSE(IsConditionKind(DATA_TYPE_TIME));
    EXPECT_FALSE(IsConditionKind(DATA_TYPE_SPEC));
    EXPECT_TRUE(IsConditionKind(DATA_TYPE_BINARY_INPUT));
    EXPECT_TRUE(IsConditionKind(DATA_TYPE_VFD_BEARING));
}

TEST(TarvelScript, LoopOutputBlock)
{
    LoopOutputSettings loop;
    loop.name = u"ab";
    // NaN differs from itself under ==, so the Equals at the end can hold only if this member is
    // not compared that way.
    loop.currentOnFault = std::nan("");
    // 61 bytes of fixed part, 4 for the name's byte count and 4 for "ab" in UTF-16.
    EXPECT_EQ(loop.BlockSize(), 69u);
    std::vector<std::uint8_t> bytes;
    StreamMem out;
    out.AttachVector(&bytes);
    ASSERT_TRUE(loop.Write(out));
    out.Detach();
    ASSERT_EQ(bytes.size(), 69u);
    EXPECT_EQ(U32At(bytes, 61), 4u);
    bytes[4] = 7;  // enabled above 1 reads as 1
    StreamMem in;
    in.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    LoopOutputSettings back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_TRUE(back.enabled);
    back.enabled = false;
    EXPECT_TRUE(back.Equals(loop));
}

}  // namespace

namespace {

TEST(TarvelScript, RealRecordsRoundTrip)
{
    using namespace k6120;
    TarvelScript empty;
    std::vector<std::uint8_t> bytes;
    StreamMem out;
    out.AttachVector(&bytes);
    ASSERT_EQ(empty.Write(out), 0);
    out.Detach();
    // Same size as with the fakes: the header of an empty script does not depend on the record
    // types.
    EXPECT_EQ(bytes.size(), 4u + 293u);

    km7test::TempDir dir;
    TarvelScript script;
    script.Resize(2, 2);
    script.groups[1].acEnabled[2] = 1;
    for (std::size_t i = 0; i < 2; ++i) {
        MeasDefinition definition = MeasDefinition::Default();
        MeasDefinition::MakeMeasurement(definition);
        definition.id = static_cast<std::uint32_t>(20 + i);
        definition.content.settings.definition.dataType = DATA_TYPE_TARVEL_POINT;
        definition.content.settings.definition.block.tarvelPoint = TarvelPointSettings{};
        definition.content.settings.definition.block.tarvelPoint.channel = static_cast<std::uint8_t>(5 + i);
        script.SetDefinition(i, definition);
    }
    ASSERT_EQ(script.Save(dir.Wide() + L"/script.k20"), 0);
    TarvelScript back;
    ASSERT_EQ(back.LoadFromFolder(dir.Wide()), 0);
    EXPECT_TRUE(TarvelScript::Equals(back, script));
    EXPECT_EQ(back.definitions[1].definition.content.settings.definition.block.tarvelPoint.channel, 6);
    EXPECT_EQ(back.groups[1].acEnabled[2], 1);

    TarvelGroupSettings chain;
    back.GetGroupChain(chain);
    // The chain built from both groups must split again into two settings.
    EXPECT_EQ(ChannelGroupSettings::ListChain(chain).size(), 2u);
}

}  // namespace
