// The basic measurement templates file "meas_templates": any bytes load without a crash, the
// templates read stay a list that writes and reads back to the same count.
#include "support/FuzzSupport.hpp"

#include "apps/OverallValueDefs.hpp"
#include "storage/Stream.hpp"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    k6120::StreamMem stream;
    stream.AttachVector(&bytes);
    OverallValueDefs defs;
    defs.Load(stream);
    for (std::size_t i = 0; i < defs.Count(); ++i) {
        (void)GetSourceNameText(defs.At(i));
        (void)defs.At(i).MakeDefinition(k6120::UNIT_RPM, true);
    }
    std::vector<std::uint8_t> written;
    k6120::StreamMem out;
    out.AttachVector(&written);
    if (defs.Save(out)) {
        k6120::StreamMem again;
        again.AttachVector(&written);
        OverallValueDefs reread;
        if (!reread.Load(again) || reread.Count() != defs.Count()) {
            std::abort();
        }
    }
    return 0;
}
