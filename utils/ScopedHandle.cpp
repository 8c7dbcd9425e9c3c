/*
 * Keeps a handle with its optional close function and closes it on destruction, replacement or
 * request. A negative value means none is held.
 */
#include "utils/ScopedHandle.hpp"

#include "platform/Descriptor.hpp"

#include <utility>

ScopedHandle::ScopedHandle(int handle, Closer closer) : m_handle(handle), m_closer(std::move(closer)) {}

ScopedHandle::~ScopedHandle() { Close(); }

ScopedHandle::ScopedHandle(ScopedHandle&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)), m_closer(std::move(other.m_closer))
{
}

ScopedHandle& ScopedHandle::operator=(ScopedHandle&& other) noexcept
{
    // Without this test a self-move would close the handle it should keep.
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, -1);
        m_closer = std::move(other.m_closer);
    }
    return *this;
}

bool ScopedHandle::Close()
{
    if (m_handle < 0) {
        return false;
    }
    // Cleared before closing, so a later Close or the destructor finds nothing to close, even
    // after a failure.
    const int handle = std::exchange(m_handle, -1);
    return m_closer ? m_closer(handle) : platform::CloseDescriptor(handle);
}

void ScopedHandle::Reset(int handle, Closer closer)
{
    Close();
    m_handle = handle;
    m_closer = std::move(closer);
}
