#pragma once

#include <functional>
#include <string>
#include <vector>

// The remembered order of a list's entries, kept as a small UTF-8 text file (one entry per line,
// LF line ends). Merged with the entries that exist now; when the order is alphabetical anyway
// (without regard to case) no file is kept.
class SortOrderFile {
public:
    // Creates a missing folder for a store; false (after telling the user) when it cannot.
    using EnsureFolderHook = std::function<bool(const std::wstring& folder)>;
    // The screen layer registers its folder creation with a message at start; unset, the folder
    // is created quietly and a failure is logged.
    static void SetEnsureFolderHook(EnsureFolderHook hook);

    // The order to show: the remembered entries that still exist, then the new ones.
    std::vector<std::wstring> Load(const std::wstring& path, const std::vector<std::wstring>& current);
    // Remembers the entries in their shown order: a file error code (0 also when nothing needed
    // writing; 24 when the folder or the file cannot be written).
    int Store(const std::vector<std::wstring>& entries);
    // Deletes the file; stores do nothing until the next load.
    void Reset();
    static bool Differs(const std::vector<std::wstring>& a, const std::vector<std::wstring>& b);
    // Strictly ascending without regard to case (fewer than two entries count as ascending).
    static bool IsAscending(const std::vector<std::wstring>& entries);

private:
    void DeleteFile();

    std::vector<std::wstring> m_stored;
    std::wstring m_path;
    bool m_reset = false;
};
