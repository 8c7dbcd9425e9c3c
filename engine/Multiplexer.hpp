#pragma once

#include "utils/Hook.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The multiplexer box on a serial port: connects one group of sensors (one position) at a time to
// a measuring device and sets the AC/DC coupling and the sensor supply of each input channel.
// Commands are ASCII texts ended by ";", each acknowledged by "ACK;".

// The serial client the multiplexer talks through (a named user of a shared COM port).
class MultiplexerLink {
public:
    virtual ~MultiplexerLink() = default;
    // Reserves the shared port; `log` on the object's first use.
    virtual bool Reserve(bool log) = 0;
    // Sends the command and waits for "ACK;".
    virtual bool SendCommandAck(const std::string& command) = 0;
    virtual void Return(bool log) = 0;
    // 1 ok, 2 connection error, 3 unexpected answer; and the link's detail word.
    virtual std::int32_t GetStatus() const = 0;
    virtual std::int32_t GetDetail() const = 0;
};

class SharedMemory;
class SerialComClient;

// acqcore publishes the link's state for the outside watchdog in the shared block
// "K1180_MULTIPLEXER", 16 bytes little-endian: i32 2, i32 link status, i32 link error code,
// i32 position of the last successful step. Made when the link opens, written after every step,
// cleared when the link closes.
class Multiplexer {
public:
    // The link for "%s (COM%d)" from "MULTIPLEXER" and the configured port and baud rate.
    using LinkFactory = std::function<std::unique_ptr<MultiplexerLink>(const std::wstring& name, int port, int baud)>;

    static constexpr const char* SHARED_BLOCK = "K1180_MULTIPLEXER";

    explicit Multiplexer(std::unique_ptr<MultiplexerLink> link);
    ~Multiplexer();

    // A new multiplexer when the configured port is above 0, else null.
    static std::unique_ptr<Multiplexer> Create();
    static bool IsPresent();
    [[nodiscard]] static utils::HookRegistration RegisterLinkFactory(LinkFactory factory);
    // acqcore: the state is published in shared memory.
    static void SetPublishSharedBlocks(bool on);

    // Selects a position; mode 1 also sets the four channels' coupling and supply (flag non-zero:
    // AC coupling and supply on). False when a command failed; the next call starts with "INIT;".
    bool SelectStep(std::uint32_t position, std::int32_t mode, const std::array<std::uint8_t, 4>& flags);
    void Close();

    // {2, link status, link detail, current position}.
    const std::array<std::int32_t, 4>& GetStateBlock() const { return m_state; }
    bool IsInitialised() const { return m_initialised; }

private:
    bool m_initialised = false;
    std::array<std::uint8_t, 4> m_channelStates{};
    std::unique_ptr<MultiplexerLink> m_link;
    std::array<std::int32_t, 4> m_state{2, 1, 0, 0};
    std::unique_ptr<SharedMemory> m_sharedBlock;

    void Publish();
};

// The multiplexer's link over its serial port (the shared port pool's SerialComClient), for the
// programs to register as the link factory; the optional key "device" of the section "MULTIPLEXER"
// names the port's device path.
class SerialMultiplexerLink : public MultiplexerLink {
public:
    // device: the port's device path (empty: the COM port's default path).
    SerialMultiplexerLink(int port, int baud, const std::string& device = {});
    ~SerialMultiplexerLink() override;
    bool Reserve(bool log) override;
    bool SendCommandAck(const std::string& command) override;
    void Return(bool log) override;
    std::int32_t GetStatus() const override;
    std::int32_t GetDetail() const override;

private:
    std::unique_ptr<SerialComClient> m_client;
};

[[nodiscard]] utils::HookRegistration RegisterSerialMultiplexerLink();
