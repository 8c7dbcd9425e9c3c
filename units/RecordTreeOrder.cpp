/*
 * Works on pairs of id and parent id to find records, to test whether a list is in depth-first
 * order and to compute that order as old positions. Lookups use the index map as a hint checked
 * against the links, so an outdated entry costs a scan but gives no wrong record. The size of the
 * list serves as the position that means "none".
 */
#include "units/RecordTreeOrder.hpp"

namespace k6120 {
namespace {

using IndexMap = std::map<std::int32_t, std::int32_t>;

// The parent's position, or the count when the record is a root or its parent is missing.
std::size_t ParentIndex(std::span<const RecordLink> links, const IndexMap& indexMap, std::size_t i)
{
    // A record that names itself as its parent is a root; without this test it would become its
    // own child.
    if (links[i].parentId == links[i].id) {
        return links.size();
    }
    return FindRecordIndex(links[i].parentId, links, indexMap);
}

}  // namespace

std::size_t FindRecordIndex(std::int32_t id, std::span<const RecordLink> links, const IndexMap& indexMap)
{
    if (id == -1) {
        return links.size();
    }
    if (const auto it = indexMap.find(id); it != indexMap.end()) {
        const auto position = static_cast<std::size_t>(it->second);
        if (it->second >= 0 && position < links.size() && links[position].id == id) {
            return position;
        }
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links[i].id == id) {
            return i;
        }
    }
    return links.size();
}

bool IsLinkInPlace(std::span<const RecordLink> links, const IndexMap& indexMap, std::size_t index)
{
    if (index >= links.size()) {
        return false;
    }
    if (index == 0) {
        return ParentIndex(links, indexMap, 0) == links.size();
    }
    const std::int32_t parentId = links[index].parentId;
    // In depth-first order the parent is the previous record or one of that record's ancestors, so
    // the walk climbs from there. With 2 and 4 under 1, and 3 under 2, the list 1, 2, 3, 4 passes:
    // for 4 the walk goes 3, 2, 1. In 1, 2, 4, 3 the walk for 3 goes 4, 1 and never meets 2.
    std::size_t walk = index - 1;
    // A cycle among the ancestors would walk forever: no walk is longer than the list.
    for (std::size_t steps = 0; steps <= links.size(); ++steps) {
        if (links[walk].id == parentId) {
            return true;
        }
        const std::size_t up = ParentIndex(links, indexMap, walk);
        if (up == links.size()) {
            return false;
        }
        walk = up;
    }
    return false;
}

bool LinksNeedReorder(std::span<const RecordLink> links, const IndexMap& indexMap)
{
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (!IsLinkInPlace(links, indexMap, i)) {
            return true;
        }
    }
    return false;
}

int OrderLinks(std::span<const RecordLink> links, const IndexMap& indexMap, std::vector<std::size_t>& order)
{
    order.clear();
    // RECORD_ORDER_OK with an empty order means that there is nothing to move.
    if (links.empty() || !LinksNeedReorder(links, indexMap)) {
        return RECORD_ORDER_OK;
    }
    const std::size_t n = links.size();
    std::vector<std::vector<std::size_t>> children(n);
    std::size_t root = n;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t parent = ParentIndex(links, indexMap, i);
        if (parent != n) {
            children[parent].push_back(i);
        } else if (root != n) {
            return RECORD_ORDER_SECOND_ROOT;
        } else {
            root = i;
        }
    }
    if (root == n) {
        return RECORD_ORDER_NO_ROOT;
    }
    // Pre-order depth first; an explicit stack keeps deep trees off the call stack.
    std::vector<bool> visited(n, false);
    std::vector<std::size_t> stack{root};
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        if (visited[i]) {
            continue;
        }
        visited[i] = true;
        order.push_back(i);
        // Pushed in reverse, so the first child is popped first and siblings keep their relative
        // order.
        for (auto it = children[i].rbegin(); it != children[i].rend(); ++it) {
            stack.push_back(*it);
        }
    }
    // Records in a cycle, or below one, are never reached from the root. With 1 as root and 2 and
    // 3 naming each other, the order holds 1 of 3 entries and is dropped.
    if (order.size() < n) {
        order.clear();
        return RECORD_ORDER_UNREACHABLE;
    }
    return RECORD_ORDER_OK;
}

}  // namespace k6120
