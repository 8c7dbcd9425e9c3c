#pragma once

#include <cstdint>
#include <vector>

// What the online server's connection threads ask of the measuring side, one operation per
// command of the database program. A list of cell ids names measurement identifiers in order;
// a request without ids goes to the all-cells form instead. An until time is a local FILETIME
// (100 ns since 1601); all bits set means no end. The two servers may call at the same moment.
class IOnlineServerCmdsListener {
public:
    virtual void OneReading(const std::vector<std::uint32_t>& ids) = 0;
    virtual void OneReadingAll() = 0;
    virtual void OneReadingButton(const std::vector<std::uint32_t>& ids) = 0;
    virtual void OneReadingButtonAll() = 0;
    virtual void AllReadings(bool on, const std::vector<std::uint32_t>& ids, std::uint64_t until) = 0;
    virtual void AllReadingsAll(bool on, std::uint64_t until) = 0;
    virtual bool AllReadingsGet() = 0;
    virtual void Button(std::uint32_t button, const std::vector<std::uint32_t>& ids, std::uint64_t until) = 0;
    virtual void ButtonAll(std::uint32_t button, std::uint64_t until) = 0;
    // The active button, 0 for none.
    virtual int ButtonGet() = 0;
    // speed in Hz.
    virtual void Speed(std::uint32_t sourceId, double speed) = 0;
    // Fill the caller's vector; an empty one is a valid answer.
    virtual void TarvelSerialized(std::vector<std::uint8_t>& out) = 0;
    virtual void TarvelCopied(std::vector<std::uint8_t>& out) = 0;

protected:
    // Not deleted through the interface: the online interface that implements it owns itself.
    ~IOnlineServerCmdsListener() = default;
};
