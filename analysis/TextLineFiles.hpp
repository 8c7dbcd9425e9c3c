#pragma once

#include <string>
#include <vector>

// Whole text files as lists of lines, for the calibration app's small setting files. Files are
// read in any of the encodings the program writes (UTF-16 or UTF-8 with a byte-order mark,
// UTF-8, the ANSI code page) with CR LF or LF line ends, and written in the ANSI code page, or
// in UTF-8 with a byte-order mark when a line holds a character the ANSI page lacks.
namespace SignalAnalysis {

// Appends every line of the file (without its line end) to `lines`. False, with `lines`
// cleared, when the file cannot be read.
bool ReadTextLines(const std::wstring& path, std::vector<std::wstring>& lines);
// Each line followed by CR LF. The file is replaced as a whole (a failure leaves the old one).
bool WriteTextLines(const std::wstring& path, const std::vector<std::wstring>& lines);

}  // namespace SignalAnalysis
