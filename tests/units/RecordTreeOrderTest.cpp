/*
 * Tests that a flat list of records, linked by id and parent id, is put into an order where a
 * parent comes before its children, and that lookups by id survive a wrong position map. Tree
 * builds the records, the pointer list and the map; the object from Order() works on that same
 * list and map, so the tests read the outcome from the Tree. NeedsReorder() is asked before
 * Reorder(), since reordering can change its answer.
 */
#include "units/RecordTreeOrder.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace k6120;

namespace {

struct TreeOrderRecord {
    std::int32_t id;
    std::int32_t parent;
};

using Pairs = std::vector<std::pair<int, int>>;

struct Tree {
    explicit Tree(const Pairs& pairs)
    {
        for (const auto& [id, parent] : pairs) {
            storage.push_back({id, parent});
        }
        // The pointers are taken in a second loop because push_back may move the elements and
        // leave earlier pointers dangling.
        for (auto& r : storage) {
            records.push_back(&r);
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            indexMap[records[i]->id] = static_cast<std::int32_t>(i);
        }
    }
    RecordTreeOrder<TreeOrderRecord> Order()
    {
        return RecordTreeOrder<TreeOrderRecord>(records, indexMap, [](const TreeOrderRecord& r) { return r.id; },
                                       [](const TreeOrderRecord& r) { return r.parent; });
    }
    Pairs Current() const
    {
        Pairs out;
        for (const TreeOrderRecord* r : records) {
            out.emplace_back(r->id, r->parent);
        }
        return out;
    }
    std::vector<TreeOrderRecord> storage;
    std::vector<TreeOrderRecord*> records;
    std::map<std::int32_t, std::int32_t> indexMap;
};

}  // namespace

TEST(RecordTreeOrderTest, ReorderCases)
{
    struct Case {
        const char* name;
        Pairs input;
        bool needsReorder;
        int code;
        Pairs result;
    };
    // In "deeper", 1 comes first, then its child 3 with 4 and 5 below it, and only then 2: a
    // subtree is finished before the next child, and children keep their input order. In the rows
    // with a code other than 0 the list stays as it was.
    const Case cases[] = {
        {"in place", {{1, 1}, {2, 1}, {3, 2}, {4, 1}}, false, 0, {{1, 1}, {2, 1}, {3, 2}, {4, 1}}},
        {"child before parent", {{1, 1}, {3, 2}, {2, 1}}, true, 0, {{1, 1}, {2, 1}, {3, 2}}},
        {"deeper", {{4, 3}, {1, 1}, {3, 1}, {5, 4}, {2, 1}}, true, 0, {{1, 1}, {3, 1}, {4, 3}, {5, 4}, {2, 1}}},
        {"second root", {{1, 1}, {5, 5}}, true, 9, {{1, 1}, {5, 5}}},
        {"no root", {{2, 3}, {3, 2}}, true, 16, {{2, 3}, {3, 2}}},
        {"unreachable cycle", {{1, 1}, {2, 3}, {3, 2}}, true, 30, {{1, 1}, {2, 3}, {3, 2}}},
        {"missing parent is a root", {{7, 9}, {8, 7}}, false, 0, {{7, 9}, {8, 7}}},
        {"empty", {}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree(c.input);
        auto order = tree.Order();
        EXPECT_EQ(order.NeedsReorder(), c.needsReorder);
        EXPECT_EQ(order.Reorder(), c.code);
        EXPECT_EQ(tree.Current(), c.result);
        if (c.code == 0) {
            for (std::size_t i = 0; i < tree.records.size(); ++i) {
                // operator[] adds a missing id with position 0, so a lost entry shows as a
                // mismatch except at index 0.
                EXPECT_EQ(tree.indexMap[tree.records[i]->id], static_cast<std::int32_t>(i));
            }
        }
    }
}

TEST(RecordTreeOrderTest, CycleAmongAncestorsEndsTheWalk)
{
    // The walk up from (3, 2) meets the cycle 2 ↔ 3 and never the parent 1 of the last record.
    Tree tree({{2, 3}, {3, 2}, {7, 1}});
    auto order = tree.Order();
    EXPECT_FALSE(order.IsInPlace(2));
    EXPECT_EQ(order.Reorder(), RECORD_ORDER_UNREACHABLE);  // (7, 1) is the root: 1 is missing
}

TEST(RecordTreeOrderTest, StaleIndexMapStillFindsEveryRecord)
{
    Tree tree({{1, 1}, {2, 1}, {3, 2}});
    // Id 1 points at record 3, id 2 at record 1 and id 3 past the end, so a lookup cannot rely on
    // the map alone.
    tree.indexMap = {{1, 2}, {2, 0}, {3, 7}};  // positions from before an insertion
    auto order = tree.Order();
    EXPECT_EQ(order.GetById(3)->id, 3);
    EXPECT_EQ(order.GetById(2)->id, 2);
    EXPECT_EQ(order.GetById(9), nullptr);
    EXPECT_FALSE(order.NeedsReorder());
    const std::vector<RecordLink> links{{1, 1}, {2, 1}};
    // The result 2 is the size of links: no entry has the id -1.
    EXPECT_EQ(FindRecordIndex(-1, links, {}), 2u);
}
