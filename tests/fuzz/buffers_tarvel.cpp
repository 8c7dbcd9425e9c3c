// The long-term value records of a point (value block, averages, live value, fast change,
// severity): any chunk is read into the record the first byte picks; what was read is written
// out again and read back, and written as text.
#include "support/FuzzSupport.hpp"

#include "buffers/TarvelValueBlock.hpp"
#include "storage/Stream.hpp"

#include <sstream>
#include <vector>

namespace {

template <class Record>
void RoundTrip(k6120::Stream& input, bool text)
{
    Record record;
    if (!record.Read(input)) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    k6120::StreamMem output;
    output.AttachVector(&bytes);
    if (record.Write(output)) {
        k6120::StreamMem again;
        again.Attach(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        Record copy;
        copy.Read(again);
    }
    if constexpr (requires(std::ostream& out) { record.WriteText(out); }) {
        if (text) {
            std::ostringstream out;
            record.WriteText(out);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();
    km7fuzz::InputStream input(rest.data(), rest.size());
    const bool text = (choice & 8) != 0;
    switch (choice % 5) {
    case 0: RoundTrip<k6120::TarvelValueBlock>(input.Stream(), text); break;
    case 1: RoundTrip<k6120::TarvelValueItem>(input.Stream(), text); break;
    case 2: RoundTrip<k6120::TarvelLiveValue>(input.Stream(), text); break;
    case 3: RoundTrip<k6120::TarvelFastChange>(input.Stream(), text); break;
    default: RoundTrip<k6120::TarvelSeverity>(input.Stream(), text); break;
    }
    return 0;
}
