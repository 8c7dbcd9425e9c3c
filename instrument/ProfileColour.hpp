#pragma once

#include "platform/Colour.hpp"

#include <optional>
#include <string>
#include <string_view>

class ProfileTable;

// Colour values of INI-format files (the configuration, the colour scheme files): the text
// "red;green;blue" of three decimal numbers 0..255, held in memory as a COLORREF.

// Reads the text as "%d;%d;%d" does: each number may follow white space and carry a sign, a ";"
// must follow the first two numbers at once, text after the third is ignored. Empty unless three
// numbers were read and each lies in 0..255.
std::optional<platform::COLORREF> ParseColourText(std::wstring_view text);
// "%d;%d;%d" of the red, green and blue bytes.
std::wstring ColourText(platform::COLORREF colour);

// The key's colour, or the default when the key is missing or holds no valid colour. Section
// and key compare without regard to case. Nothing is reported.
platform::COLORREF ReadProfileColour(const std::wstring& section, const std::wstring& key,
                                     platform::COLORREF defaultColour, const std::wstring& file);
// The same from a file's table (utils/ProfileTable.hpp), for readers of many colours.
platform::COLORREF ReadProfileColour(const std::wstring& section, const std::wstring& key,
                                     platform::COLORREF defaultColour, const ProfileTable& file);
// Writes the key, keeping the rest of the file; false when the file could not be written.
bool WriteProfileColour(const std::wstring& section, const std::wstring& key, platform::COLORREF colour,
                        const std::wstring& file);
