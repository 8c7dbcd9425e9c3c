#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

// Keeps a flat list of tree records (each with its id and its parent's id) in depth-first
// order, every record after its parent or a later descendant of it, with an index map from id
// to position. The records belong to the caller; only their ids are read here.
namespace k6120 {

// Interface error codes of the reorder.
inline constexpr int RECORD_ORDER_OK = 0;
inline constexpr int RECORD_ORDER_SECOND_ROOT = 9;    // item exists
inline constexpr int RECORD_ORDER_NO_ROOT = 16;       // parent not found
inline constexpr int RECORD_ORDER_UNREACHABLE = 30;   // corrupted data

struct RecordLink {
    std::int32_t id;
    std::int32_t parentId;
};

// The position of the record with `id`: the index map when it is right, else the first record
// with that id from the start; not found (and id −1) gives the count.
std::size_t FindRecordIndex(std::int32_t id, std::span<const RecordLink> links, const std::map<std::int32_t, std::int32_t>& indexMap);
bool IsLinkInPlace(std::span<const RecordLink> links, const std::map<std::int32_t, std::int32_t>& indexMap, std::size_t index);
bool LinksNeedReorder(std::span<const RecordLink> links, const std::map<std::int32_t, std::int32_t>& indexMap);
// The depth-first order as old positions; a code other than 0 leaves `order` empty.
int OrderLinks(std::span<const RecordLink> links, const std::map<std::int32_t, std::int32_t>& indexMap,
               std::vector<std::size_t>& order);

template <class R>
class RecordTreeOrder {
public:
    using IdOf = std::function<std::int32_t(const R&)>;

    RecordTreeOrder(std::vector<R*>& records, std::map<std::int32_t, std::int32_t>& indexMap, IdOf idOf,
                    IdOf parentIdOf)
        : m_records(records), m_indexMap(indexMap), m_idOf(std::move(idOf)), m_parentIdOf(std::move(parentIdOf))
    {
    }

    R* GetById(std::int32_t id) const
    {
        const auto links = Links();
        const std::size_t i = FindRecordIndex(id, links, m_indexMap);
        return i < m_records.size() ? m_records[i] : nullptr;
    }
    bool IsInPlace(std::size_t index) const { return IsLinkInPlace(Links(), m_indexMap, index); }
    bool NeedsReorder() const { return LinksNeedReorder(Links(), m_indexMap); }

    int Reorder()
    {
        std::vector<std::size_t> order;
        const int code = OrderLinks(Links(), m_indexMap, order);
        if (code != RECORD_ORDER_OK || order.empty()) {
            return code;
        }
        std::vector<R*> sorted;
        sorted.reserve(order.size());
        for (const std::size_t i : order) {
            sorted.push_back(m_records[i]);
        }
        m_records = std::move(sorted);
        m_indexMap.clear();
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            m_indexMap[m_idOf(*m_records[i])] = static_cast<std::int32_t>(i);
        }
        return RECORD_ORDER_OK;
    }

private:
    std::vector<RecordLink> Links() const
    {
        std::vector<RecordLink> links;
        links.reserve(m_records.size());
        for (const R* r : m_records) {
            links.push_back({m_idOf(*r), m_parentIdOf(*r)});
        }
        return links;
    }

    std::vector<R*>& m_records;
    std::map<std::int32_t, std::int32_t>& m_indexMap;
    IdOf m_idOf;
    IdOf m_parentIdOf;
};

}  // namespace k6120
