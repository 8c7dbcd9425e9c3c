#include "graphs/GraphFactory.hpp"

#include "graphs/CGraph.hpp"

// The graph classes compiled into the graph layer. A class joins by a case in both functions.
namespace k6120 {

std::unique_ptr<CGraph> CreateBuiltInGraph(GraphKind kind)
{
    switch (kind) {
    default:
        return nullptr;
    }
}

bool HasBuiltInGraph(GraphKind kind)
{
    switch (kind) {
    default:
        return false;
    }
}

}  // namespace k6120
