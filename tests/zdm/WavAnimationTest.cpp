/*
 * Binds small made-up buffers to direction numbers and checks what a WavAnimation answers for
 * them. Waveform fills a buffer with a ramp, so a returned value names the sample that was picked.
 * The animation gets raw pointers while the tests keep ownership, and as a fixture member it is
 * destroyed after the buffers local to a test body. The last test also runs the written document
 * through an external python3.
 */
#include "zdm/WavAnimation.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBuffer.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <cstdio>
#include <fstream>

// The waveform animation's bindings of directions to time waveforms: the sample at a time (wrap
// both ways, snap to the grid), the amplitude, the channel match and the JSON document.

namespace {

using k6120::DataBuffer;

k6120::DataCellTypeParam SettingsOf(k6120::DataType type, std::uint8_t channel)
{
    // Both types have to be set before LoadKindDefaults, which works on them, and the channel
    // comes last so that the defaults cannot overwrite it. A kind without a channel returns a null
    // pointer here, and the argument is then dropped.
    k6120::DataCellTypeParam settings;
    settings.dataType = type;
    settings.baseDataType = k6120::DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    if (std::uint8_t* own = settings.GetChannel()) {
        *own = channel;
    }
    return settings;
}

// A time waveform of `samples` samples, sample i holding i (or nothing measured yet).
std::unique_ptr<DataBuffer> Waveform(std::uint32_t id, std::int32_t samples, std::uint8_t channel = 0,
                                     bool measured = true)
{
    auto buffer = k6120::MakeDataBuffer(SettingsOf(k6120::DATA_TYPE_TIME, channel), id);
    // Without a measurement the buffer keeps only its settings and identifier, and the sample
    // count is ignored.
    if (measured) {
        k6120::BlockHeader header;
        header.Init();
        header.pointId = id;
        header.lineCount = samples;
        buffer->Resize(samples);
        buffer->SetBlockHeader(header, false, true);
        // The array is fetched after Resize, so the pointer belongs to the final storage.
        // Recompute follows the loop because values derived from the samples must see the finished
        // ramp.
        double* values = buffer->GetMainArray();
        for (std::int32_t i = 0; i < samples; ++i) {
            values[i] = static_cast<double>(i);
        }
        buffer->Recompute();
    }
    return buffer;
}

class WavAnimationTest : public ::testing::Test {
protected:
    zdm::WavAnimation animation;
};

TEST_F(WavAnimationTest, TheSampleAtATimeWrapsBothWaysAndSnapsTheTime)
{
    auto buffer = Waveform(7, 1000);
    animation.SetBuffer(3, buffer.get());
    const double dt = buffer->GetLiveSettings().GetSampleInterval();
    // The interval divides the time in the trace below, and with zero the cases would all fall on
    // the same time.
    ASSERT_GT(dt, 0.0);
    struct Case {
        double t;
        double sample;
        double snapped;
    };
    // Rounding comes before wrapping, and the case -1.5 shows it: it rounds to -2 and wraps to
    // 998, whereas wrapping first would give 998.5 and then 999. In the same way 2005.2 rounds to
    // 2005 and leaves 5 after two periods of 1000.
    const Case cases[] = {
        {1000.4 * dt, 0.0, 0.0},          // one period on: the first sample again
        {-dt, 999.0, 999.0 * dt},         // before the start: the last sample
        {1.5 * dt, 2.0, 2.0 * dt},        // a half rounds away from zero
        {-1.5 * dt, 998.0, 998.0 * dt},   // also below zero
        {2000.0 * dt + 5.2 * dt, 5.0, 5.0 * dt},
        {0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t / dt);
        // GetDirValue writes the snapped time back through its argument, hence the copy. Samples
        // are whole numbers and compare exactly, while the time is a product with dt and needs a
        // tolerance.
        double t = c.t;
        EXPECT_EQ(animation.GetDirValue(3, t), c.sample);
        EXPECT_NEAR(t, c.snapped, 1e-12);
    }
}

TEST_F(WavAnimationTest, ADirectionWithoutUsableDataGivesZeroAndKeepsTheTime)
{
    auto empty = Waveform(8, 1000, 0, false);
    animation.SetBuffer(1, empty.get());
    animation.SetBuffer(2, nullptr);
    // Three ways to have no data: 1 is bound to an unmeasured buffer, 2 to null, and 9 was never
    // bound.
    for (std::int32_t direction : {1, 2, 9}) {
        SCOPED_TRACE(direction);
        double t = 0.1234;
        EXPECT_EQ(animation.GetDirValue(direction, t), 0.0);
        EXPECT_EQ(t, 0.1234);
        EXPECT_EQ(animation.GetDirAmplitude(direction), 0.0);
    }
    auto full = Waveform(9, 100);
    animation.SetBuffer(4, full.get());
    // The ramp runs from 0 to 99, so half the span would give 49.5. It cannot tell the largest
    // value from the full span, as both are 99.
    EXPECT_EQ(animation.GetDirAmplitude(4), 99.0);
}

TEST_F(WavAnimationTest, ChannelsMatchOnlyTheBoundDirectionsExactly)
{
    auto a = Waveform(5, 10, 0);
    auto b = Waveform(7, 10, 2);
    animation.SetBuffer(1, a.get());
    animation.SetBuffer(3, b.get());
    struct Case {
        const char* name;
        std::map<std::int32_t, std::uint8_t> channels;
        bool match;
    };
    // Directions 1 and 3 are bound to channels 0 and 2. The map must agree in size, directions and
    // channels, so neither a subset nor a superset matches.
    const Case cases[] = {
        {"same", {{1, 0}, {3, 2}}, true},
        {"one more", {{1, 0}, {3, 2}, {4, 1}}, false},
        {"one less", {{1, 0}}, false},
        {"other channel", {{1, 0}, {3, 1}}, false},
        {"other direction", {{1, 0}, {2, 2}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(animation.MatchesChannels(c.channels), c.match) << c.name;
    }
}

TEST_F(WavAnimationTest, BindingsComeBackByIdentifierAndMissingOrOtherBuffersStayUnbound)
{
    auto five = Waveform(5, 10);
    auto seven = Waveform(7, 10);
    auto spectrum = k6120::MakeDataBuffer(SettingsOf(k6120::DATA_TYPE_SPEC, 0), 9);
    // The document of an empty animation serves as the template, so the list is added to a layout
    // that ReadJson accepts.
    Json::Value document = animation.WriteJson();
    Json::Value& list = document["dirs to buffers"];
    // The pair 1/5 comes twice and must do no harm. Identifier 9 belongs to the spectrum, and 11
    // to none of the buffers handed over.
    for (const auto& [dir, buf] : std::vector<std::pair<int, int>>{{3, 7}, {1, 5}, {4, 9}, {6, 11}, {1, 5}}) {
        Json::Value element;
        element["dir id"] = dir;
        element["buf id"] = buf;
        list.append(element);
    }
    animation.ReadJson(document, {five.get(), seven.get(), spectrum.get()});
    EXPECT_EQ(animation.GetBuffer(1), five.get());
    EXPECT_EQ(animation.GetBuffer(3), seven.get());
    EXPECT_EQ(animation.GetBuffer(4), nullptr) << "not a time waveform";
    EXPECT_EQ(animation.GetBuffer(6), nullptr) << "no such buffer";
    // The identifier is kept although nothing is bound, so a later set of buffers can still supply
    // it.
    EXPECT_EQ(animation.GetDirBufferIds().at(6), 11u);

    // A new set of buffers: the identifiers bind again; the old buffers are gone.
    auto newSeven = Waveform(7, 20);
    // Direction 1 loses its pointer here but keeps identifier 5, which is why the next rebind
    // finds its buffer again.
    animation.RebindBuffers({newSeven.get()});
    EXPECT_EQ(animation.GetBuffer(3), newSeven.get());
    EXPECT_EQ(animation.GetBuffer(1), nullptr);
    EXPECT_EQ(animation.GetDirBufferIds().at(1), 5u);
    animation.RebindBuffers({five.get(), seven.get()});
    EXPECT_EQ(animation.GetBuffer(1), five.get());

    // A wrong type raises and changes nothing.
    Json::Value bad = document;
    // Element 0 is the pair 3/7. Only buffer 5 is offered, so a read that took effect would leave
    // direction 3 unbound, and the check below would notice.
    bad["dirs to buffers"][0]["dir id"] = "three";
    EXPECT_ANY_THROW(animation.ReadJson(bad, {five.get()}));
    EXPECT_EQ(animation.GetBuffer(3), seven.get());
}

// Read 3/7 then 1/5: python's json finds the elements sorted by direction.
TEST_F(WavAnimationTest, TheDocumentListsTheDirectionsInAscendingOrder)
{
    auto five = Waveform(5, 10);
    auto seven = Waveform(7, 10);
    Json::Value document = animation.WriteJson();
    Json::Value first;
    first["dir id"] = 3;
    first["buf id"] = 7;
    Json::Value second;
    second["dir id"] = 1;
    second["buf id"] = 5;
    document["dirs to buffers"].append(first);
    document["dirs to buffers"].append(second);
    animation.ReadJson(document, {five.get(), seven.get()});
    const Json::Value written = animation.WriteJson();
    ASSERT_EQ(written["dirs to buffers"].size(), 2u);
    EXPECT_EQ(written["dirs to buffers"][0]["dir id"].asInt(), 1);

    // The order has been checked by now, so a machine without python3 skips just the cross-check.
    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "python3 cannot be run";
    }
    km7test::TempDir dir;
    // The temporary streams close at the end of their statements, so both files are complete
    // before python opens them.
    std::ofstream(dir / "doc.json") << Json::writeString(Json::StreamWriterBuilder(), written);
    std::ofstream(dir / "check.py") << "import json, sys\n"
                                       "d = json.load(open(sys.argv[1]))['dirs to buffers']\n"
                                       "assert d == [{'dir id': 1, 'buf id': 5}, {'dir id': 3, 'buf id': 7}], d\n"
                                       "print('ok')\n";
    // Standard error is merged in, so a failed python assertion shows its list in the test's
    // message. The quotes keep paths with blanks whole.
    const std::string command =
        km7test::Python3() + " '" + (dir / "check.py").string() + "' '" + (dir / "doc.json").string() + "' 2>&1";
    std::string out;
    // If the pipe cannot be opened, the output stays empty and the comparison below fails.
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
    }
    EXPECT_EQ(out, "ok\n");
}

}  // namespace
