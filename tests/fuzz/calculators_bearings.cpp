// Bearing catalogues: any bytes as the catalogue file, as the text list converted into a
// catalogue, and (decoded as text) as the list's lines parsed one by one.
#include "support/FuzzSupport.hpp"

#include "calculators/BearingDatabase.hpp"
#include "jobs/CsvFieldReader.hpp"
#include "platform/WideText.hpp"

#include <string>

// Bit 0 of the first byte sends the remaining bytes down one of two paths. Odd values write them
// as a binary catalogue, load it and look up a name. Even values decode them as text and give each
// line to two independent parsers; bit 1 then also runs the file import on the undecoded bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();
    km7fuzz::ClearScratch();

    if ((choice & 1) != 0) {
        const std::wstring path = km7fuzz::WriteScratchFile(L"bearings.dtb", rest);
        k6120::BearingDatabase database;
        if (database.Load(path)) {
            if (!database.records.empty()) {
                database.FindByName(std::wstring_view(L"6205"));
            }
        }
    } else {
        const std::wstring text = platform::DecodeTextFile(rest);
        std::size_t lines = 0;
        for (const std::wstring& line : k6120::SplitBearingTextLines(text)) {
            if (++lines > 64) {
                break;
            }
            k6120::BearingRecord record;
            k6120::ParseBearingLine(line, record);
            CsvFieldReader fields;
            fields.Reset(line);
            std::int32_t number = 0;
            double value = 0.0;
            std::wstring name;
            // The choice is even on this path, so the second argument is odd, from 1 to 255;
            // choice 2 gives 3.
            fields.ReadQuoted(name, 1 + choice);
            fields.ReadInt(number);
            // The body is empty because the call itself advances; the loop ends at the first
            // failed read.
            while (fields.ReadNumber(value)) {
            }
        }
        if ((choice & 2) != 0) {
            const std::wstring textPath = km7fuzz::WriteScratchFile(L"bearings.txt", rest);
            std::wstring message;
            k6120::BearDtbReader::ImportText(textPath, km7fuzz::ScratchFolder() + L"/bearings.dtb", message);
        }
    }
    return 0;
}
