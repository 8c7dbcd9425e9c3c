/*
 * Collects log lines in a queue guarded by one mutex until somebody copies or takes them. Add
 * trims the queue before it appends, and the start time of the collected lines goes into the note
 * that replaces the dropped ones.
 */
#include "online/LogBuffer.hpp"

#include "platform/Format.hpp"
#include "utils/Logger.hpp"

#include <algorithm>
#include <iterator>

namespace {

// "YYYY/MM/DD hh:mm:ss" of now.
std::string Now()
{
    std::string stamp;
    AppendLogTimeStamp(stamp, true);
    // The log's time stamp can end with its field separator, which would not fit inside the
    // sentence of the note.
    if (!stamp.empty() && stamp.back() == ';') {
        stamp.pop_back();
    }
    return stamp;
}

}  // namespace

LogBuffer::LogBuffer() : m_since(Now()) {}

// The caller must hold m_lock, which is not recursive. At 1500 lines, 1000 go and the note follows
// the 500 kept, so Add continues from 501.
void LogBuffer::DropOldest()
{
    const std::size_t dropped = std::min(DROPPED_LINES, m_lines.size());
    m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(dropped));
    std::string note;
    AppendLogTimeStamp(note, true);
    note.insert(0, "Q;");
    note += platform::FormatNarrow("removed %d log lines since %s\n", static_cast<int>(dropped), m_since);
    m_lines.push_back(std::move(note));
    m_since = Now();
}

void LogBuffer::Add(const std::string& logName, const std::string& text, const std::string& errorText)
{
    std::lock_guard lock(m_lock);
    if (m_lines.size() > LINE_LIMIT) {
        DropOldest();
    }
    m_lines.push_back(logName + ";" + text);
    if (!errorText.empty()) {
        m_lines.push_back(logName + ";" + errorText);
    }
}

std::vector<std::string> LogBuffer::Lines() const
{
    std::lock_guard lock(m_lock);
    return {m_lines.begin(), m_lines.end()};
}

std::vector<std::string> LogBuffer::Take()
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> lines(std::make_move_iterator(m_lines.begin()), std::make_move_iterator(m_lines.end()));
    m_lines.clear();
    return lines;
}

std::size_t LogBuffer::Size() const
{
    std::lock_guard lock(m_lock);
    return m_lines.size();
}

void LogBuffer::Clear()
{
    std::lock_guard lock(m_lock);
    m_lines.clear();
    m_since = Now();
}

LogBuffer& GetLogBuffer()
{
    static LogBuffer buffer;
    return buffer;
}
