// Notes files: any bytes read as a notes file (JSON, or the old UTF-16 text form when they start
// with FF FE), and each line of the input as a date line of the old form.
#include "support/FuzzSupport.hpp"

#include "online/NotesFile.hpp"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    NotesReader reader;
    std::vector<NoteEntry> notes;
    reader.ParseNotes(bytes, notes);
    reader.ErrorText();
    const std::wstring path = km7fuzz::WriteScratchFile(L"Notices_00001.txt", {data, size});
    std::vector<NoteEntry> fromFile;
    reader.ReadNotes(path, fromFile);
    NoteEntry time;
    std::size_t at = 0;
    while (at < bytes.size() && at < 4096) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        ParseNoteDateLine(bytes.substr(at, end - at), time);
        at = end + 1;
    }
    return 0;
}
