#pragma once

#include <cstdint>
#include <string>

// One dated note the user attaches to a project item (a measuring point or a record).
struct NoteEntry {
    std::int32_t year = 2000;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    // UTF-8; lines separated by one line feed.
    std::string text;

    friend bool operator==(const NoteEntry&, const NoteEntry&) = default;
};
