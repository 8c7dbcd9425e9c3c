#pragma once

#include "utils/SortOrderFile.hpp"

#include <string>
#include <vector>

// The saved order of a list's item texts: the order file of the lists that the user may reorder.
// SaveOrder forgets the file when the order is alphabetical, keeps it when nothing changed and
// writes it otherwise (a file error code; 24 when the folder cannot be made).
class ItemOrderFile : public SortOrderFile {
public:
    int SaveOrder(const std::vector<std::wstring>& texts) { return Store(texts); }
};
