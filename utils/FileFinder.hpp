#pragma once

#include "platform/Clock.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Lists the entries of one folder, one at a time, sorted by name. Folder trees are walked with
// it (recursing on GetPath when IsFolder). A symbolic link is listed as an entry of its own and
// never as a folder, so a walk does not leave the tree.

// The record of one found entry (the fields of the platform's find record that the program uses);
// named ::FindData where it is used, since storage/ has a k6120::FindData of its own.
// Creation and last-access times are the last-write time: Linux keeps no settable creation time.
struct FindData {
    std::uint32_t attributes = 0;
    platform::FileTime creationTime;
    platform::FileTime lastAccessTime;
    platform::FileTime lastWriteTime;
    std::uint64_t size = 0;
    std::wstring name;
    std::wstring alternateName;
};

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

class FileFinder {
public:
    // Lists the folder's entries matching the pattern ("*", "*.txt", "log_??.txt"; letters
    // compare without regard to case, as on the instrument's disc).
    FileFinder(const std::wstring& folder, const std::wstring& pattern);
    // The folder and pattern in one text ("data/*.json"); GetPath then gives the name alone.
    explicit FileFinder(const std::wstring& fullPattern);
    ~FileFinder() = default;
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    bool HasEntry() const { return m_hasEntry; }
    void Next();
    std::wstring GetName() const;
    std::wstring GetPath() const;
    std::uint64_t GetSize() const;
    bool IsFolder() const;
    const ::FindData& GetData() const;
    void Close();

private:
    void Start(const std::wstring& listFolder, const std::wstring& pattern);

    bool m_hasEntry = false;
    std::wstring m_folder;
    std::vector<::FindData> m_entries;
    std::size_t m_position = 0;
};

// Wildcard match of a name: "*" any run, "?" one character; ASCII letters without regard to
// case. "*.*" matches every name.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern);
