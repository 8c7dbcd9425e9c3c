/*
 * Pins down what callers can observe of streams over files, memory blocks and vectors: return
 * value, error code, position, size and bytes. Cases shared by the plain and the buffered file
 * loop over a table that makes a fresh stream for each kind; the others build the stream they need
 * directly. Cases that open files do so in their own temporary directory, so the tests need no
 * order among themselves. The error code outlives later successes, so some steps reset it to show
 * which call stored it. The last case runs a windowed reader and a plain file through the same
 * steps and compares them after each.
 */
#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace {

using k6120::StreamFile;
using k6120::StreamFileBuffered;
using k6120::StreamMem;
namespace Code = k6120::FileErrorCode;

std::vector<unsigned char> Bytes(std::initializer_list<int> values)
{
    // Built by hand because an initializer list of int does not narrow to unsigned char by itself;
    // the cast keeps the low 8 bits, so 256 would become 0.
    std::vector<unsigned char> out;
    for (int v : values) {
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

// The two file kinds behave alike on the cases below; each case runs on both.
struct FileKind {
    const char* name;
    std::function<std::unique_ptr<k6120::Stream>()> make;
    // Both open functions downcast with static_cast, which checks nothing at run time. Pass them
    // only a stream that came from `make` of the same entry.
    std::function<bool(k6120::Stream&, const std::wstring&)> openRead;
    std::function<bool(k6120::Stream&, const std::wstring&)> openWrite;
};

std::vector<FileKind> FileKinds()
{
    return {
        {"StreamFile", [] { return std::make_unique<StreamFile>(); },
         [](k6120::Stream& s, const std::wstring& p) { return static_cast<StreamFile&>(s).OpenRead(p); },
         [](k6120::Stream& s, const std::wstring& p) { return static_cast<StreamFile&>(s).OpenWrite(p); }},
        {"StreamFileBuffered", [] { return std::make_unique<StreamFileBuffered>(); },
         [](k6120::Stream& s, const std::wstring& p) { return static_cast<StreamFileBuffered&>(s).OpenRead(p); },
         [](k6120::Stream& s, const std::wstring& p) { return static_cast<StreamFileBuffered&>(s).OpenWrite(p); }},
    };
}

TEST(StreamFileTest, ShortReadDeliversWhatIsLeftAndStoresEof)
{
    km7test::TempDir dir;
    km7test::WriteAllBytes(dir / "f", Bytes({1, 2, 3, 4, 5, 6}));
    for (const FileKind& kind : FileKinds()) {
        SCOPED_TRACE(kind.name);
        auto s = kind.make();
        ASSERT_TRUE(kind.openRead(*s, km7test::WidePath(dir / "f")));
        ASSERT_TRUE(s->SeekBegin(2));
        // Zero-filled, and larger than the file, so the request for 10 bytes cannot run past the
        // buffer. From position 2 of six bytes, four are left: 3, 4, 5, 6 land in buffer[0] to
        // buffer[3], and the position stops at 6.
        std::array<unsigned char, 10> buffer{};
        EXPECT_FALSE(s->Read(buffer.data(), 10));
        EXPECT_EQ(s->error, Code::Eof);
        EXPECT_EQ(buffer[0], 3);
        EXPECT_EQ(buffer[3], 6);
        EXPECT_EQ(s->Position(), 6);
        // The code stays until the next failure; a good read does not clear it.
        ASSERT_TRUE(s->Rewind());
        EXPECT_TRUE(s->Read(buffer.data(), 2));
        EXPECT_EQ(s->error, Code::Eof);
    }
}

TEST(StreamFileTest, ClosedStreamFailsWithoutTouchingTheSystem)
{
    for (const FileKind& kind : FileKinds()) {
        SCOPED_TRACE(kind.name);
        auto s = kind.make();
        unsigned char b = 0;
        EXPECT_FALSE(s->Write(&b, 1));
        EXPECT_EQ(s->error, Code::Write);
        EXPECT_FALSE(s->Read(&b, 1));
        EXPECT_EQ(s->error, Code::Read);
        // The failed read has just stored Code::Read, the same code the seek is expected to store.
        // Without the reset the next check would pass even if the seek stored nothing.
        s->error = 0;
        EXPECT_FALSE(s->SeekBegin(0));
        EXPECT_EQ(s->error, Code::Read);
        EXPECT_EQ(s->Size(), 0);
        // A closed stream reports size 0 but a negative position, so only the position tells it
        // from an open, empty file.
        EXPECT_LT(s->Position(), 0);
        s->error = 0;
        EXPECT_FALSE(s->Resize(10));
        EXPECT_EQ(s->error, 0) << "a failed resize leaves the code alone";
    }
}

TEST(StreamFileTest, FailedOpenClosesThePreviousFile)
{
    km7test::TempDir dir;
    km7test::WriteAllBytes(dir / "f", Bytes({1}));
    for (const FileKind& kind : FileKinds()) {
        SCOPED_TRACE(kind.name);
        auto s = kind.make();
        ASSERT_TRUE(kind.openRead(*s, km7test::WidePath(dir / "f")));
        // The second open runs on a stream that is still open. It must give up the first file even
        // though it fails, so the read below cannot return the byte 1 from "f".
        EXPECT_FALSE(kind.openRead(*s, km7test::WidePath(dir / "missing")));
        EXPECT_EQ(s->error, Code::FileDescriptor);
        unsigned char b = 0;
        EXPECT_FALSE(s->Read(&b, 1));
        EXPECT_EQ(s->error, Code::Read) << "the stream is closed now";
    }
}

TEST(StreamFileTest, OpenModesKeepOrEmptyTheContent)
{
    km7test::TempDir dir;
    const std::wstring path = km7test::WidePath(dir / "f");
    km7test::WriteAllBytes(dir / "f", Bytes({1, 2, 3}));
    StreamFile s;
    // The same object is reopened in each mode with no Close between. OpenCreate keeps the three
    // bytes and starts at 0, OpenAppend starts at 3, and OpenWrite further down empties the file.
    ASSERT_TRUE(s.OpenCreate(path));
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Position(), 0);
    ASSERT_TRUE(s.OpenAppend(path));
    EXPECT_EQ(s.Position(), 3);
    const unsigned char four = 4;
    ASSERT_TRUE(s.Write(&four, 1));
    // Closed before the file is read back through another route, so the comparison sees the
    // finished content.
    s.Close();
    EXPECT_EQ(km7test::ReadAllBytes(dir / "f"), Bytes({1, 2, 3, 4}));
    ASSERT_TRUE(s.OpenWrite(path));
    EXPECT_EQ(s.Size(), 0);
    ASSERT_TRUE(s.OpenCreate(km7test::WidePath(dir / "new")));
    EXPECT_TRUE(std::filesystem::exists(dir / "new"));
    // OpenReadWrite needs an existing file: unlike OpenCreate just before, it fails and leaves no
    // new file behind.
    EXPECT_FALSE(s.OpenReadWrite(km7test::WidePath(dir / "absent")));
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST(StreamFileTest, SeeksReadsAndResizeFollowTheFileRules)
{
    km7test::TempDir dir;
    const std::wstring path = km7test::WidePath(dir / "f");
    StreamFile s;
    ASSERT_TRUE(s.OpenWrite(path));
    unsigned char zero = 0;
    EXPECT_TRUE(s.Read(&zero, 0)) << "a read of 0 bytes succeeds anywhere";
    ASSERT_TRUE(s.Write("abcdef", 6));
    // The file holds 6 bytes, so one past the end is 7. Going back 100 from there would give -93,
    // and a negative target is what makes a seek fail.
    EXPECT_TRUE(s.SeekEnd(1)) << "a position past the end is allowed";
    EXPECT_EQ(s.Position(), 7);
    EXPECT_FALSE(s.SeekCurrent(-100));
    EXPECT_EQ(s.error, Code::Read);
    EXPECT_FALSE(s.SeekBegin(-1));
    ASSERT_TRUE(s.SeekBegin(5));
    ASSERT_TRUE(s.Resize(2));
    EXPECT_EQ(s.Size(), 2);
    EXPECT_EQ(s.Position(), 5) << "resize does not move the position";
    // Growing from 2 to 4 does not bring back the "cd" that was cut off; the new bytes are zero.
    // The expected string is built with an explicit length because the literal would otherwise end
    // at its first zero.
    ASSERT_TRUE(s.Resize(4));
    ASSERT_TRUE(s.Rewind());
    std::array<char, 4> back{};
    ASSERT_TRUE(s.Read(back.data(), 4));
    EXPECT_EQ(std::string(back.data(), 4), std::string("ab\0\0", 4)) << "grown bytes are zero";
    EXPECT_EQ(s.Commit(), 0);
}

TEST(StreamFileTest, PositionedTransfersLeaveThePositionAlone)
{
    km7test::TempDir dir;
    StreamFile s;
    ASSERT_TRUE(s.OpenWrite(km7test::WidePath(dir / "f")));
    ASSERT_TRUE(s.Write("0123456789", 10));
    ASSERT_TRUE(s.SeekBegin(3));
    // The arguments are data, count and offset. Bytes 8 and 9 are replaced, giving "01234567xy",
    // so three bytes from offset 7 are "7xy". From offset 9 only one byte is left, so the last
    // ReadAt fails with Eof.
    ASSERT_TRUE(s.WriteAt("xy", 2, 8));
    std::array<char, 3> got{};
    ASSERT_TRUE(s.ReadAt(got.data(), 3, 7));
    EXPECT_EQ(std::string(got.data(), 3), "7xy");
    EXPECT_EQ(s.Position(), 3);
    EXPECT_FALSE(s.ReadAt(got.data(), 3, 9));
    EXPECT_EQ(s.error, Code::Eof);
}

TEST(StreamFileBufferedTest, SizeCountsOnlyWhatReachedTheDisc)
{
    km7test::TempDir dir;
    StreamFileBuffered s;
    ASSERT_TRUE(s.OpenWrite(km7test::WidePath(dir / "f")));
    ASSERT_TRUE(s.Write("abc", 3));
    // The three bytes are still in the buffer: Position counts them, Size does not until Flush has
    // returned 0.
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(s.Flush(), 0);
    EXPECT_EQ(s.Size(), 3);
}

TEST(StreamMemTest, FixedBlockReadsWritesAndSeeks)
{
    std::array<unsigned char, 4> block{1, 2, 3, 4};
    StreamMem s;
    EXPECT_FALSE(s.Attach(block.data(), 0));
    EXPECT_EQ(s.error, Code::FileDescriptor);
    ASSERT_TRUE(s.Attach(block.data(), 4));
    // The target would be 5 in a block of 4. Unlike a file, a memory stream refuses it and parks
    // the position at 4.
    EXPECT_FALSE(s.SeekEnd(1));
    EXPECT_EQ(s.error, Code::Eof);
    EXPECT_EQ(s.Position(), 4) << "a seek outside the block leaves the position at the end";
    unsigned char b = 0;
    // The seek already stored Eof, so the code is cleared to show that the empty read stores it
    // itself. Files differ here: there a read of 0 bytes succeeds.
    s.error = 0;
    EXPECT_FALSE(s.Read(&b, 0)) << "a read of 0 bytes at the end fails";
    EXPECT_EQ(s.error, Code::Eof);
    ASSERT_TRUE(s.SeekEnd(-4));
    EXPECT_EQ(s.Position(), 0);
    ASSERT_TRUE(s.SeekCurrent(2));
    // From position 2 only two of the three bytes fit. Both are written before the call reports
    // failure, so the block becomes 1, 2, 9, 9.
    const unsigned char three[3] = {9, 9, 9};
    EXPECT_FALSE(s.Write(three, 3)) << "a write past the block writes what fits";
    EXPECT_EQ(block[2], 9);
    EXPECT_EQ(block[3], 9);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_FALSE(s.SeekBegin(-1));
    EXPECT_EQ(s.Position(), 4);
    // Resize on a fixed block only pulls the position back to 1. All four bytes stay readable,
    // which the long read after Rewind confirms.
    ASSERT_TRUE(s.Resize(1));
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(s.Size(), 4) << "the caller's block keeps its size";
    ASSERT_TRUE(s.Rewind());
    std::array<unsigned char, 6> got{};
    EXPECT_FALSE(s.Read(got.data(), 6));
    EXPECT_EQ(got[1], 2);
    EXPECT_EQ(got[3], 9);
}

TEST(StreamMemTest, VectorGrowsOnlyForWritesThatStartAtItsEnd)
{
    std::vector<std::uint8_t> v;
    // Spare capacity must not count as room: the four-byte write below would fit into the 16
    // reserved bytes but still has to stop at the vector's size of 3.
    v.reserve(16);
    StreamMem s;
    ASSERT_TRUE(s.AttachVector(&v));
    EXPECT_EQ(s.Size(), 0);
    ASSERT_TRUE(s.Write("abc", 3));
    EXPECT_EQ(v.size(), 3u);
    ASSERT_TRUE(s.Rewind());
    // Starts at 0, so it may only overwrite: "wxy" is stored, "z" is dropped, and the position
    // ends at 3. That is the vector's end, so the next write appends and the size becomes 3 +
    // 1000.
    EXPECT_FALSE(s.Write("wxyz", 4));
    EXPECT_EQ(s.error, Code::Eof);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(std::string(v.begin(), v.end()), "wxy");
    // At the end the vector grows again, its storage may move.
    ASSERT_TRUE(s.Write(std::string(1000, 'q').data(), 1000));
    EXPECT_EQ(v.size(), 1003u);
    EXPECT_EQ(s.Size(), 1003);
}

TEST(StreamMemTest, EmptyVectorReadsNothingWhetherOrNotItHasStorage)
{
    // A growing vector is a block of size 0 even before it has storage: reading it ends at once.
    StreamMem s;
    unsigned char b = 0;
    EXPECT_FALSE(s.AttachVector(nullptr));
    EXPECT_EQ(s.error, Code::FileDescriptor);
    std::vector<std::uint8_t> none;
    std::vector<std::uint8_t> reserved;
    reserved.reserve(4);
    // data() may be null for the first vector and is not for the second. Both must give Eof, so an
    // attached stream cannot be recognised by a non-null data pointer.
    for (std::vector<std::uint8_t>* v : {&none, &reserved}) {
        ASSERT_TRUE(s.AttachVector(v));
        EXPECT_FALSE(s.Read(&b, 1));
        EXPECT_EQ(s.error, Code::Eof);
    }
    // A detached stream has no block at all.
    StreamMem detached;
    // The code is Write rather than Eof, which tells a missing block from one that is merely full.
    EXPECT_FALSE(detached.Write(&b, 1));
    EXPECT_EQ(detached.error, Code::Write);
}

}  // namespace

TEST(StreamMemTest, EmptyVectorWithoutStorageGrowsOnWrite)
{
    std::vector<std::uint8_t> bytes;  // no storage allocated yet
    k6120::StreamMem stream;
    ASSERT_TRUE(stream.AttachVector(&bytes));
    std::uint8_t probe = 0;
    EXPECT_FALSE(stream.Read(&probe, 1));
    // Written as raw memory, so the expected order 1, 2, 3, 4 holds on a little-endian machine,
    // where the lowest byte comes first.
    const std::uint32_t value = 0x04030201u;
    ASSERT_TRUE(stream.Write(&value, 4));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    ASSERT_TRUE(stream.Rewind());
    std::uint32_t back = 0;
    ASSERT_TRUE(stream.Read(&back, 4));
    EXPECT_EQ(back, value);
}

namespace {

TEST(StreamFileReaderTest, ReadsSeeksAndFailsAsTheFileItselfDoes)
{
    // Steps over a file of two windows and a bit, through the file and through a reader of a
    // second descriptor: each step gives the same result, error, position and bytes.
    km7test::TempDir dir;
    const std::wstring path = km7test::WidePath(dir / "f");
    const std::int64_t size = 2 * k6120::StreamFileReader::WINDOW + 100;
    {
        StreamFile out;
        ASSERT_TRUE(out.OpenWrite(path));
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // i * 7 alone repeats every 256 bytes. The i / 251 term shifts the pattern, so bytes
            // 256 apart differ: byte 0 is 0 and byte 256 is 1793, stored as 1. Data fetched from a
            // wrong offset of that kind therefore shows up.
            bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
        }
        ASSERT_TRUE(out.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    }
    struct Step {
        const char* name;
        std::function<bool(k6120::Stream&, std::vector<unsigned char>&)> run;
    };
    const auto read = [](std::uint32_t n) {
        return [n](k6120::Stream& s, std::vector<unsigned char>& got) {
            // The fill value marks bytes the read did not deliver. After a short read the tails
            // must match too, so the reader may not write more than the file does. n is captured
            // by value because the step runs after this outer call has returned.
            got.assign(n, 0xEE);
            return s.Read(got.data(), n);
        };
    };
    const auto seek = [](int whence, std::int64_t offset) {
        return [whence, offset](k6120::Stream& s, std::vector<unsigned char>&) {
            return whence == SEEK_SET ? s.SeekBegin(offset) : whence == SEEK_CUR ? s.SeekCurrent(offset) : s.SeekEnd(offset);
        };
    };
    const std::int64_t window = k6120::StreamFileReader::WINDOW;
    // Each step starts where the one before ended, so their order matters. With W for the window
    // and a start at 2: 12, W - 3, W + 5, 2W + 22, 2W - 28, 2W - 24, 2W + 95, then the end at 2W +
    // 100. Inserting a step changes which window edges the later ones cross.
    const Step steps[] = {
        {"read 10", read(10)},
        {"read 0", read(0)},
        {"to 3 before the window's end", seek(SEEK_SET, window - 3)},
        {"read across the window", read(8)},
        {"read more than a window", read(k6120::StreamFileReader::WINDOW + 17)},
        {"back 50", seek(SEEK_CUR, -50)},
        {"read 4", read(4)},
        {"5 before the end", seek(SEEK_END, -5)},
        {"read past the end", read(10)},
        {"read 0 at the end", read(0)},
        {"past the end", seek(SEEK_END, 7)},
        {"read there", read(1)},
        {"before the start", seek(SEEK_CUR, -10 * size)},
        {"negative", seek(SEEK_SET, -1)},
        {"to 1", seek(SEEK_SET, 1)},
        {"read 3", read(3)},
    };
    StreamFile file;
    ASSERT_TRUE(file.OpenRead(path));
    StreamFile under;
    ASSERT_TRUE(under.OpenRead(path));
    // Both start at 2 rather than 0, so a reader that ignored the position of the file beneath it
    // would differ at the first read.
    ASSERT_TRUE(under.SeekBegin(2));
    ASSERT_TRUE(file.SeekBegin(2));
    {
        // The inner block ends the reader's life before the last check, which looks at the
        // position the underlying file is left with.
        k6120::StreamFileReader reader(under);
        EXPECT_EQ(reader.Size(), size);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            std::vector<unsigned char> fromFile;
            std::vector<unsigned char> fromReader;
            const bool a = step.run(file, fromFile);
            const bool b = step.run(reader, fromReader);
            EXPECT_EQ(b, a);
            // Compared after good steps as well: the code persists on both sides, so a reader that
            // cleared it on success would fail here.
            EXPECT_EQ(reader.error, file.error);
            EXPECT_EQ(under.error, file.error) << "the file records the reader's failures";
            EXPECT_EQ(reader.Position(), file.Position());
            EXPECT_EQ(fromReader, fromFile);
        }
        EXPECT_FALSE(reader.Write("x", 1));
        EXPECT_EQ(reader.error, Code::Write);
        EXPECT_FALSE(reader.Resize(0));
    }
    EXPECT_EQ(under.Position(), file.Position()) << "the file is left where the reader was";
}

}  // namespace
