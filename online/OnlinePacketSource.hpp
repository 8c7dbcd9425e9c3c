#pragma once

#include <cstdint>
#include <vector>

// The packet queue as the servers see it. A handed-out packet is named by an id, so that an
// acknowledgement releases exactly the packet it was sent for.
class OnlinePacketSource {
public:
    // Fills `out` with the sending packet's bytes (taking the next one when none is sending);
    // empty with `noCurrent` set when there is nothing to send. `lost` tells whether readings
    // were lost since the previous hand-out.
    virtual void PopFront(std::vector<std::uint8_t>& out, bool& noCurrent, bool& lost, std::uint64_t& packetId) = 0;
    // Releases the sending packet when it is `packetId`; false (nothing released) otherwise.
    virtual bool Return(std::uint64_t packetId) = 0;
    // True while `packetId` is still the sending packet (not acknowledged through the other
    // service meanwhile).
    virtual bool IsSending(std::uint64_t packetId) = 0;
    // Bytes of the full packets and the current one (not the sending one).
    virtual std::uint64_t TotalSize() = 0;
    // True while any packet waits, also one adopted from an earlier run.
    virtual bool HasData() = 0;
    // Called by a server after it has answered an acknowledgement, while the client turns round:
    // the source may make the next packet ready to send.
    virtual void PrepareNext() {}

protected:
    ~OnlinePacketSource() = default;
};
