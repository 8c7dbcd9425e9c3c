/*
 * Tests how a dependent processor decides when to combine its sources and which reading state it
 * shows. Buffer dependencies are driven by hand: a block header is posted to a source buffer, then
 * AfterBlock on the dependent checks whether a full set has arrived. Processor dependencies are
 * given fixed state flags, which the dependent takes up in BeginReading. No signal is measured, so
 * each outcome follows from the posts and flags alone.
 */
#include "buffers/BufferKinds.hpp"
#include "processors/DataProcessorDependent.hpp"
#include "settings/DataCellTypeParam.hpp"

#include <gtest/gtest.h>

using k6120::DataBuffer;

namespace {

// A dependent kind that counts its combinations.
class CountingDependent : public DataProcessorDependent {
public:
    bool Attach(DataBuffer&, int&, ErrorList&, ErrorList&) override { return true; }
    void Depend(DataBuffer* buffer) { AddDependency(buffer); }
    int combined = 0;

protected:
    void OnDependenciesUpdated() override { ++combined; }
};

// A source processor whose state the test sets.
class StateSource : public DataProcessor {
public:
    bool Attach(DataBuffer&, int&, ErrorList&, ErrorList&) override { return true; }
    void FreeWorkArrays() override {}
    bool Prepare(ChannelRouter&) override { return true; }
    void RestartAveraging() override {}
    void Set(bool complete, bool stopped, bool blocked)
    {
        // Sets the inherited state directly, since this source runs no reading of its own; it has
        // to happen before the dependent's BeginReading.
        m_readingComplete = complete ? 1 : 0;
        m_statusStop = stopped ? 1 : 0;
        m_blocked = blocked ? 1 : 0;
    }
};

std::unique_ptr<DataBuffer> ValueBuffer()
{
    k6120::DataCellTypeParam s;
    s.dataType = static_cast<k6120::DataType>(1);
    s.LoadKindDefaults();
    auto buffer = DataBuffer::CreateByType(1, 1, s);
    buffer->GetLiveSettings() = s;
    return buffer;
}

void Post(DataBuffer& buffer)
{
    // Starts from a copy of the live header, so only the average count differs from what the
    // buffer already holds.
    k6120::BlockHeader header = buffer.GetLiveHeader();
    header.averages = 1;
    buffer.SetBlockHeader(header, true, true);
}

}  // namespace

// One new block of two: no combination, and the counters stay, so the next block that brings
// the other one combines once.
TEST(DataProcessorDependentTest, CombinesOncePerSetOfNewBlocks)
{
    auto a = ValueBuffer();
    auto b = ValueBuffer();
    // Declared after the buffers, so it is destroyed before them and its raw pointers never
    // outlive their targets.
    CountingDependent d;
    d.Depend(a.get());
    d.Depend(b.get());
    // A null buffer is ignored: the count below stays at 2.
    d.Depend(nullptr);
    EXPECT_EQ(d.DependencyCount(), 2u);
    Post(*a);
    d.AfterBlock();
    EXPECT_EQ(d.combined, 0);
    Post(*b);
    d.AfterBlock();
    EXPECT_EQ(d.combined, 1);
    // No post since the last combination, so the used blocks must not count again.
    d.AfterBlock();
    EXPECT_EQ(d.combined, 1);
    Post(*a);
    Post(*b);
    // Two posts before one call make one combination: the count goes from 1 to 2, not 3.
    d.AfterBlock();
    EXPECT_EQ(d.combined, 2);
}

// The dependent follows its sources: complete when all are, stopped when one is, blocked when
// all are.
TEST(DataProcessorDependentTest, MirrorsTheReadingStateOfItsSources)
{
    struct Case {
        const char* name;
        bool complete[2], stopped[2], blocked[2];
        bool wantComplete, wantStopped, wantBlocked;
    };
    const Case cases[] = {
        {"all complete", {true, true}, {false, false}, {true, true}, true, false, true},
        {"one measuring", {true, false}, {false, true}, {true, false}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateSource s1;
        StateSource s2;
        s1.Set(c.complete[0], c.stopped[0], c.blocked[0]);
        s2.Set(c.complete[1], c.stopped[1], c.blocked[1]);
        CountingDependent d;
        d.AddDependencyProcessor(&s1);
        d.AddDependencyProcessor(&s2);
        // Adding the dependent to itself must be refused, leaving the two sources.
        d.AddDependencyProcessor(&d);
        ASSERT_EQ(d.GetDependencyProcessors().size(), 2u);
        d.BeginReading(nullptr);
        EXPECT_EQ(d.IsComplete(), c.wantComplete);
        EXPECT_EQ(d.IsStopped(), c.wantStopped);
        EXPECT_EQ(d.WasBlocked(), c.wantBlocked);
        // The source added first is the primary one.
        EXPECT_EQ(d.GetPrimary(), &s1);
    }
}

// A chain A -> B -> C: C depends on A through B.
TEST(DataProcessorDependentTest, DependsOnTheSourcesOfItsSources)
{
    StateSource a;
    StateSource other;
    CountingDependent b;
    b.AddDependencyProcessor(&a);
    CountingDependent c;
    c.AddDependencyProcessor(&b);
    EXPECT_TRUE(c.IsDependentOn(b));
    EXPECT_TRUE(c.IsDependentOn(a));
    EXPECT_FALSE(c.IsDependentOn(other));
    // Dependence runs one way: C reaches back to B, but B knows nothing of C.
    EXPECT_FALSE(b.IsDependentOn(c));
}
