/*
 * Tests the conversion of two shaft displacement probes at given angles into a u, v orbit. Set
 * takes only the angles and serves single points; Bind also attaches the input arrays that
 * ConvertArrays reads. The tests cover a case worked by hand, refused geometry and missing arrays,
 * agreement with stored reference rows, and output written over the inputs.
 */
#include "analysis/OrbitConverter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

namespace {

using SignalAnalysis::OrbitConverter;

const std::string DATA_DIR = KM7_TEST_DATA_DIR;

// The tolerance is absolute for expected values up to 1 in size and relative above that. The
// negated comparison makes NaN fail as well.
testing::AssertionResult Near(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "length " << actual.size() << " != " << expected.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance * std::max(1.0, std::fabs(expected[i])))) {
            return testing::AssertionFailure() << "index " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
    return testing::AssertionSuccess();
}

TEST(OrbitConverterTest, ProbesAt45And135GiveMinusOne)
{
    OrbitConverter c;
    ASSERT_TRUE(c.Set(45.0, 135.0));
    EXPECT_NEAR(c.GetD(), -1.0, 1e-15);
    // A shaft displaced along the first probe's direction reads x1 = 1, x2 = 0.
    const auto [u, v] = c.ConvertPoint(1.0, 0.0);
    EXPECT_NEAR(u, std::cos(135.0 * M_PI / 180.0), 1e-15);
    EXPECT_NEAR(v, -std::sin(135.0 * M_PI / 180.0), 1e-15);
}

TEST(OrbitConverterTest, ParallelProbesAndMissingArraysAreRefused)
{
    const double x[3] = {1, 2, 3};
    OrbitConverter c;
    EXPECT_FALSE(c.Set(30.0, 30.0));
    // Probes 0° or 180° apart measure along the same line, so the displacement across it cannot be
    // recovered.
    EXPECT_FALSE(c.Set(10.0, 190.0));
    ASSERT_TRUE(c.Bind(x, x, 3, 0.0, 90.0));
    EXPECT_EQ(c.GetCount(), 3u);
    // A refused Bind also drops the binding made before it, so the count falls from 3 to 0.
    EXPECT_FALSE(c.Bind(x, x, 3, 60.0, 60.0));
    EXPECT_EQ(c.GetCount(), 0u);
    EXPECT_FALSE(c.Bind(nullptr, x, 3, 0.0, 90.0));
    EXPECT_FALSE(c.Bind(x, nullptr, 3, 0.0, 90.0));
    EXPECT_EQ(c.GetCount(), 0u);
    // Nothing bound: the outputs are left alone.
    double u[3] = {7, 7, 7};
    double v[3] = {7, 7, 7};
    c.ConvertArrays(u, v, 3);
    EXPECT_EQ(u[0], 7.0);
    EXPECT_EQ(v[2], 7.0);
}

// One reference record: the probe angles a and b in degrees, the sample count, both inputs and the
// expected outputs.
struct ReferenceCase {
    double a = 0, b = 0;
    std::size_t n = 0;
    std::vector<double> x1, x2, u, v;
};

// Reads one labelled line of numbers. EXPECT is used because ASSERT cannot return from a function
// with a result; a wrong or missing label is reported and reading goes on.
std::vector<double> ReadRow(std::istream& in, const std::string& name)
{
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line);
    std::string label;
    fields >> label;
    EXPECT_EQ(label, name);
    std::vector<double> values;
    std::string token;
    while (fields >> token) {
        values.push_back(std::stod(token));
    }
    return values;
}

std::vector<ReferenceCase> LoadReference()
{
    std::ifstream in(DATA_DIR + "/orbit_reference.txt");
    std::vector<ReferenceCase> cases;
    std::string line;
    // Each record is a heading line followed by four rows in this fixed order. A file that cannot
    // be opened gives an empty list, which the caller's check on the number of cases catches.
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string label;
        ReferenceCase c;
        head >> label >> c.a >> c.b >> c.n;
        c.x1 = ReadRow(in, "x1");
        c.x2 = ReadRow(in, "x2");
        c.u = ReadRow(in, "u");
        c.v = ReadRow(in, "v");
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(OrbitConverterTest, ArraysAgreeWithPointsAndTheNumpyReference)
{
    const std::vector<ReferenceCase> cases = LoadReference();
    ASSERT_EQ(cases.size(), 4u);
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b << " n=" << c.n);
        ASSERT_EQ(c.x1.size(), c.n);
        OrbitConverter conv;
        ASSERT_TRUE(conv.Bind(c.x1.data(), c.x2.data(), c.n, c.a, c.b));
        std::vector<double> u(c.n), v(c.n);
        conv.ConvertArrays(u.data(), v.data(), c.n);
        EXPECT_TRUE(Near(u, c.u, 1e-12));
        EXPECT_TRUE(Near(v, c.v, 1e-12));
        for (std::size_t i = 0; i < c.n; ++i) {
            const auto [pu, pv] = conv.ConvertPoint(c.x1[i], c.x2[i]);
            // Exact equality, not a tolerance: the array and point conversions must yield
            // identical results.
            ASSERT_EQ(pu, u[i]) << "index " << i;
            ASSERT_EQ(pv, v[i]) << "index " << i;
        }
    }
}

TEST(OrbitConverterTest, ArraysMayBeConvertedInPlace)
{
    std::vector<double> x1 = {1, -2, 3, 0.5, 9};
    std::vector<double> x2 = {0.25, 4, -1, 2, -7};
    OrbitConverter reference;
    ASSERT_TRUE(reference.Set(20.0, 110.0));
    OrbitConverter conv;
    ASSERT_TRUE(conv.Bind(x1.data(), x2.data(), x1.size(), 20.0, 110.0));
    // The expected points are computed before the conversion overwrites x1 and x2.
    std::vector<std::pair<double, double>> expected;
    for (std::size_t i = 0; i < x1.size(); ++i) {
        expected.push_back(reference.ConvertPoint(x1[i], x2[i]));
    }
    // Outputs replace inputs, so both samples at an index must be read before either result is
    // stored; otherwise v would be computed from the new u.
    conv.ConvertArrays(x1.data(), x2.data(), x1.size());
    for (std::size_t i = 0; i < x1.size(); ++i) {
        EXPECT_EQ(x1[i], expected[i].first) << i;
        EXPECT_EQ(x2[i], expected[i].second) << i;
    }
}

}  // namespace
