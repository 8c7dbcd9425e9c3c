/*
 * Checks the reader and writer of length-prefixed chunks, in which the length counts its own four
 * bytes. The writer's output is compared with records made by a python script, and the reader is
 * fed the same records, hand-written older ones and damaged ones. A sequence runs Begin, the
 * fields in stored order, then End, joined with && so that the first failure stops it and leaves
 * its code in the stream's error. Further tests cover the size functions, which callers use to
 * work out the length that Begin is given.
 */
#include "storage/FileErrorCode.hpp"
#include "storage/StreamChunk.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include "TestPaths.hpp"

namespace {

using k6120::StreamChunkReader;
using k6120::StreamChunkWriter;
using k6120::StreamMem;
namespace Code = k6120::FileErrorCode;

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::vector<std::uint8_t> StreamChunkFromHex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Reads pairs of name and hex separated by white space. A missing file gives an empty map, which
// the size check in the writer test reports.
std::map<std::string, std::string> LoadReference(const std::string& path)
{
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string name, hex;
    while (in >> name >> hex) {
        out[name] = hex;
    }
    return out;
}

std::map<std::string, std::string> Reference()
{
    return LoadReference(std::string(KM7_TEST_DATA_DIR) + "/chunk_reference.txt");
}

// The record {flag byte, int32, wide string}, written the way a record's writer does.
bool WriteFlagIntText(k6120::Stream& s, std::uint8_t flag, std::int32_t value, const std::wstring& text)
{
    StreamChunkWriter w;
    // Begin wants the whole length in advance. For "ab" it is 4 for the length field, 1 for the
    // flag, 4 for the int and 8 for the string (a 4-byte count and two 2-byte units), 17 in all.
    return w.Begin(s, 4 + 1 + 4 + k6120::ChunkSizeOfString(text)) && w.WriteValue(flag) && w.WriteValue(value) &&
           w.WriteString(text) && w.End();
}

// Builds each reference record with the writer; the bytes must equal those made by python.
TEST(StreamChunkTest, WriterMatchesPythonStructReference)
{
    const auto ref = Reference();
    ASSERT_EQ(ref.size(), 8u) << "chunk_reference.txt missing or incomplete";
    std::map<std::string, std::vector<std::uint8_t>> made;

    // A failed ASSERT in here leaves the lambda but not the test. The record is then absent from
    // made, and the loop at the end catches that.
    auto build = [&](const std::string& name, const std::function<bool(k6120::Stream&)>& write) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(1);
        StreamMem s;
        ASSERT_TRUE(s.AttachVector(&bytes));
        ASSERT_TRUE(write(s)) << name << " error " << s.error;
        made[name] = bytes;
    };
    build("flag_int_ab", [](k6120::Stream& s) { return WriteFlagIntText(s, 1, 5, L"ab"); });
    build("wide_abc", [](k6120::Stream& s) {
        StreamChunkWriter w;
        // Begin ties the writer to the stream and puts down a length field, which the string
        // overwrites after the seek. End is left out, as no chunk is being closed.
        w.Begin(s, 0);
        s.SeekBegin(0);  // only the string's own bytes are wanted
        return w.WriteString(L"abc");
    });
    build("wide_empty", [](k6120::Stream& s) {
        StreamChunkWriter w;
        w.Begin(s, 0);
        // An empty string is a bare 4-byte count, just enough to cover the length field written by
        // Begin.
        s.SeekBegin(0);
        return w.WriteString(L"");
    });
    build("empty_chunk", [](k6120::Stream& s) {
        StreamChunkWriter w;
        // The smallest chunk: nothing but its length field, holding 4.
        return w.Begin(s, 4) && w.End();
    });
    build("nested", [](k6120::Stream& s) {
        const std::wstring text = L"\u00e9\u20ac\U0001F600";
        // 4 for the length, 8 for the double and 6 for "xy" make 18. The outer text has four
        // UTF-16 units, as the last character needs two, so it takes 12 bytes and the outer chunk
        // 50.
        const std::uint32_t inner = 4 + 8 + k6120::ChunkSize("xy");
        StreamChunkWriter w;
        // Both writers share one stream, so the inner Begin and End must sit exactly where the
        // nested chunk belongs among the outer fields.
        StreamChunkWriter n;
        return w.Begin(s, 4 + 4 + inner + k6120::ChunkSizeOfString(text) + 8 + 4) && w.WriteValue(std::int32_t{7}) &&
               n.Begin(s, inner) && n.WriteValue(1.5) && n.WriteNarrowString("xy") && n.End() && w.WriteString(text) &&
               w.WriteValue(std::int64_t{-2}) && w.WriteValue(0.25f) && w.End();
    });
    build("string_list", [](k6120::Stream& s) {
        const std::wstring list[3] = {L"", L"a", L"bc"};
        StreamChunkWriter w;
        // The number of strings is a field of its own with its own 4 bytes; ChunkSizeOfStrings
        // covers just the strings.
        return w.Begin(s, 4 + 4 + k6120::ChunkSizeOfStrings(list, 3)) && w.WriteValue(std::int32_t{3}) &&
               w.WriteStrings(list, 3) && w.End();
    });
    build("newer_writer", [](k6120::Stream& s) {
        StreamChunkWriter w;
        // The known fields come first and the extra double last, which is what lets an older
        // reader stop after 17 of the 25 bytes.
        return w.Begin(s, 4 + 1 + 4 + k6120::ChunkSizeOfString(L"ab") + 8) && w.WriteValue(std::uint8_t{1}) &&
               w.WriteValue(std::int32_t{5}) && w.WriteString(L"ab") && w.WriteValue(9.0) && w.End();
    });
    build("with_empty_nested", [](k6120::Stream& s) {
        StreamChunkWriter w;
        // WriteEmpty takes 4 bytes, the length field of a chunk without content, so the total is
        // 10.
        return w.Begin(s, 4 + 4 + 2) && w.WriteEmpty() && w.WriteValue(std::uint16_t{0xBEEF}) && w.End();
    });
    for (const auto& [name, hex] : ref) {
        SCOPED_TRACE(name);
        // Checked first because made[name] would otherwise insert an empty entry.
        ASSERT_TRUE(made.count(name));
        EXPECT_EQ(Hex(made[name]), hex);
    }
}

TEST(StreamChunkTest, ReaderReadsPythonRecordsAcrossVersions)
{
    const auto ref = Reference();
    {
        // A newer writer's extra double is skipped; End leaves the stream behind the chunk.
        std::vector<std::uint8_t> bytes = StreamChunkFromHex(ref.at("newer_writer"));
        // A byte behind the chunk makes the stream 26 long, so position 25 after End shows that
        // the chunk's length decided and not the end of the stream.
        bytes.push_back(0x77);
        StreamMem s;
        ASSERT_TRUE(s.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        StreamChunkReader r;
        std::uint8_t flag = 0;
        std::int32_t value = 0;
        std::wstring text;
        ASSERT_TRUE(r.Begin(s) && r.ReadValue(flag) && r.ReadValue(value) && r.ReadString(text));
        EXPECT_EQ(s.Position(), 17);
        ASSERT_TRUE(r.End());
        EXPECT_EQ(s.Position(), 25);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(value, 5);
        EXPECT_EQ(text, L"ab");
    }
    {
        // An older writer stored only the flag and the int: the missing fields keep their defaults.
        std::vector<std::uint8_t> bytes = StreamChunkFromHex("090000000105000000");
        // The stored length is 9: 4 for itself, 1 for the flag and 4 for the int.
        StreamMem s;
        ASSERT_TRUE(s.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        StreamChunkReader r;
        std::uint8_t flag = 0;
        std::int32_t value = 0;
        std::wstring text = L"default";
        double extra = -1.0;
        // Beyond the end of the chunk a read still returns true and leaves its target alone, so
        // the caller has to set defaults before reading.
        ASSERT_TRUE(r.Begin(s) && r.ReadValue(flag) && r.ReadValue(value) && r.ReadString(text) && r.ReadValue(extra) &&
                    r.End());
        EXPECT_EQ(text, L"default");
        EXPECT_EQ(extra, -1.0);
    }
    {
        std::vector<std::uint8_t> bytes = StreamChunkFromHex(ref.at("nested"));
        StreamMem s;
        ASSERT_TRUE(s.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        StreamChunkReader r;
        std::int32_t seven = 0;
        double inner = 0;
        std::string xy;
        std::wstring text;
        std::int64_t minusTwo = 0;
        float quarter = 0;
        ASSERT_TRUE(r.Begin(s) && r.ReadValue(seven));
        // The callback reads the inner chunk with a reader of its own on the stream it is handed;
        // the outer reader then carries on with the field behind it.
        ASSERT_TRUE(r.ReadNested([&](k6120::Stream& st) {
            StreamChunkReader n;
            return n.Begin(st) && n.ReadValue(inner) && n.ReadNarrowString(xy) && n.End();
        }));
        ASSERT_TRUE(r.ReadString(text) && r.ReadValue(minusTwo) && r.ReadValue(quarter) && r.End());
        EXPECT_EQ(seven, 7);
        EXPECT_EQ(inner, 1.5);
        EXPECT_EQ(xy, "xy");
        EXPECT_EQ(text, L"\u00e9\u20ac\U0001F600");
        EXPECT_EQ(minusTwo, -2);
        EXPECT_EQ(quarter, 0.25f);
    }
    {
        std::vector<std::uint8_t> bytes = StreamChunkFromHex(ref.at("with_empty_nested"));
        StreamMem s;
        ASSERT_TRUE(s.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        StreamChunkReader r;
        std::uint16_t tail = 0;
        // Begin leaves the position at 4, and the skipped chunk is just its own length field.
        ASSERT_TRUE(r.Begin(s) && r.SkipChunk());
        EXPECT_EQ(s.Position(), 8) << "skipping the empty chunk moves 4 bytes";
        ASSERT_TRUE(r.ReadValue(tail) && r.End());
        EXPECT_EQ(tail, 0xBEEF);
    }
}

// The failure table of the chunk layer, one damaged input per row.
TEST(StreamChunkTest, DamagedChunksFailWithTheirCodes)
{
    struct Case {
        const char* name;
        std::string hex;
        int expectedCode;
    };
    const Case cases[] = {
        // stored length 0: every field keeps its default; End goes back to the start with 20
        {"length zero", "00000000" "0105000000", Code::StructSizeError},
        // the stream ends inside the 4-byte field
        {"cut in a field", "11000000" "01" "0500", Code::StructSizeError},
        // a string count larger than the stream: 2 without allocating the count
        {"string count beyond the stream", "11000000" "01" "05000000" "ffffff7f" "6100", Code::Eof},
        // nested length 1..3 cannot be a chunk
        {"nested length 2", "0d000000" "01" "05000000" "02000000", Code::Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = StreamChunkFromHex(c.hex);
        StreamMem s;
        ASSERT_TRUE(s.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        StreamChunkReader r;
        // Begin succeeds for every row, even with a stored length of 0 or one longer than the
        // stream; the damage shows at a later read or in End.
        ASSERT_TRUE(r.Begin(s));
        // Starting values that do not occur in the data, so an untouched field can be recognised.
        std::uint8_t flag = 9;
        std::int32_t value = 9;
        std::wstring text = L"x";
        // Stops at the first failure, so a later call cannot replace the error code being checked.
        bool ok = r.ReadValue(flag) && r.ReadValue(value);
        // This row has a nested chunk in the place of the string. Its length of 2 is less than the
        // 4 bytes of the length field itself.
        if (ok && std::string(c.name) == "nested length 2") {
            ok = r.SkipChunk();
        } else if (ok) {
            ok = r.ReadString(text);
        }
        ok = ok && r.End();
        EXPECT_FALSE(ok);
        EXPECT_EQ(s.error, c.expectedCode);
        if (std::string(c.name) == "length zero") {
            // With length 0 the reads return true without touching their targets, so the failure
            // comes from End.
            EXPECT_EQ(flag, 9);
            EXPECT_EQ(s.Position(), 0);
        }
        if (std::string(c.name) == "string count beyond the stream") {
            EXPECT_EQ(text, L"x");
        }
    }
}

TEST(StreamChunkTest, WriterReportsAWrongAnnouncedLength)
{
    std::vector<std::uint8_t> bytes;
    StreamMem s;
    bytes.reserve(1);
    ASSERT_TRUE(s.AttachVector(&bytes));
    StreamChunkWriter w;
    // Announces 8 bytes, but the length field and one flag byte make 5, so End must refuse.
    ASSERT_TRUE(w.Begin(s, 4 + 4));
    ASSERT_TRUE(w.WriteValue(std::uint8_t{1}));
    EXPECT_FALSE(w.End());
    EXPECT_EQ(s.error, Code::StructSizeError);
}

TEST(StreamChunkTest, ReaderBeginAtTheEndOfAFileFailsWithEof)
{
    km7test::TempDir dir;
    // Two bytes are half a length field. The second attempt starts at the very end, with nothing
    // to read; both count as end of file.
    km7test::WriteAllBytes(dir / "f", {0x04, 0x00});
    k6120::StreamFile f;
    ASSERT_TRUE(f.OpenRead(km7test::WidePath(dir / "f")));
    StreamChunkReader r;
    EXPECT_FALSE(r.Begin(f));
    EXPECT_EQ(f.error, Code::Eof);
    ASSERT_TRUE(f.SeekEnd(0));
    // Cleared by hand, so that the next check cannot be satisfied by the code of the first
    // failure.
    f.error = 0;
    EXPECT_FALSE(r.Begin(f));
    EXPECT_EQ(f.error, Code::Eof);
}

TEST(StreamChunkTest, StoredEmptyStringKeepsTheTargetAndOddCountsDropTheLastByte)
{
    // The length 20 is 4 for itself, 4 for the empty string, 7 for a count of 3 with its bytes and
    // 5 for the narrow string. The counts are in bytes, so 3 holds one whole unit, "a", and the
    // odd byte 0x62 is dropped.
    std::vector<std::uint8_t> bytes = StreamChunkFromHex("14000000" "00000000" "03000000" "610062" "01000000" "7a");
    StreamMem s;
    ASSERT_TRUE(s.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    StreamChunkReader r;
    std::wstring keep = L"x";
    std::wstring odd;
    std::string narrow;
    ASSERT_TRUE(r.Begin(s) && r.ReadString(keep) && r.ReadString(odd) && r.ReadNarrowString(narrow) && r.End());
    // A stored empty string does not clear the target, so a caller that reuses a string keeps its
    // old text.
    EXPECT_EQ(keep, L"x");
    EXPECT_EQ(odd, L"a");
    EXPECT_EQ(narrow, "z");
}

TEST(StreamChunkTest, SizeFunctionsCountUtf16UnitsAndStopAtTheBound)
{
    // A 4-byte count plus two bytes for each unit, 4 + 3 * 2; narrow text takes one byte per
    // character, so "abc" gives 7 there.
    EXPECT_EQ(k6120::ChunkSizeOfString(L"abc"), 10u);
    EXPECT_EQ(k6120::ChunkSizeOfString(L"\U0001F600"), 8u) << "a surrogate pair is two units";
    EXPECT_EQ(k6120::ChunkSize("abc"), 7u);
    const wchar_t text[5] = {L'a', L'b', L'\0', L'c', L'd'};
    // Stops at the terminator after "ab", giving 4 + 2 * 2, though the bound would allow five
    // characters.
    EXPECT_EQ(k6120::ChunkSizeOfText(text, 5), 8u);
    const wchar_t full[3] = {L'a', L'b', L'c'};
    // There is no terminator here, so the bound alone ends the count, as it does for the narrow
    // text below.
    EXPECT_EQ(k6120::ChunkSizeOfText(full, 3), 10u);
    const char narrow[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(k6120::ChunkSizeOfNarrowText(narrow, 2), 6u);
}

// The committed reference must be what the python script makes today.
TEST(StreamChunkTest, CommittedReferenceMatchesItsScript)
{
    if (std::system("python3 -c 'import struct' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    km7test::TempDir dir;
    // The script's output goes to the temporary folder, so the committed file stays as it is.
    const std::string out = (dir / "chunks.txt").string();
    const std::string cmd = "python3 '" + std::string(KM7_TEST_DATA_DIR) + "/chunk_reference.py' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Compared as maps, so the order of the lines does not matter, but each name and its bytes
    // must agree.
    EXPECT_EQ(LoadReference(out), Reference());
}

}  // namespace
