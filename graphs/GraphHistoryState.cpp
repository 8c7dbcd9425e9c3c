/*
 * Holds the one shared history state; a reset assigns defaults in place, so references stay valid.
 */
#include "graphs/GraphHistoryState.hpp"

namespace k6120 {

namespace {
GraphHistoryState g_historyState;
}

GraphHistoryState& GetGraphHistoryState() { return g_historyState; }

void ResetGraphHistoryState() { g_historyState = GraphHistoryState(); }

}  // namespace k6120
