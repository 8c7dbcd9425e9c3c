#pragma once

#include "storage/FileSystem.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One enumeration of a folder: every entry but "." and "..", sorted by name (the system returns
// them in no particular order). The error flag tells a folder that could not be listed.
namespace k6120 {

class DirIterator {
public:
    explicit DirIterator(const std::wstring& folder);
    ~DirIterator() = default;
    DirIterator(const DirIterator&) = delete;
    DirIterator& operator=(const DirIterator&) = delete;

    // Moves to the next entry; false at the end or when the folder could not be listed.
    bool Next();
    const std::wstring& Name() const { return m_name; }
    const std::wstring& Path() const { return m_path; }
    const FindData& Entry() const;
    bool IsDir() const;
    bool IsFile() const;
    bool NameIs(std::wstring_view text) const { return m_name == text; }
    bool HasError() const { return m_error; }
    // The system error that stopped the enumeration (0 when none).
    int SystemError() const { return m_systemError; }
    void Close();

private:
    std::wstring m_folder;
    std::wstring m_name;
    std::wstring m_path;
    std::vector<FindData> m_entries;
    std::size_t m_next = 0;
    bool m_error = false;
    int m_systemError = 0;
};

}  // namespace k6120
