/*
 * Ties the samples of one signal to a characteristics object that is never null and points back at
 * the packet.
 */
#include "units/SignalPacket.hpp"

namespace k6120 {

SignalPacket::SignalPacket(int index, std::shared_ptr<SignalCharacteristics> characteristics) : m_index(index)
{
    SetCharacteristics(std::move(characteristics));
}

void SignalPacket::SetCharacteristics(std::shared_ptr<SignalCharacteristics> characteristics)
{
    m_characteristics = characteristics != nullptr ? std::move(characteristics) : MakeDefaultCharacteristics();
    // The object reads its samples through this pointer, so one object cannot serve two packets.
    m_characteristics->SetPacket(this);
}

const SignalPacket& GetEmptyPacket()
{
    static const SignalPacket empty(0, nullptr);
    return empty;
}

}  // namespace k6120
