#include "platform/SleepWatcher.hpp"

#include <dbus/dbus.h>

namespace platform {

namespace {

// How long one wait for bus traffic lasts: the longest a Stop waits for the thread.
constexpr int READ_WAIT_MS = 200;

std::string TakeError(DBusError& error, const char* fallback)
{
    std::string text = dbus_error_is_set(&error) && error.message != nullptr ? error.message : fallback;
    dbus_error_free(&error);
    return text;
}

}  // namespace

// A private connection: closed and released by its owner, never shared with other code.
struct SleepWatcher::Connection {
    DBusConnection* bus = nullptr;
    ~Connection()
    {
        if (bus != nullptr) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
    }
};

SleepWatcher::SleepWatcher() = default;

SleepWatcher::~SleepWatcher() { Stop(); }

bool SleepWatcher::Start(const std::string& busAddress, Callback callback)
{
    Stop();
    m_error.clear();
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    auto connection = std::make_unique<Connection>();
    if (busAddress.empty()) {
        connection->bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    } else {
        connection->bus = dbus_connection_open_private(busAddress.c_str(), &error);
        if (connection->bus != nullptr && !dbus_bus_register(connection->bus, &error)) {
            m_error = TakeError(error, "cannot register on the bus");
            return false;
        }
    }
    if (connection->bus == nullptr) {
        m_error = TakeError(error, "no bus");
        return false;
    }
    // The process must not end when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection->bus, false);
    // Appended in place: GCC 12 takes the moves of a chain of + for copies beyond the first
    // string's own buffer (-Warray-bounds).
    std::string rule = "type='signal',interface='";
    rule.append(INTERFACE).append("',member='").append(MEMBER).append("',path='").append(PATH).append("'");
    dbus_bus_add_match(connection->bus, rule.c_str(), &error);
    if (dbus_error_is_set(&error)) {
        m_error = TakeError(error, "match refused");
        return false;
    }
    m_connection = std::move(connection);
    m_callback = std::move(callback);
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void SleepWatcher::Stop()
{
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_connection.reset();
}

void SleepWatcher::Run()
{
    DBusConnection* bus = m_connection->bus;
    // read_write answers false once the connection is closed: the bus went away.
    while (!m_stop && dbus_connection_read_write(bus, READ_WAIT_MS)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            if (dbus_message_is_signal(message, INTERFACE, MEMBER)) {
                DBusError error;
                dbus_error_init(&error);
                dbus_bool_t sleeping = false;
                if (dbus_message_get_args(message, &error, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID)) {
                    try {
                        if (m_callback) {
                            m_callback(sleeping != 0);
                        }
                    } catch (...) {
                        // A callback's fault must not end the watcher's thread with the program.
                    }
                }
                dbus_error_free(&error);
            }
            dbus_message_unref(message);
        }
    }
}

}  // namespace platform
