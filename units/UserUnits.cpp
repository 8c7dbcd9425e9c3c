/*
 * Turns the configured frequency and speed unit ids into a factor, a symbol and a unit record,
 * each kind in its own locked cache. Every getter rereads the display settings, lets Refresh
 * compare the id with the last one seen, and takes one field of the copied snapshot. A factor and
 * a text fetched by two calls can thus belong to different units if the setting changes in
 * between.
 */
#include "units/UserUnits.hpp"

#include "units/UnitsServices.hpp"

#include <climits>
#include <mutex>

namespace k6120 {
namespace {

struct UserUnitCache {
    std::mutex lock;
    int lastId = INT_MIN;  // nothing seen yet
    double factor = 1.0;
    std::wstring text = L"Hz";
    Unit unit = UNIT_HZ;
};

struct Snapshot {
    double factor;
    std::wstring text;
    Unit unit;
};

UserUnitCache& FrequencyCache()
{
    static UserUnitCache cache;
    return cache;
}

UserUnitCache& SpeedCache()
{
    static UserUnitCache cache;
    return cache;
}

// Rereads the configured id; a changed id takes its row, or Hz when it is not a frequency unit.
Snapshot Refresh(UserUnitCache& cache, int configuredId, bool isSpeed)
{
    bool changed = false;
    Snapshot snapshot;
    {
        std::lock_guard lock(cache.lock);
        if (configuredId != cache.lastId) {
            // The configured id is remembered, not its Hz replacement, so an id that is no
            // frequency unit counts as a change once, not on every call.
            cache.lastId = configuredId;
            int id = configuredId;
            if (GetUnitInfo(id).quantity != QUANTITY_FREQUENCY) {
                id = UNIT_ID_HZ;
            }
            const UnitInfo& row = GetUnitInfo(id);
            cache.factor = row.factor;
            cache.text = row.symbol;
            cache.unit = Unit(id, PREFIX_NONE);
            changed = true;
        }
        snapshot = Snapshot{cache.factor, cache.text, cache.unit};
    }
    // The listener runs after the lock is released, because it may ask for the speed unit itself
    // and the mutex is not recursive. Such a nested query finds the id already stored and does not
    // notify again.
    if (changed && isSpeed) {
        const auto services = GetUnitsServices();
        if (services->speedUnitChanged) {
            services->speedUnitChanged(snapshot.unit);
        }
    }
    return snapshot;
}

Snapshot Frequency() { return Refresh(FrequencyCache(), ReadDisplaySettings().frequencyUnit, false); }
Snapshot Speed() { return Refresh(SpeedCache(), ReadDisplaySettings().speedUnit, true); }

}  // namespace

double GetFrequencyUnitFactor() { return Frequency().factor; }
std::wstring GetFrequencyUnitText() { return Frequency().text; }
Unit GetFrequencyUnitDescriptor() { return Frequency().unit; }
double GetSpeedUnitFactor() { return Speed().factor; }
std::wstring GetSpeedUnitText() { return Speed().text; }
Unit GetSpeedUnitDescriptor() { return Speed().unit; }

bool GetFrequencyUnitInfo(int id, std::wstring& text, double& factor)
{
    const UnitInfo& row = GetUnitInfo(GetUnitInfo(id).quantity == QUANTITY_FREQUENCY ? id : UNIT_ID_HZ);
    text = row.symbol;
    factor = row.factor;
    return true;
}

void ResetUserUnitCachesForTest()
{
    for (UserUnitCache* cache : {&FrequencyCache(), &SpeedCache()}) {
        std::lock_guard lock(cache->lock);
        // The next speed query then counts as a change and notifies the listener, even with the
        // same configured id.
        cache->lastId = INT_MIN;
    }
}

}  // namespace k6120
