#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// The in-memory copy of acqcore's log lines for the online server: every line a forwarding logger
// writes, as "<log name>;<line>". It never holds much more than 1,500 lines: a line added to more
// than 1,499 first drops the oldest 1,000 and appends one "Q;" line that says how many went since
// when. Any thread; Add only takes the
// buffer's own lock.
class LogBuffer {
public:
    static constexpr std::size_t LINE_LIMIT = 1499;
    static constexpr std::size_t DROPPED_LINES = 1000;

    LogBuffer();

    // The line "<log name>;<text>", and "<log name>;<error text>" when an error text is given.
    void Add(const std::string& logName, const std::string& text, const std::string& errorText);

    std::vector<std::string> Lines() const;
    // The lines, leaving the buffer empty.
    std::vector<std::string> Take();
    std::size_t Size() const;
    void Clear();

private:
    void DropOldest();

    mutable std::mutex m_lock;
    std::deque<std::string> m_lines;
    // When the lines kept now began to be collected (no milliseconds).
    std::string m_since;
};

// The buffer of the process.
LogBuffer& GetLogBuffer();
