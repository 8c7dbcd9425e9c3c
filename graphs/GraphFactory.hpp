#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Makes the graph object that shows a measurement of one type id. The type-id table is fixed
// here; each graph class supplies its creator, either built in (GraphFactory_Kinds.cpp) or
// registered at run time (later graph kinds, test fakes). A class without a creator answers
// "not available": the factory logs it and returns none. User-interface thread only.
namespace k6120 {

class CGraph;

// The graph classes that the type-id table names.
enum class GraphKind : std::uint8_t {
    StaticWideband,
    Time,
    Orbit,
    Spectrum,
    SpectrumViews,
    StaticOrda,
    Fresp,
    StaticGaps,
    Binary,
    Octave,
    Cepstrum,
    Verdix,
    StaticPhaseShift,
    Record,
    StaticUltrasound,
    StaticFOrbit,
    Mca,
    Density,
};
inline constexpr int GRAPH_KIND_COUNT = 18;

// The class name of a kind ("CGraphSpectrum"), for logs and tests.
const wchar_t* GraphKindName(GraphKind kind);

// The graph class for a measurement type id (1 to 54; anything else: none). `secondTypeId` is read
// only for the min/max type (35), which is shown by the graph of its second type; a second type of
// 35 again has no graph. `views` picks the multi-view spectrum graph for the spectrum types.
std::optional<GraphKind> GraphKindForType(std::int32_t typeId, std::int32_t secondTypeId, bool views);

class GraphFactory {
public:
    using Creator = std::function<std::unique_ptr<CGraph>()>;

    // Keeps a registered creator in force; the destructor withdraws it (the creator registered
    // before it for the same kind, if any, is in force again).
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

        void Release();

    private:
        friend class GraphFactory;
        explicit Registration(std::uint64_t id) : m_id(id) {}
        std::uint64_t m_id = 0;
    };

    // A new graph object without a window (the caller creates it), its initialisation hook run
    // once; none when the type has no graph or its class is not available.
    static std::unique_ptr<CGraph> Create(std::int32_t typeId, std::int32_t secondTypeId, bool views);

    // Makes `creator` the creator of `kind` while the returned registration lives. Registered
    // creators take precedence over the built-in ones. An empty creator makes the kind unavailable.
    [[nodiscard]] static Registration Register(GraphKind kind, Creator creator);

    // Whether a creator (registered or built in) exists for the kind.
    static bool IsAvailable(GraphKind kind);
};

// The creators compiled into the graph layer; none for a class that is not built.
std::unique_ptr<CGraph> CreateBuiltInGraph(GraphKind kind);
bool HasBuiltInGraph(GraphKind kind);

}  // namespace k6120
