#include "projects/DemoProject.hpp"
#include "projects/ProjectAnalyser.hpp"
#include "settings/Spans.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include "TestPaths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace k6120;

struct Tone {
    double low = 1e9;
    double high = 0.0;
};

// The frequency span of one shipped demo profile: lines of "samples frequency rms".
Tone ReadProfile(const fs::path& path)
{
    std::ifstream in(path);
    Tone tone;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double samples = 0.0, frequency = 0.0, rms = 0.0;
        if (fields >> samples >> frequency >> rms) {
            tone.low = std::min(tone.low, frequency);
            tone.high = std::max(tone.high, frequency);
        }
    }
    return tone;
}

// The demo project written at a first start measures its spectrum so that the demo machine's
// tones (the shipped profiles, near 25, 50 and 89 Hz) lie apart on the first picture: each inside
// the range, well apart in lines, and spread over the axis rather than on its left edge.
TEST(DemoProjectTest, TheDemoSpectrumShowsTheDemoMachinesTonesApart)
{
    km7test::TempDir root;
    ASSERT_EQ(EnsureDemoProject(root.Wide()), 0);
    ProjectAnalyser project;
    ASSERT_EQ(project.Open(root.Wide(), DEMO_PROJECT_NAME, true), 0);
    const MeasDefinition* spectrum = nullptr;
    for (const auto& record : project.GetRecords()) {
        if (record->Name() == "Spectrum") {
            spectrum = record.get();
        }
    }
    ASSERT_NE(spectrum, nullptr);
    const DataCellTypeParam& settings = spectrum->content.settings.definition;
    ASSERT_EQ(settings.dataType, DATA_TYPE_SPEC);
    const std::int32_t lines = settings.block.spectrum.lines;
    const double range = settings.block.spectrum.range;
    EXPECT_EQ(lines, DEMO_SPECTRUM_LINES);
    EXPECT_EQ(range, DEMO_SPECTRUM_RANGE_HZ);

    // The spacing the spectrum is computed with: the measurement's rate over its block.
    const double rate = settings.GetSampleRate();
    const double block = SamplesForSpan(lines);
    ASSERT_GT(rate, 0.0);
    const double spacing = rate / block;
    EXPECT_NEAR(spacing, range / lines, 1e-9);
    EXPECT_LE(block / rate, 2.0) << "seconds of signal a spectrum needs";

    const fs::path demo = fs::path(KM7_SOURCE_DIR) / "resources" / "demo";
    std::vector<Tone> tones;
    for (const char* name : {"machine.txt", "demo1.txt", "demo2.txt"}) {
        tones.push_back(ReadProfile(demo / name));
        ASSERT_GT(tones.back().high, 0.0) << name;
    }
    std::sort(tones.begin(), tones.end(), [](const Tone& a, const Tone& b) { return a.low < b.low; });
    EXPECT_LT(tones.back().high / spacing, lines - 10) << "the highest tone lies inside the range";
    EXPECT_GT(tones.back().high, range / 4) << "the tones spread over the axis";
    for (std::size_t i = 1; i < tones.size(); ++i) {
        EXPECT_GE((tones[i].low - tones[i - 1].high) / spacing, 10.0) << "lines between tone " << i - 1 << " and " << i;
    }
    EXPECT_GE(tones.front().low / spacing, 10.0) << "the lowest tone stands clear of line 0";
}

}  // namespace
