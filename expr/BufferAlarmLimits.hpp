#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The alarm-limits definition attached to a buffer: the limits file it was read from and how the
// reading went. Result 0 is success; any other value is a file error code, and code 27 (a fault in
// the file's text) also carries the line where the reading stopped. Graphs show the file name for
// a moment after creation, or the error.
namespace k6120 {

class BufferAlarmLimits {
public:
    static constexpr int RESULT_LINE_FAULT = 27;

    BufferAlarmLimits() = default;
    // Reads the file again: 0 or a file error code, `line` as GetErrorLine.
    using Reader = std::function<int(int& line)>;

    BufferAlarmLimits(std::wstring fileName, int result, int line = 0, Reader reader = {})
        : m_fileName(std::move(fileName)), m_result(result), m_line(line), m_reader(std::move(reader))
    {
    }

    // The file read again (after it changed); without a reader the last result stays.
    int Reload()
    {
        if (m_reader) {
            m_line = 0;
            m_result = m_reader(m_line);
            if (m_result != RESULT_LINE_FAULT) {
                m_line = 0;
            }
        }
        return m_result;
    }

    // Full path of the limits file.
    const std::wstring& GetFileName() const { return m_fileName; }
    int GetResult() const { return m_result; }
    // 1-based line of the fault for RESULT_LINE_FAULT, else 0.
    int GetErrorLine() const { return m_line; }

private:
    std::wstring m_fileName;
    int m_result = 0;
    int m_line = 0;
    Reader m_reader;
};

}  // namespace k6120
