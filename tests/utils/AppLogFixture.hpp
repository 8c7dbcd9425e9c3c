#pragma once

#include "platform/Clock.hpp"
#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Opens `appLog` into a fresh folder and drives the tick through a test clock; everything is
// reset afterwards.
class AppLogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAppLogForTest();
        platform::SetTickSourceForTest([this] { return m_tick; });
        appLog.Open(km7test::WidePath(m_dir.Path() / "app.log"), 100000, 2);
    }
    void TearDown() override
    {
        ResetAppLogForTest();
        platform::SetTickSourceForTest({});
    }

    // The physical lines of appLog's current file, line ends removed.
    std::vector<std::string> AppLogLines() const { return LinesOf(appLog.CurrentFile()); }

    static std::vector<std::string> LinesOf(const std::wstring& file)
    {
        const std::vector<unsigned char> bytes = km7test::ReadAllBytes(km7test::PathOf(file));
        std::vector<std::string> lines;
        std::string line;
        for (unsigned char c : bytes) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(static_cast<char>(c));
            }
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        return lines;
    }

    // Lines of appLog that contain `text`.
    int CountAppLogLinesWith(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : AppLogLines()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    km7test::TempDir m_dir;
    platform::Tick m_tick = 1000;
};
