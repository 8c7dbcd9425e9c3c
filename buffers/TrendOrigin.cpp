/*
 * Keeps one process-wide time stamp behind a mutex: the first Set after a Reset stores its time,
 * and later ones change nothing until the next Reset.
 */
#include "buffers/TrendOrigin.hpp"

#include <mutex>

namespace k6120 {

namespace {

struct OriginRecord {
    std::mutex lock;
    bool set = false;
    platform::FileTime time;
};

OriginRecord& Origin()
{
    static OriginRecord record;
    return record;
}

}  // namespace

void TrendOrigin::Set(platform::FileTime time)
{
    OriginRecord& origin = Origin();
    std::lock_guard guard(origin.lock);
    // Test and store share one lock, so of two threads offering at once only one can win.
    if (!origin.set) {
        origin.time = time;
        origin.set = true;
    }
}

void TrendOrigin::Reset()
{
    OriginRecord& origin = Origin();
    std::lock_guard guard(origin.lock);
    origin.set = false;
}

platform::FileTime TrendOrigin::Get()
{
    OriginRecord& origin = Origin();
    std::lock_guard guard(origin.lock);
    return origin.time;
}

bool TrendOrigin::IsSet()
{
    OriginRecord& origin = Origin();
    std::lock_guard guard(origin.lock);
    return origin.set;
}

}  // namespace k6120
