#pragma once

#include "instrument/Instrument.hpp"
#include "support/FakeRecPreviewReader.hpp"
#include "utils/HookRegistration.hpp"
#include "widgets/LayerWnd.hpp"

#include <memory>
#include <string>

namespace km7apptest {

// A record that the instrument's first slot plays, for an app's preview strip; the strip reads
// the test's reader.
class PlayedRecord : public ModuleRecordFile {
public:
    std::uint64_t GetBlockCount() const override { return 100; }
    std::uint32_t GetModuleNumber() const override { return 0; }
    const std::wstring& GetFolder() const override { return m_text; }
    const std::wstring& GetName() const override { return m_text; }
    std::wstring GetFileName() const override { return m_text; }
    k6120::SensorSettings* GetAcChannel(std::uint32_t) override { return nullptr; }
    k6120::DcSensorSettings* GetDcChannel(std::uint32_t) override { return nullptr; }
    k6120::TachoSettings* GetTacho() override { return nullptr; }
    bool IsAcChannelOn(std::uint32_t) const override { return true; }
    bool IsAtStart() const override { return true; }
    bool HasFlag() const override { return false; }

private:
    std::wstring m_text = L"rec";
};

// While it lives the instrument plays a record whose preview the reader gives.
class PlayedRecordScope {
public:
    PlayedRecordScope()
    {
        m_find = widgets::FindPlayedRecordHook().Register([this] { return &reader; });
        GetInstrument().GetModule(0)->record = std::make_unique<PlayedRecord>();
    }
    ~PlayedRecordScope()
    {
        GetInstrument().GetModule(0)->record.reset();
        m_find = {};
    }
    PlayedRecordScope(const PlayedRecordScope&) = delete;
    PlayedRecordScope& operator=(const PlayedRecordScope&) = delete;

    previewtest::FakeReader reader{3, 100, 1024, 32768.0};

private:
    utils::HookRegistration m_find;
};

}  // namespace km7apptest
