#pragma once

#include "support/TempDir.hpp"
#include "utils/Logger.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

// Sends the application log of one test into a temporary file, so a test can see the lines an
// operation wrote and a helper thread can wait for a line to appear.
namespace km7test {

class LogCapture {
public:
    explicit LogCapture(int level = 0)
    {
        appLog.SetLevel(level);
        appLog.Open(km7test::WidePath(m_dir.Path() / "test.log"), 1'000'000, 1);
    }
    ~LogCapture() { appLog.CloseFile(); }

    std::string Text() const
    {
        const auto bytes = ReadAllBytes(km7test::PathOf(appLog.CurrentFile()));
        return std::string(bytes.begin(), bytes.end());
    }

    int Count(std::string_view needle) const
    {
        const std::string text = Text();
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
            ++n;
        }
        return n;
    }

    // Waits (bounded) until the needle has appeared `count` times; false on time-out.
    bool WaitForCount(std::string_view needle, int count, std::uint32_t timeoutMs = 20'000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Count(needle) < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // poll the condition, bounded above
        }
        return true;
    }

private:
    TempDir m_dir;
};

}  // namespace km7test
