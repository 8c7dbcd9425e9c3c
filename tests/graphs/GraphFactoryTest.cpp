#include "graphs/GraphFactory.hpp"

#include "GraphTestKind.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace k6120::graphtest {
namespace {

// A graph whose kind is remembered so that the test can tell which creator made it.
class KindGraph : public TestGraph {
public:
    explicit KindGraph(GraphKind graphKind, int* initCounter) : kind(graphKind), inits(initCounter) {}
    void Init() override { ++*inits; }

    GraphKind kind;
    int* inits;
};

class GraphFactoryTest : public GraphFixture {
protected:
    // Registers a creator for every kind that counts its calls and the initialisation hooks.
    void RegisterAll()
    {
        for (int k = 0; k < GRAPH_KIND_COUNT; ++k) {
            const auto kind = static_cast<GraphKind>(k);
            registrations.push_back(GraphFactory::Register(kind, [this, kind] {
                ++created;
                return std::make_unique<KindGraph>(kind, &inits);
            }));
        }
    }

    std::optional<GraphKind> MadeKind(int type, int second, bool views)
    {
        auto graph = GraphFactory::Create(type, second, views);
        if (!graph) {
            return std::nullopt;
        }
        return dynamic_cast<KindGraph&>(*graph).kind;
    }

    std::vector<GraphFactory::Registration> registrations;
    int created = 0;
    int inits = 0;
};

TEST_F(GraphFactoryTest, MapsEveryTypeIdToItsGraphClass)
{
    struct Case {
        int type;
        int second;
        bool views;
        std::optional<GraphKind> kind;
    };
    using enum GraphKind;
    const Case cases[] = {
        {1, 0, false, StaticWideband}, {6, 0, false, StaticWideband}, {26, 0, false, StaticWideband},
        {53, 0, true, StaticWideband}, {2, 0, false, Time},           {7, 0, false, Time},
        {47, 0, false, Time},          {3, 0, false, Orbit},          {4, 0, false, Spectrum},
        {4, 0, true, SpectrumViews},   {13, 0, true, SpectrumViews},  {54, 0, false, Spectrum},
        {5, 0, false, Spectrum},       {5, 0, true, Spectrum},        {9, 0, false, StaticOrda},
        {33, 0, false, StaticOrda},    {11, 0, false, Fresp},         {16, 0, false, StaticGaps},
        {18, 0, false, Binary},        {19, 0, false, Octave},        {22, 0, false, Cepstrum},
        {23, 0, false, Verdix},        {52, 0, false, Verdix},        {24, 0, false, StaticPhaseShift},
        {25, 0, false, Record},        {27, 0, false, StaticUltrasound}, {28, 0, false, StaticFOrbit},
        {32, 0, false, Mca},           {34, 0, false, Density},
        // Min/max is shown by the graph of its second type, with the same views flag.
        {35, 2, false, Time},          {35, 4, true, SpectrumViews},  {35, 4, false, Spectrum},
        {35, 30, false, std::nullopt}, {35, 35, false, std::nullopt}, {35, 0, false, std::nullopt},
        // The second type id is read only for min/max.
        {2, 4, true, Time},
        {0, 0, false, std::nullopt},   {8, 0, false, std::nullopt},   {30, 0, false, std::nullopt},
        {31, 0, false, std::nullopt},  {36, 0, false, std::nullopt},  {46, 0, false, std::nullopt},
        {55, 0, false, std::nullopt},  {-4, 0, false, std::nullopt},
    };
    RegisterAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " second " << c.second << " views " << c.views);
        EXPECT_EQ(GraphKindForType(c.type, c.second, c.views), c.kind);
        EXPECT_EQ(MadeKind(c.type, c.second, c.views), c.kind);
    }
}

TEST_F(GraphFactoryTest, RunsTheInitialisationHookOncePerGraphMade)
{
    RegisterAll();
    EXPECT_TRUE(GraphFactory::Create(35, 4, true));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(inits, 1);
    // A type without a graph calls no creator and no hook.
    for (int type : {0, 8, 30, 31, 36, 46, 55}) {
        EXPECT_FALSE(GraphFactory::Create(type, 4, false)) << type;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(inits, 1);
}

TEST_F(GraphFactoryTest, AClassWithoutCreatorIsNotAvailable)
{
    // An empty creator withdraws the built-in one: the kind is not available and its types make
    // no graph, cleanly; dropping the registration brings the built-in one back.
    ASSERT_TRUE(GraphFactory::IsAvailable(GraphKind::Binary));
    {
        auto blocked = GraphFactory::Register(GraphKind::Binary, nullptr);
        EXPECT_FALSE(GraphFactory::IsAvailable(GraphKind::Binary));
        EXPECT_FALSE(GraphFactory::Create(18, 0, false));
    }
    EXPECT_TRUE(GraphFactory::IsAvailable(GraphKind::Binary));
    EXPECT_TRUE(GraphFactory::Create(18, 0, false));
}

TEST_F(GraphFactoryTest, WithdrawingARegistrationRestoresTheEarlierCreator)
{
    int firstMade = 0;
    int secondMade = 0;
    auto first = GraphFactory::Register(GraphKind::Time, [&] {
        ++firstMade;
        return std::make_unique<KindGraph>(GraphKind::Time, &inits);
    });
    {
        auto second = GraphFactory::Register(GraphKind::Time, [&] {
            ++secondMade;
            return std::make_unique<KindGraph>(GraphKind::Time, &inits);
        });
        EXPECT_TRUE(GraphFactory::Create(2, 0, false));
        EXPECT_EQ(secondMade, 1);
        EXPECT_EQ(firstMade, 0);
    }
    EXPECT_TRUE(GraphFactory::Create(2, 0, false));
    EXPECT_EQ(firstMade, 1);
    // A moved registration is withdrawn once, by its new holder.
    GraphFactory::Registration moved = std::move(first);
    first.Release();
    EXPECT_TRUE(GraphFactory::IsAvailable(GraphKind::Time));
    moved.Release();
    EXPECT_EQ(GraphFactory::IsAvailable(GraphKind::Time), HasBuiltInGraph(GraphKind::Time));
}

}  // namespace
}  // namespace k6120::graphtest
