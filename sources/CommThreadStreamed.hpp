#pragma once

#include "sources/CommThread.hpp"
#include "utils/Thread.hpp"

#include <cstddef>
#include <string>
#include <vector>

// A stream protocol's thread: the byte helpers of CommThread on a worker thread of its own, with
// a receive buffer that collects what arrives until a packet is whole, and a read buffer.
template <class T>
class CommThreadStreamed : public CommThread, public Thread {
public:
    static constexpr std::size_t READ_BUFFER_SIZE = 1024;

    explicit CommThreadStreamed(CommDev& device) : CommThread(device), m_readBuffer(READ_BUFFER_SIZE) {}

protected:
    std::basic_string<T> m_receive;
    std::vector<T> m_readBuffer;
};
