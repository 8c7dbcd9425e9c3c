#pragma once

#include <cstdint>

// The picture gallery of a route beside its tree list. Until the gallery itself is built nothing
// makes one; the screen keeps its display state byte across tree lists.
class RouteGalery {
public:
    // The display state the gallery hands back when it closes.
    std::uint8_t GetState() const { return m_state; }

private:
    std::uint8_t m_state = 1;
};
