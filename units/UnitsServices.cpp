/*
 * Keeps one process-wide set of service functions behind a mutex and hands it out as an immutable
 * shared snapshot. Registering swaps in a whole new set and moves the old one into the returned
 * registration, whose destructor swaps it back. Nested registrations must therefore end in reverse
 * order.
 */
#include "units/UnitsServices.hpp"

#include <memory>
#include <mutex>

namespace k6120 {
namespace {

struct ServicesSlot {
    std::mutex lock;
    std::shared_ptr<const UnitsServices> services = std::make_shared<const UnitsServices>();
};

ServicesSlot& Slot()
{
    static ServicesSlot slot;
    return slot;
}

std::shared_ptr<const UnitsServices> Current()
{
    auto& slot = Slot();
    std::lock_guard lock(slot.lock);
    return slot.services;
}

UnitsServices Exchange(UnitsServices services)
{
    auto& slot = Slot();
    auto next = std::make_shared<const UnitsServices>(std::move(services));
    std::lock_guard lock(slot.lock);
    UnitsServices previous = *slot.services;
    slot.services = std::move(next);
    return previous;
}

}  // namespace

UnitsServicesRegistration::UnitsServicesRegistration(UnitsServices previous) : m_previous(std::move(previous)) {}

UnitsServicesRegistration::UnitsServicesRegistration(UnitsServicesRegistration&& other) noexcept
    : m_previous(std::move(other.m_previous))
{
    // A moved-from optional still holds a value, so without the reset this object's destructor
    // would register a moved-out set.
    other.m_previous.reset();
}

UnitsServicesRegistration::~UnitsServicesRegistration()
{
    if (m_previous) {
        Exchange(std::move(*m_previous));
    }
}

UnitsServicesRegistration RegisterUnitsServices(UnitsServices services)
{
    return UnitsServicesRegistration(Exchange(std::move(services)));
}

std::shared_ptr<const UnitsServices> GetUnitsServices() { return Current(); }

DisplaySettings ReadDisplaySettings()
{
    // The local pointer keeps the set alive while its function runs without the lock.
    const auto services = Current();
    return services->readDisplaySettings ? services->readDisplaySettings() : DisplaySettings{};
}

}  // namespace k6120
