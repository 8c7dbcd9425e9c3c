#pragma once

#include "instrument/InstrumentConfig.hpp"
#include "platform/WideText.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// A fresh configuration object and global settings over a temporary folder, with the in-memory
// instrument records (one module of four AC and four DC channels unless a test changes them).
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        instrumentConfig = InstrumentConfig();
        globals = InstrumentGlobals();
        globalGraphProperties = InstrumentGlobalGraphProperties();
        m_records = std::make_shared<InstrumentRecordStore>();
        instrumentConfig.SetRecords(m_records);
        appLog.SetLevel(1);
    }
    void TearDown() override
    {
        instrumentConfig = InstrumentConfig();
        globals = InstrumentGlobals();
        globalGraphProperties = InstrumentGlobalGraphProperties();
        k6120::SetDbReferenceTable({});
    }

    std::filesystem::path Cfg() const { return m_dir / "KM7.cfg"; }
    std::wstring CfgW() const { return km7test::WidePath(Cfg()); }

    // Writes a UTF-8 configuration and makes it the base file.
    void InitWith(std::string_view text)
    {
        km7test::WriteAllText(Cfg(), text);
        ASSERT_TRUE(instrumentConfig.Init(CfgW(), km7test::WidePath(m_dir / "profiles")));
    }

    // The saved file decoded.
    std::wstring SavedText() const
    {
        const auto bytes = km7test::ReadAllBytes(Cfg());
        return platform::DecodeTextFile(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    }

    km7test::TempDir m_dir;
    std::shared_ptr<InstrumentRecordStore> m_records;
};
