/*
 * Finds the graph kind for a measurement type id in a table built at compile time, then makes the
 * graph object with the creator in force for that kind. Create resolves the id through
 * GraphKindForType, searches the registry from its newest entry, and turns to the built-in
 * creators only when the kind has no registration. Register adds an entry under a fresh id, and
 * the Registration it returns carries that id and removes the entry when it is released or
 * destroyed. The registry and the id counter are shared by the whole program and have no lock, so
 * calls must stay on one thread.
 */
#include "graphs/GraphFactory.hpp"

#include "graphs/CGraph.hpp"
#include "settings/DataType.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace k6120 {
namespace {

// The graph class of each measurement type id 1 to 54; none for the ids without a graph (the
// two-channel Tolvek waveform, the IR camera, the image and the ids without a measurement kind).
// The spectrum row and the min/max row are decided in GraphKindForType.
constexpr int TYPE_ROWS = 55;
// The markers are negative so that they cannot collide with a GraphKind value, which starts at 0.
constexpr int ROW_NONE = -1;
constexpr int ROW_SPECTRUM = -2;
constexpr int ROW_MIN_MAX = -3;

constexpr int Row(GraphKind kind) { return static_cast<int>(kind); }

constexpr std::array<int, TYPE_ROWS> MakeTypeRows()
{
    std::array<int, TYPE_ROWS> rows{};
    // A zero-initialised row would read as StaticWideband, whose value is 0, so each row is set to
    // "none" before the known ids are filled in.
    for (int& row : rows) {
        row = ROW_NONE;
    }
    for (int id : {1, 6, 12, 15, 17, 20, 21, 26, 50, 51, 53}) {
        rows[id] = Row(GraphKind::StaticWideband);
    }
    for (int id : {2, 7, 14, 47}) {
        rows[id] = Row(GraphKind::Time);
    }
    rows[3] = Row(GraphKind::Orbit);
    for (int id : {4, 13, 29, 48, 49, 54}) {
        rows[id] = ROW_SPECTRUM;
    }
    rows[5] = Row(GraphKind::Spectrum);
    for (int id : {9, 10, 33}) {
        rows[id] = Row(GraphKind::StaticOrda);
    }
    rows[11] = Row(GraphKind::Fresp);
    rows[16] = Row(GraphKind::StaticGaps);
    rows[18] = Row(GraphKind::Binary);
    rows[19] = Row(GraphKind::Octave);
    rows[22] = Row(GraphKind::Cepstrum);
    rows[23] = Row(GraphKind::Verdix);
    rows[52] = Row(GraphKind::Verdix);
    rows[24] = Row(GraphKind::StaticPhaseShift);
    rows[25] = Row(GraphKind::Record);
    rows[27] = Row(GraphKind::StaticUltrasound);
    rows[28] = Row(GraphKind::StaticFOrbit);
    rows[32] = Row(GraphKind::Mca);
    rows[34] = Row(GraphKind::Density);
    rows[35] = ROW_MIN_MAX;
    return rows;
}
// Because this is evaluated at compile time, an id of 55 or more in the lists above stops the
// build instead of writing past the array.
constexpr std::array<int, TYPE_ROWS> kTypeRows = MakeTypeRows();

// Indexed by the value of GraphKind, so the order must match the enum. A new kind needs its name
// at the same place and a higher GRAPH_KIND_COUNT; with too few names the rest of the array would
// be null pointers.
constexpr std::array<const wchar_t*, GRAPH_KIND_COUNT> kKindNames = {
    L"CGraphStaticWideband", L"CGraphTime",    L"CGraphOrbit",          L"CGraphSpectrum",
    L"CGraphSpectrumViews",  L"CGraphStaticOrda", L"CGraphFresp",       L"CGraphStaticGaps",
    L"CGraphBinary",         L"CGraphOctave",  L"CGraphCepstrum",       L"CGraphVerdix",
    L"CGraphStaticPhaseShift", L"CGraphRecord", L"CGraphStaticUltrasound", L"CGraphStaticFOrbit",
    L"CGraphMca",            L"CGraphDensity",
};

// One registration: the id ties it to its Registration object, and the creator may be empty, which
// blocks the kind.
struct RegisteredCreator {
    std::uint64_t id;
    GraphKind kind;
    GraphFactory::Creator creator;
};

// Registrations in the order made; the newest of a kind is in force.
std::vector<RegisteredCreator>& Registry()
{
    // Local to the function so that it is constructed on first use, even when that is a
    // registration made during another file's static initialisation.
    static std::vector<RegisteredCreator> registry;
    return registry;
}

// Starts at 1 because 0 marks a Registration that holds nothing.
std::uint64_t g_nextRegistration = 1;

// Searches backwards to meet the newest entry first. The pointer leads into the vector, so it
// holds only until the next registration or withdrawal; null means that the kind has no
// registration.
const RegisteredCreator* FindRegistered(GraphKind kind)
{
    const auto& registry = Registry();
    auto it = std::find_if(registry.rbegin(), registry.rend(),
                           [kind](const RegisteredCreator& entry) { return entry.kind == kind; });
    return it == registry.rend() ? nullptr : &*it;
}

// Removing by id lets registrations end in any order. If A and then B are registered for Time,
// withdrawing A leaves B in force, and withdrawing B afterwards brings the built-in creator back.
void Unregister(std::uint64_t id)
{
    auto& registry = Registry();
    std::erase_if(registry, [id](const RegisteredCreator& entry) { return entry.id == id; });
}

}  // namespace

const wchar_t* GraphKindName(GraphKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    return index < kKindNames.size() ? kKindNames[index] : L"?";
}

std::optional<GraphKind> GraphKindForType(std::int32_t typeId, std::int32_t secondTypeId, bool views)
{
    // Tested before the cast below, which would turn a negative id into a huge index.
    if (typeId <= 0 || typeId >= TYPE_ROWS) {
        return std::nullopt;
    }
    const int row = kTypeRows[static_cast<std::size_t>(typeId)];
    if (row == ROW_NONE) {
        return std::nullopt;
    }
    if (row == ROW_SPECTRUM) {
        return views ? GraphKind::SpectrumViews : GraphKind::Spectrum;
    }
    if (row == ROW_MIN_MAX) {
        // A min/max measurement of min/max would never end; it has no graph.
        if (secondTypeId == DATA_TYPE_MIN_MAX) {
            return std::nullopt;
        }
        // The second type is passed in both places and cannot be min/max here, so the recursion
        // ends after one level. For example (35, 4, true) becomes (4, 4, true) and gives
        // SpectrumViews.
        return GraphKindForType(secondTypeId, secondTypeId, views);
    }
    return static_cast<GraphKind>(row);
}

// The source is left with id 0, so its destructor does not withdraw the creator that now belongs
// to this object.
GraphFactory::Registration::Registration(Registration&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

GraphFactory::Registration& GraphFactory::Registration::operator=(Registration&& other) noexcept
{
    // Without this test a self-assignment would withdraw the very creator it is meant to keep.
    if (this != &other) {
        Release();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

GraphFactory::Registration::~Registration() { Release(); }

void GraphFactory::Registration::Release()
{
    // Clearing the id makes a second call, or the destructor after an explicit release, do
    // nothing.
    if (m_id != 0) {
        Unregister(m_id);
        m_id = 0;
    }
}

GraphFactory::Registration GraphFactory::Register(GraphKind kind, Creator creator)
{
    // Ids are not reused, so an old Registration cannot remove a later entry.
    const std::uint64_t id = g_nextRegistration++;
    Registry().push_back({id, kind, std::move(creator)});
    return Registration(id);
}

bool GraphFactory::IsAvailable(GraphKind kind)
{
    if (const RegisteredCreator* entry = FindRegistered(kind)) {
        // An empty registered creator answers false here even if the kind has a built-in one, in
        // line with Create.
        return static_cast<bool>(entry->creator);
    }
    return HasBuiltInGraph(kind);
}

std::unique_ptr<CGraph> GraphFactory::Create(std::int32_t typeId, std::int32_t secondTypeId, bool views)
{
    const std::optional<GraphKind> kind = GraphKindForType(typeId, secondTypeId, views);
    // A type without a graph is an ordinary answer and is not logged, unlike a known kind that
    // cannot be made.
    if (!kind) {
        return nullptr;
    }
    std::unique_ptr<CGraph> graph;
    // The else belongs to this test, not to the inner one: a registered but empty creator leaves
    // the graph null and does not fall back to the built-in class.
    if (const RegisteredCreator* entry = FindRegistered(*kind)) {
        if (entry->creator) {
            // A copy: the creator may register or withdraw creators itself.
            Creator creator = entry->creator;
            graph = creator();
        }
    } else {
        graph = CreateBuiltInGraph(*kind);
    }
    if (!graph) {
        // For a min/max measurement the name is that of the second type's graph, while the logged
        // number is still 35.
        appLog.WriteFormatted(0, L"GraphFactory::Create: %s for type %d not available", GraphKindName(*kind),
                              static_cast<int>(typeId));
        return nullptr;
    }
    // Runs for registered and built-in graphs alike, so a creator that called Init itself would
    // make it run twice.
    graph->Init();
    return graph;
}

}  // namespace k6120
