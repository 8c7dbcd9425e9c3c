#include "engine/OnlineDevice.hpp"

#include "instrument/Config.hpp"
#include "instrument/InstrumentConfig.hpp"
#include "platform/Format.hpp"
#include "platform/NumberParse.hpp"

#include <limits>

namespace {

// The integer at the start of the key's text, when it fits 32 bits.
std::optional<std::int32_t> ReadInt(const std::wstring& file, const std::wstring& section, const wchar_t* key)
{
    const std::wstring text = ReadProfileText(section, key, L"", file);
    bool outOfRange = false;
    const auto value = platform::ParseInt64Prefix(std::wstring_view(text), nullptr, &outOfRange);
    if (!value || outOfRange || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

void ReadFlag(const std::wstring& file, const std::wstring& section, const wchar_t* key, bool& field)
{
    if (const auto number = ReadInt(file, section, key)) {
        if (*number == 0 || *number == 1) {
            field = *number == 1;
        }
        return;
    }
    if (const auto word = Tools::ParseConfigBool(ReadProfileText(section, key, L"", file))) {
        field = *word;
    }
}

utils::Hook<std::unique_ptr<IOnlineDevice>()>& FactoryHook()
{
    static utils::Hook<std::unique_ptr<IOnlineDevice>()> hook;
    return hook;
}

}  // namespace

void OnlineBoardIoCfg::Load(const std::wstring& file, const std::wstring& section)
{
    if (const auto value = ReadInt(file, section, L"wdt")) {
        wdt = *value;
    }
    ReadFlag(file, section, L"keep vals", keepVals);
    ReadFlag(file, section, L"turn off when icp error", turnOffWhenICPError);
}

std::wstring OnlineBoardIoCfg::ToText() const
{
    return platform::FormatWide(L"wdt=%d, keepVals=%d, turnOffWhenICPError=%d", wdt, keepVals ? 1 : 0,
                                turnOffWhenICPError ? 1 : 0);
}

utils::HookRegistration IOnlineDevice::RegisterFactory(Factory factory)
{
    return FactoryHook().Register(std::move(factory));
}

std::unique_ptr<IOnlineDevice> IOnlineDevice::Create()
{
    if (auto factory = FactoryHook().Get()) {
        return factory();
    }
    return nullptr;
}
