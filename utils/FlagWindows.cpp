/*
 * Keeps two flag arrays, A and B, available to several readers, each with its own history length
 * and reduction factor. Reset names the source arrays, GetConnector builds or reuses the buffers
 * for one reader, and Advance refreshes them once per block. Windows join past flags to the new
 * block, and decimated buffers shrink a block. The A and B lists grow together, so one index
 * serves both. The sources are kept as raw pointers and must outlive their use.
 */
#include "utils/FlagWindows.hpp"

#include "utils/Logger.hpp"

#include <algorithm>
#include <cstring>

namespace utils {

// The buffer starts as zeros, so a new window reads as if no flag had been set before.
FlagWindow::FlagWindow(std::int32_t history, std::int32_t block, const std::uint8_t* source)
    : m_history(history), m_block(block), m_source(source),
      m_buffer(static_cast<std::size_t>(history) + static_cast<std::size_t>(block), 0)
{
}

void FlagWindow::Slide()
{
    std::uint8_t* buffer = m_buffer.data();
    // The last `history` bytes start at offset `block`; they overlap the start when history > block.
    std::memmove(buffer, buffer + m_block, static_cast<std::size_t>(m_history));
    // With history 3 and block 2, a b c d e becomes c d e plus two new bytes. A missing source
    // counts as a block without flags.
    if (m_source != nullptr) {
        std::memcpy(buffer + m_history, m_source, static_cast<std::size_t>(m_block));
    } else {
        std::memset(buffer + m_history, 0, static_cast<std::size_t>(m_block));
    }
}

DecimatedFlags::DecimatedFlags(const std::uint8_t* input, std::int32_t inputLength, std::int32_t outputLength)
    : m_inputLength(inputLength), m_input(input), m_output(static_cast<std::size_t>(outputLength), 0),
      m_ratio(inputLength / outputLength)
{
}

void DecimatedFlags::Reduce()
{
    // The current mark covers one block, while m_collisionSeen stays set across later blocks.
    m_collisionNow = false;
    if (m_input == nullptr) {
        std::fill(m_output.begin(), m_output.end(), 0);
        return;
    }
    if (ReduceFlags({m_input, static_cast<std::size_t>(m_inputLength)}, m_output, m_ratio)) {
        m_collisionNow = true;
        m_collisionSeen = true;
    }
}

bool ReduceFlags(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::int32_t ratio)
{
    std::fill(output.begin(), output.end(), 0);
    if (ratio < 1) {
        return false;
    }
    // Input past the last full output group is ignored: 10 bytes into 3 outputs at ratio 3 use 9.
    const std::size_t used = std::min(input.size(), output.size() * static_cast<std::size_t>(ratio));
    const std::uint8_t* in = input.data();
    std::uint8_t* out = output.data();
    const std::size_t r = static_cast<std::size_t>(ratio);
    bool collision = false;
    auto take = [&](std::size_t i) {
        std::uint8_t& o = out[i / r];
        // Zero means the slot is free, so the first flag of a group wins. At ratio 4, the group 0
        // 2 0 5 gives 2 and reports a collision.
        if (o == 0) {
            o = in[i];
        } else {
            collision = true;
        }
    };
    // Flags are rare: look at 32 at a time and only at the bytes of a stretch that has one set.
    constexpr std::size_t kStretch = 32;
    std::size_t i = 0;
    for (; i + kStretch <= used; i += kStretch) {
        std::uint64_t words[kStretch / 8];
        std::memcpy(words, in + i, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) == 0) {
            continue;
        }
        for (std::size_t k = i; k < i + kStretch; ++k) {
            if (in[k] != 0) {
                take(k);
            }
        }
    }
    for (; i < used; ++i) {
        if (in[i] != 0) {
            take(i);
        }
    }
    return collision;
}

FlagWindows::~FlagWindows()
{
    Clear();
}

void FlagWindows::DropConnectors()
{
    // Readers may still hold these shared objects, so they are emptied in place before the list
    // lets go of them. Otherwise their pointers would lead to freed buffers.
    for (const auto& c : m_connectors) {
        *c = TriggerConnector{};
    }
    m_connectors.clear();
}

void FlagWindows::Reset(const std::uint8_t* flagsA, const std::uint8_t* flagsB, std::int32_t blockLength)
{
    m_windowsA.clear();
    m_windowsB.clear();
    m_decimatedA.clear();
    m_decimatedB.clear();
    DropConnectors();
    m_flagsA = flagsA;
    m_flagsB = flagsB;
    m_blockLength = std::max<std::int32_t>(blockLength, 0);
    m_longestHistory = 0;
}

std::shared_ptr<TriggerConnector> FlagWindows::GetConnector(std::int32_t history, std::int32_t factor,
                                                            std::int32_t blockLength)
{
    // The reduced length must be at least 1, since DecimatedFlags divides by it.
    if (history < 0 || factor < 1 || (factor > 1 && m_blockLength / factor < 1)) {
        appLog.WriteFormatted(0, L"FlagWindows::GetConnector: no flags for history %d, factor %d, block %d", history,
                              factor, m_blockLength);
        return nullptr;
    }
    m_longestHistory = std::max(m_longestHistory, history);

    const std::uint8_t* pA = m_flagsA;
    const std::uint8_t* pB = m_flagsB;
    if (history > 0) {
        std::size_t w = 0;
        while (w < m_windowsA.size() && m_windowsA[w]->History() != history) {
            ++w;
        }
        if (w == m_windowsA.size()) {
            // Held through unique_ptr, so addresses handed out stay valid while the lists grow.
            m_windowsA.push_back(std::make_unique<FlagWindow>(history, m_blockLength, m_flagsA));
            m_windowsB.push_back(std::make_unique<FlagWindow>(history, m_blockLength, m_flagsB));
        }
        pA = m_windowsA[w]->Data();
        pB = m_windowsB[w]->Data();
    }

    TriggerConnector wanted{pA, pB, blockLength, nullptr};
    if (factor != 1) {
        const std::int32_t reduced = m_blockLength / factor;
        std::size_t d = 0;
        while (d < m_decimatedA.size() &&
               !(m_decimatedA[d]->Input() == pA && m_decimatedA[d]->OutputLength() == reduced)) {
            ++d;
        }
        if (d == m_decimatedA.size()) {
            m_decimatedA.push_back(std::make_unique<DecimatedFlags>(pA, m_blockLength, reduced));
            m_decimatedB.push_back(std::make_unique<DecimatedFlags>(pB, m_blockLength, reduced));
        }
        wanted = TriggerConnector{m_decimatedA[d]->Output(), m_decimatedB[d]->Output(), reduced, m_decimatedB[d].get()};
    }

    // Equal requests share one connector object.
    for (const auto& c : m_connectors) {
        if (*c == wanted) {
            return c;
        }
    }
    m_connectors.push_back(std::make_shared<TriggerConnector>(wanted));
    return m_connectors.back();
}

void FlagWindows::Advance()
{
    // Windows slide before the reduction because decimated buffers may read from them; the other
    // order would reduce the previous block.
    for (std::size_t w = 0; w < m_windowsA.size(); ++w) {
        m_windowsA[w]->Slide();
        m_windowsB[w]->Slide();
    }
    for (std::size_t d = 0; d < m_decimatedA.size(); ++d) {
        m_decimatedA[d]->Reduce();
        m_decimatedB[d]->Reduce();
    }
}

void FlagWindows::Clear()
{
    // The source pointers and block length stay, so GetConnector can build anew without a Reset.
    m_windowsA.clear();
    m_windowsB.clear();
    m_decimatedA.clear();
    m_decimatedB.clear();
    DropConnectors();
}

}  // namespace utils
