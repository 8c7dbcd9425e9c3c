/*
 * Checks a histogram with logarithmic classes that keeps separate counts for positive values,
 * negative values and zeros, along with its stored form. Values enter through Add or through a
 * DensityHistogramView, and the class is found from the magnitude with a base and a number of
 * bands per interval. The stored form is a chunk that begins with its own size. Bytes builds such
 * chunks by hand, Written and ReadFrom pass them through a memory stream, and Sample gives a
 * filled histogram for comparing results or for showing that a read replaced or kept the old
 * content.
 */
#include "units/DensityHistogram.hpp"

#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include "TestPaths.hpp"

using namespace k6120;

namespace {

// Little-endian bytes built by hand, independently of the writer.
class Bytes {
public:
    // Returns the object itself so that a whole chunk can be written as one chain of calls.
    Bytes& U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            // The lowest byte goes first: 0x12345678 is stored as 78 56 34 12.
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    std::vector<std::uint8_t> Get() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Gives the stored form of a histogram as bytes. A failed write is reported as a test failure, but
// the bytes are still returned.
std::vector<std::uint8_t> Written(const DensityHistogram& histogram)
{
    std::vector<std::uint8_t> bytes;
    StreamMem stream;
    stream.AttachVector(&bytes);
    EXPECT_TRUE(histogram.Write(stream));
    // The stream was attached to the local vector, so it lets go before the vector is handed back.
    stream.Detach();
    return bytes;
}

// Reads from a copy of the bytes; `error` gets the stream's code.
bool ReadFrom(std::vector<std::uint8_t> bytes, DensityHistogram& histogram, int* error = nullptr)
{
    // The stream works on the by-value parameter, which lives until the function returns, so the
    // caller's bytes stay untouched.
    StreamMem stream;
    stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const bool ok = histogram.Read(stream);
    if (error != nullptr) {
        *error = stream.error;
    }
    return ok;
}

// Uses settings that differ from the defaults of base 2 and 5 bands, a negative class number and
// unequal map sizes, so that a mixed-up field or sign shows in the comparison.
DensityHistogram Sample()
{
    DensityHistogram h;
    h.base = 10;
    h.bandsPerInterval = 5;
    h.zeroCount = 2;
    h.positive = {{-3, 1}, {14, 7}};
    h.negative = {{2, 4}};
    return h;
}

// Each row of the data file is a kind, base, bands and two values. For "class" these are a number
// and its class, otherwise a class and its lower bound. Bounds are compared exactly, without a
// tolerance.
TEST(DensityHistogramTest, ClassesAndBoundsAgreeWithPythonReference)
{
    // data/density_classes.py: values on and beside decade and octave edges, pow form of the width.
    std::ifstream file(std::string(KM7_TEST_DATA_DIR) + "/density_classes.txt");
    ASSERT_TRUE(file.is_open());
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream in(line);
        std::string kind;
        DensityHistogram h;
        std::string a;
        std::string b;
        in >> kind >> h.base >> h.bandsPerInterval >> a >> b;
        SCOPED_TRACE(line);
        if (kind == "class") {
            const double x = std::stod(a);
            const auto expected = static_cast<std::int32_t>(std::stol(b));
            ASSERT_EQ(h.ClassOf(x), expected);
            // Smaller magnitudes would be counted as zeros and reach neither map. The histogram is
            // new for each row, so both counts must be exactly 1, in the same class for x and -x.
            if (x >= DensityHistogram::ZERO_LIMIT) {
                h.Add(x);
                h.Add(-x);
                EXPECT_EQ(h.positive[expected], 1);
                EXPECT_EQ(h.negative[expected], 1);
            }
        } else {
            EXPECT_EQ(h.ClassLowerBound(std::stoi(a)), std::stod(b));
        }
        ++checked;
    }
    // Guards against a data file that opens but is empty or cut short, which would otherwise pass
    // without checking much.
    EXPECT_GT(checked, 400);
}

// Classes are rounded down, also below 1. In octaves, log2(10) * 5 is 16.6 and gives 16, while
// log2(0.1) * 5 is -16.6 and gives -17. Negative values use the class of their magnitude in the
// other map, and base 0 acts as base 2.
TEST(DensityHistogramTest, ClassesOfTheDocumentedCases)
{
    struct Case {
        const char* name;
        std::int32_t base;
        std::int32_t bands;
        double x;
        std::int32_t bin;
        bool negative;
    };
    const Case cases[] = {
        {"octave 1.0", 2, 5, 1.0, 0, false},      {"octave 1.5", 2, 5, 1.5, 2, false},
        {"octave 10", 2, 5, 10.0, 16, false},     {"octave 0.1", 2, 5, 0.1, -17, false},
        {"octave -1.5", 2, 5, -1.5, 2, true},     {"base 0 as octave", 0, 5, 10.0, 16, false},
        {"decade 1000", 10, 5, 1000.0, 14, false}, {"decade 10", 10, 5, 10.0, 4, false},
        {"decade 0.5", 10, 5, 0.5, -2, false},    {"decade -1000", 10, 5, -1000.0, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DensityHistogram h;
        h.base = c.base;
        h.bandsPerInterval = c.bands;
        EXPECT_TRUE(h.Add(c.x));
        EXPECT_EQ((c.negative ? h.negative : h.positive), (DensityBinCounts{{c.bin, 1}}));
        EXPECT_EQ(h.zeroCount, 0);
    }
    // The width is slightly more than 0.2, and this decides values on a decade edge: 3 /
    // 0.20000000000000004 stays just under 15, so 1000 is in class 14, and 10 is in class 4 and
    // not 5.
    EXPECT_EQ(LogBinWidth(10, 5).Get(), 0.20000000000000004);
    EXPECT_EQ(LogBinWidth(std::pair{0, 5}).Get(), LogBinWidth(2, 5).Get());
}

// Magnitudes this small are accepted and counted, but as zeros whatever their sign, so no
// logarithm of zero is needed.
TEST(DensityHistogramTest, TinyMagnitudesCountAsZeros)
{
    DensityHistogram h;
    for (const double x : {1e-33, -1e-33, 1e-40, 0.0, -0.0}) {
        EXPECT_TRUE(h.Add(x));
    }
    EXPECT_EQ(h.zeroCount, 5);
    EXPECT_TRUE(h.positive.empty());
    EXPECT_TRUE(h.negative.empty());
}

TEST(DensityHistogramTest, TotalCountAndClear)
{
    DensityHistogram h;
    h.base = 10;
    for (const double x : {1.0, 2.0, 300.0, -4.0, -5.0, 0.0}) {
        h.Add(x);
    }
    // The total covers all three groups: three positive values, two negative ones and one zero.
    EXPECT_EQ(h.TotalCount(), 6);
    h.Clear();
    EXPECT_EQ(h.TotalCount(), 0);
    // Clear drops the counts but keeps the class settings.
    EXPECT_EQ(h.base, 10);
    EXPECT_EQ(h.bandsPerInterval, 5);
}

// Add reports false and changes no count when the value is not finite, the settings give no usable
// width, or the class number does not fit. In the last case log2(1e300) is about 997, and times
// INT32_MAX it is far beyond 32 bits.
TEST(DensityHistogramTest, ValuesThatCannotBeClassedAreNotCounted)
{
    struct Case {
        const char* name;
        std::int32_t base;
        std::int32_t bands;
        double x;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"NaN", 2, 5, std::nan("")},
        {"infinity", 2, 5, inf},
        {"minus infinity", 2, 5, -inf},
        {"base 1: zero width", 1, 5, 5.0},
        {"negative base", -10, 5, 5.0},
        {"no bands", 2, 0, 5.0},
        {"negative bands", 2, -3, 5.0},
        {"class beyond 32 bits", 2, INT32_MAX, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DensityHistogram h;
        h.base = c.base;
        h.bandsPerInterval = c.bands;
        EXPECT_FALSE(h.Add(c.x));
        // The view is made over the same histogram, so the total below covers both refused
        // attempts.
        DensityHistogramView view(h);
        EXPECT_FALSE(view.AddValue(c.x));
        EXPECT_EQ(h.TotalCount(), 0);
        EXPECT_FALSE(h.ClassOf(std::fabs(c.x)).has_value());
    }
}

TEST(DensityHistogramTest, CountsStopAtTheLargest32BitValue)
{
    DensityHistogram h;
    h.positive[0] = INT32_MAX;
    h.zeroCount = INT32_MAX;
    // A full counter keeps its value instead of wrapping to a negative one, and Add still reports
    // success.
    EXPECT_TRUE(h.Add(1.0));
    EXPECT_TRUE(h.Add(0.0));
    EXPECT_EQ(h.positive[0], INT32_MAX);
    EXPECT_EQ(h.zeroCount, INT32_MAX);
}

TEST(DensityHistogramTest, ViewAddsLikeTheHistogram)
{
    DensityHistogram direct;
    DensityHistogram viewed;
    direct.base = viewed.base = 10;
    DensityHistogramView view(viewed);
    // Reaches the positive map, the negative map and the zero count; 7.0 and 7.5 share class 4, so
    // one class has to count to 2.
    for (const double x : {1000.0, -0.5, 1e-40, 7.0, 7.5}) {
        direct.Add(x);
        view.AddValue(x);
    }
    EXPECT_EQ(direct, viewed);
    EXPECT_EQ(view.GetWidth().BinValue(5), std::pow(10.0, 5 * 0.20000000000000004));
}

TEST(DensityHistogramTest, StoredFormMatchesTheLayout)
{
    const std::vector<std::uint8_t> expected =
        Bytes().U32(48).I32(10).I32(5).I32(2).U32(2).I32(-3).I32(1).I32(14).I32(7).U32(1).I32(2).I32(4).Get();
    const DensityHistogram h = Sample();
    EXPECT_EQ(h.StoredSize(), 48u);
    EXPECT_EQ(Written(h), expected);

    DensityHistogram back;
    ASSERT_TRUE(ReadFrom(expected, back));
    EXPECT_EQ(back, h);
}

TEST(DensityHistogramTest, EmptyHistogramTakes24Bytes)
{
    const DensityHistogram empty;
    EXPECT_EQ(Written(empty), Bytes().U32(24).I32(2).I32(5).I32(0).U32(0).U32(0).Get());
    // Starts filled to show that reading replaces the old maps and settings instead of merging
    // into them.
    DensityHistogram back = Sample();
    ASSERT_TRUE(ReadFrom(Written(empty), back));
    EXPECT_EQ(back, empty);
    // The result is the 24 bytes of an empty histogram plus 800 for each unit of the argument: 24
    // + 5 * 800 = 4024.
    EXPECT_EQ(DensityHistogram::MaxDataSize(5), 4024);
    EXPECT_EQ(DensityHistogram::MaxDataSize(10000), 8000024);
}

// A chunk may end early between fields if its size says so. The missing fields then take their
// default values, not the ones the histogram held before the read.
TEST(DensityHistogramTest, ShortChunkLeavesLaterFieldsAtTheirDefaults)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        DensityHistogram expected;
    };
    DensityHistogram decadesOf3;
    decadesOf3.base = 10;
    decadesOf3.bandsPerInterval = 3;
    DensityHistogram positiveOnly = decadesOf3;
    positiveOnly.zeroCount = 9;
    positiveOnly.positive = {{4, 2}};
    const Case cases[] = {
        {"empty chunk", Bytes().U32(4).Get(), DensityHistogram{}},
        {"settings only", Bytes().U32(12).I32(10).I32(3).Get(), decadesOf3},
        {"no negative map", Bytes().U32(28).I32(10).I32(3).I32(9).U32(1).I32(4).I32(2).Get(), positiveOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DensityHistogram h = Sample();
        ASSERT_TRUE(ReadFrom(c.bytes, h));
        EXPECT_EQ(h, c.expected);
    }
}

TEST(DensityHistogramTest, LongerChunkIsSkippedToItsEnd)
{
    // The size of 32 covers 8 bytes after the two empty maps. The reader has to step over them so
    // that the next read starts at the following chunk.
    std::vector<std::uint8_t> bytes = Bytes().U32(32).I32(10).I32(5).I32(1).U32(0).U32(0).U32(0xAAAAAAAA).I32(0).Get();
    const std::vector<std::uint8_t> next = Bytes().U32(0x12345678).Get();
    bytes.insert(bytes.end(), next.begin(), next.end());
    StreamMem stream;
    stream.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    DensityHistogram h;
    ASSERT_TRUE(h.Read(stream));
    EXPECT_EQ(h.zeroCount, 1);
    std::uint32_t following = 0;
    ASSERT_TRUE(stream.Read(&following, 4));
    EXPECT_EQ(following, 0x12345678u);
}

TEST(DensityHistogramTest, DamagedChunksAreRefusedAndKeepTheHistogram)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // A following chunk gives the stream bytes beyond the histogram's chunk.
    std::vector<std::uint8_t> beyond = Bytes().U32(28).I32(2).I32(5).I32(0).U32(3).I32(1).I32(1).Get();
    for (int i = 0; i < 8; ++i) {
        beyond.push_back(0);
    }
    // The chunk size, the pair counts and the settings must all hold before anything is taken
    // over. A count of 0x10000000 would mean 2 GiB of pairs in a chunk of 32 bytes.
    const Case cases[] = {
        {"huge bin count", Bytes().U32(32).I32(2).I32(5).I32(0).U32(0x10000000).I32(1).I32(1).U32(0).Get()},
        {"bins beyond the chunk", beyond},
        {"stream ends inside the pairs", Bytes().U32(40).I32(2).I32(5).I32(0).U32(2).I32(1).I32(1).I32(2).Get()},
        {"base 1", Bytes().U32(24).I32(1).I32(5).I32(0).U32(0).U32(0).Get()},
        {"negative base", Bytes().U32(24).I32(-2).I32(5).I32(0).U32(0).U32(0).Get()},
        {"no bands", Bytes().U32(24).I32(10).I32(0).I32(0).U32(0).U32(0).Get()},
        {"negative bands", Bytes().U32(24).I32(10).I32(-5).I32(0).U32(0).U32(0).Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DensityHistogram h = Sample();
        int error = 0;
        EXPECT_FALSE(ReadFrom(c.bytes, h, &error));
        EXPECT_EQ(error, FileErrorCode::StructSizeError);
        // The read must not leave a partly filled histogram behind; the old content stays
        // complete.
        EXPECT_EQ(h, Sample());
    }
}

// Unlike a short chunk, these bytes still announce a size of 48 that the stream cannot deliver, so
// each cut from 0 to 47 bytes has to fail, even one that falls exactly between two fields.
TEST(DensityHistogramTest, EveryTruncationFailsCleanly)
{
    const std::vector<std::uint8_t> full = Written(Sample());
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        DensityHistogram h;
        int error = 0;
        EXPECT_FALSE(ReadFrom(std::vector<std::uint8_t>(full.begin(), full.begin() + cut), h, &error));
        EXPECT_NE(error, 0);
        EXPECT_EQ(h, DensityHistogram{});
    }
}

}  // namespace
