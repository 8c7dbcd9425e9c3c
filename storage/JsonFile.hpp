#pragma once

#include <string>

namespace Json {
class Value;
}

// JSON documents as whole files, answering file error codes.
namespace k6120 {

// 0, 26 (cannot be opened), 25 (read failure), 27 (not JSON). When the file need not exist and
// does not, 0 with the value untouched. Texts that are not UTF-8 come with U+FFFD for each bad
// sequence (ReplaceInvalidUtf8), so that what is read is what a save writes.
// `parseError`, when given, gets the parser's text of a document that is not JSON (27).
int ReadJsonFile(const std::wstring& path, Json::Value& value, bool mustExist, std::string* parseError = nullptr);

// Every text of the value, member names too, with U+FFFD for each sequence that is not UTF-8.
// The writer would turn such bytes into other characters: a document saved would not hold what
// was read.
void ReplaceInvalidUtf8(Json::Value& value);

// The value as jsoncpp's stream writer writes it (default settings, special floats as their
// names) and one "\n"; a comment before the value gets a newline in front. The file is replaced
// through a synced temporary file, so a crash leaves the old or the new document. 0, 26 (cannot
// be opened), 24 (write or rename failed).
int WriteJsonFile(const std::wstring& path, const Json::Value& value);

}  // namespace k6120
