#include "engine/Multiplexer.hpp"

#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "sources/SerialCom.hpp"
#include "utils/SharedMemory.hpp"

#include <atomic>

#include <cstdio>

namespace {

utils::Hook<std::unique_ptr<MultiplexerLink>(const std::wstring&, int, int)>& LinkFactoryHook()
{
    static utils::Hook<std::unique_ptr<MultiplexerLink>(const std::wstring&, int, int)> hook;
    return hook;
}

std::string Format(const char* format, unsigned a, unsigned b)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

std::atomic<bool> g_publishSharedBlocks{false};

}  // namespace

void Multiplexer::SetPublishSharedBlocks(bool on) { g_publishSharedBlocks = on; }

Multiplexer::Multiplexer(std::unique_ptr<MultiplexerLink> link) : m_link(std::move(link))
{
    if (g_publishSharedBlocks) {
        m_sharedBlock = std::make_unique<SharedMemory>(SharedMemory::StateBlockName(SHARED_BLOCK));
        m_sharedBlock->Create(static_cast<int>(sizeof m_state));
        Publish();
    }
}

void Multiplexer::Publish()
{
    if (!m_sharedBlock) {
        return;
    }
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < m_state.size(); ++i) {
        const auto v = static_cast<std::uint32_t>(m_state[i]);
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[4 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    }
    m_sharedBlock->Publish(bytes.data(), static_cast<int>(bytes.size()));
}

Multiplexer::~Multiplexer()
{
    Close();
}

bool Multiplexer::IsPresent()
{
    return instrumentConfig.multiplexer.port > 0;
}

std::unique_ptr<Multiplexer> Multiplexer::Create()
{
    if (!IsPresent()) {
        return nullptr;
    }
    const int port = instrumentConfig.multiplexer.port;
    const std::wstring name = platform::FormatWide(L"%s (COM%d)", std::wstring(L"MULTIPLEXER"), port);
    std::unique_ptr<MultiplexerLink> link;
    if (auto factory = LinkFactoryHook().Get()) {
        link = factory(name, port, instrumentConfig.multiplexer.baud);
    }
    return std::make_unique<Multiplexer>(std::move(link));
}

utils::HookRegistration Multiplexer::RegisterLinkFactory(LinkFactory factory)
{
    return LinkFactoryHook().Register(std::move(factory));
}

bool Multiplexer::SelectStep(std::uint32_t position, std::int32_t mode, const std::array<std::uint8_t, 4>& flags)
{
    if (!m_link) {
        m_initialised = false;
        m_state[1] = 2;
        Publish();
        return false;
    }
    const bool firstUse = !m_initialised;
    if (!m_link->Reserve(firstUse)) {
        m_initialised = false;
    } else {
        if (!m_initialised && m_link->SendCommandAck("INIT;")) {
            m_initialised = true;
            // Every channel then differs from the wanted state and is sent below.
            for (std::size_t c = 0; c < 4; ++c) {
                m_channelStates[c] = flags[c] == 0 ? 1 : 0;
            }
        }
        if (m_initialised) {
            m_initialised = m_link->SendCommandAck(Format("MPX:%x,%x;", position, ~position & 0xFFU));
            for (unsigned c = 0; m_initialised && mode == 1 && c < 4; ++c) {
                const bool on = flags[c] != 0;
                if ((m_channelStates[c] != 0) == on) {
                    continue;
                }
                m_channelStates[c] = on ? 1 : 0;
                if (on) {
                    m_initialised = m_link->SendCommandAck(Format("ACDC:%u,%u;", c, 0)) &&
                                    m_link->SendCommandAck(Format("ICP:%u,%u;", c, 1));
                } else {
                    m_initialised = m_link->SendCommandAck(Format("ICP:%u,%u;", c, 0)) &&
                                    m_link->SendCommandAck(Format("ACDC:%u,%u;", c, 1));
                }
            }
        }
        m_link->Return(firstUse || !m_initialised);
    }
    m_state[1] = m_link->GetStatus();
    m_state[2] = m_link->GetDetail();
    if (m_initialised) {
        m_state[3] = static_cast<std::int32_t>(position);
    }
    Publish();
    return m_initialised;
}

void Multiplexer::Close()
{
    if (m_sharedBlock) {
        m_sharedBlock->CloseAndClear();
        m_sharedBlock.reset();
    }
    m_link.reset();
}

// ---- serial link

SerialMultiplexerLink::SerialMultiplexerLink(int port, int baud, const std::string& device)
    : m_client(std::make_unique<SerialComClient>())
{
    SerialComSettings settings;
    settings.port = port;
    settings.baud = baud;
    settings.device = device;
    m_client->SetPort(L"MULTIPLEXER", settings);
}

SerialMultiplexerLink::~SerialMultiplexerLink()
{
    // The port goes back to the pool closed.
    SerialComPool::Instance().Return(*m_client, true);
}

bool SerialMultiplexerLink::Reserve(bool log) { return m_client->Reserve(log, true, false); }

bool SerialMultiplexerLink::SendCommandAck(const std::string& command)
{
    return m_client->SendCommandAck(command.data(), command.size(), true, true, false);
}

void SerialMultiplexerLink::Return(bool log) { m_client->Return(log); }

std::int32_t SerialMultiplexerLink::GetStatus() const { return static_cast<std::int32_t>(m_client->GetStatus()); }

std::int32_t SerialMultiplexerLink::GetDetail() const { return m_client->GetErrorCode(); }

utils::HookRegistration RegisterSerialMultiplexerLink()
{
    return Multiplexer::RegisterLinkFactory([](const std::wstring&, int port, int baud) {
        SerialComSettings configured;
        configured.Load(instrumentConfig.GetBaseFile(), L"MULTIPLEXER");
        return std::unique_ptr<MultiplexerLink>(std::make_unique<SerialMultiplexerLink>(port, baud, configured.device));
    });
}
