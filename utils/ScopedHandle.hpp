#pragma once

#include <functional>

// Owns one operating-system handle (a descriptor) and closes it once. An owner whose handle is
// not a plain descriptor (a process group, for one) gives its own close function.
class ScopedHandle {
public:
    using Closer = std::function<bool(int)>;

    ScopedHandle() = default;
    explicit ScopedHandle(int handle, Closer closer = {});
    ~ScopedHandle();
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept;
    ScopedHandle& operator=(ScopedHandle&& other) noexcept;

    // Closes a held handle: the close result; false when none is held. Afterwards none is held.
    bool Close();
    bool IsOpen() const { return m_handle >= 0; }
    int Get() const { return m_handle; }
    // Takes over a new handle, closing the one held.
    void Reset(int handle, Closer closer = {});

private:
    int m_handle = -1;
    Closer m_closer;
};
