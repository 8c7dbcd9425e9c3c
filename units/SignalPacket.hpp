#pragma once

#include "units/SignalCharacteristics.hpp"

#include <cstdint>
#include <memory>
#include <vector>

// One signal of a signal set: its number within the set, its samples and its characteristics.
// A packet stays at one address for its life (sets hold it by shared pointer), because its
// characteristics point back at it.
namespace k6120 {

class SignalPacket {
public:
    // Null characteristics give a fresh default object.
    SignalPacket(int index, std::shared_ptr<SignalCharacteristics> characteristics);
    SignalPacket(const SignalPacket&) = delete;
    SignalPacket& operator=(const SignalPacket&) = delete;

    int GetIndex() const { return m_index; }
    std::vector<double>& GetSamples() { return m_samples; }
    const std::vector<double>& GetSamples() const { return m_samples; }
    const std::shared_ptr<SignalCharacteristics>& GetCharacteristics() const { return m_characteristics; }

    // Replaces the characteristics and points them back at this packet.
    void SetCharacteristics(std::shared_ptr<SignalCharacteristics> characteristics);
    void Invalidate() { m_characteristics->Invalidate(); }
    void ResetPeak() { m_characteristics->ResetPeak(); }

private:
    std::int32_t m_index;
    std::vector<double> m_samples;
    std::shared_ptr<SignalCharacteristics> m_characteristics;
};

// Index 0, no samples, default characteristics: what a set answers for a signal it lacks.
const SignalPacket& GetEmptyPacket();

}  // namespace k6120
