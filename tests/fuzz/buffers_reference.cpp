// References: the project's "references" file (index and records) and a single reference
// record of either kind and form.
#include "support/FuzzSupport.hpp"

#include "buffers/Reference.hpp"
#include "settings/DataCellTypeParam.hpp"

// Feeds the same bytes to the reference reader twice: first straight from memory as one record,
// then as an index file whose entries are looked up by point id and read. Bits 0 and 1 of the
// first byte choose kind and form.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const bool spectrum = (choice & 1) != 0;
    const bool packed = (choice & 2) != 0;
    const auto rest = cursor.Rest();

    k6120::DataCellTypeParam settings;
    settings.dataType = spectrum ? k6120::DATA_TYPE_SPEC : k6120::DATA_TYPE_WIDEBAND;
    settings.LoadKindDefaults();
    {
        km7fuzz::InputStream input(rest.data(), rest.size());
        // Bit 2 decides whether settings are passed, so the null case is covered too: 5 (binary
        // 101) reads an unpacked spectrum record with settings.
        k6120::ReadReference(input.Stream(), spectrum, packed, (choice & 4) != 0 ? &settings : nullptr);
    }

    const std::wstring path = km7fuzz::WriteScratchFile(L"references", rest);
    k6120::ReferenceIndex index;
    if (index.Open(path)) {
        std::size_t read = 0;
        for (const auto& [pointId, offset] : index.GetEntries()) {
            // Caps the work per input: the 17th entry ends the loop before its lookup.
            if (++read > 16) {
                break;
            }
            if (k6120::Stream* stream = index.Find(pointId)) {
                k6120::ReadReference(*stream, spectrum, true, &settings);
            }
        }
    }
    return 0;
}
