#pragma once

#include "storage/Stream.hpp"
#include "units/MeasWindow.hpp"
#include "units/Unit.hpp"

#include <cstdint>

// The small records nested in the kind blocks of a measurement definition: the spectral window
// (the unit folder's MeasWindow, called WindowParam here), the order range, and the block forms
// of the unit and the window on a storage stream; plus the helpers that carry one setting from
// one kind block into another.
namespace k6120 {

using WindowParam = MeasWindow;

inline constexpr std::uint32_t WINDOW_RECORD_SIZE = 20;

// Unit block, 36 bytes:
//   offset 0 u32 length 36, 4 i32 id, 8 i32 prefix, 12 u8[20] user text, 32 i32 code page
// The reader starts from the empty unit (id 0, prefix none) and reads each field (each text
// byte) only while inside the block; false with the stream error (20 for a short read).
bool ReadUnitBlock(Stream& stream, Unit& unit);
bool WriteUnitBlock(Stream& stream, const Unit& unit);

// Window block, 20 bytes:
//   offset 0 u32 length 20, 4 i32 type, 8 u32 reserved word, 12 f32 shift, 16 f32 length
// The reader starts from the window defaults (hanning, shift 0, length 100).
bool ReadWindowBlock(Stream& stream, WindowParam& window);
bool WriteWindowBlock(Stream& stream, const WindowParam& window);

// The order range of the orders and filtered-orbit kinds. Block, 6 bytes:
//   offset 0 u32 length 6, 4 u8 halfOrder (above 1 reads as 1), 5 u8 maxOrder
struct OrdersParam {
    std::uint32_t size = sizeof(OrdersParam);
    bool halfOrder = false;
    std::uint8_t maxOrder = 10;

    static constexpr std::uint32_t STORED_SIZE = 6;
    bool Read(Stream& stream);
    bool Write(Stream& stream);
    bool Equals(const OrdersParam& other) const;
};

// Copies the source into the destination when both are given.
inline void CopyIfBoth(std::uint8_t* destination, const std::uint8_t* source)
{
    if (destination != nullptr && source != nullptr) {
        *destination = *source;
    }
}
inline void CopyIfBoth(std::uint16_t* destination, const std::uint16_t* source)
{
    if (destination != nullptr && source != nullptr) {
        *destination = *source;
    }
}
inline void CopyIfBoth(std::uint32_t* destination, const std::uint32_t* source)
{
    if (destination != nullptr && source != nullptr) {
        *destination = *source;
    }
}
inline void CopyIfBoth(Unit* destination, const Unit* source)
{
    if (destination != nullptr && source != nullptr) {
        *destination = *source;
    }
}

}  // namespace k6120
