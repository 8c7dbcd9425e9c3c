// The settings blocks of project and data files: the first byte chooses the record, the rest
// is its stored block. Each reader either reads or fails; a failed read leaves a record that
// can still be written and read again.
#include "support/FuzzSupport.hpp"

#include "settings/ChannelGroupSettings.hpp"
#include "settings/DataCellTypeParam.hpp"
#include "settings/MeasDefinition.hpp"
#include "settings/MeasSettings.hpp"
#include "settings/ProjectInfo.hpp"
#include "settings/RecordSettings.hpp"
#include "settings/RelayAlarm.hpp"
#include "settings/SensorSettings.hpp"
#include "settings/TarvelScript.hpp"

#include <vector>

namespace {

// Reads the record; when that worked, writes it and reads the written block again.
template <class T>
void ReadBlock(k6120::Stream& stream)
{
    T record{};
    if (!record.Read(stream)) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    k6120::StreamMem out;
    out.AttachVector(&bytes);
    if (record.Write(out)) {
        out.Rewind();
        T again{};
        again.Read(out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    km7fuzz::InputCursor cursor(data, size);
    const std::uint8_t choice = cursor.Byte();
    const auto rest = cursor.Rest();
    km7fuzz::InputStream input(rest.data(), rest.size());
    k6120::Stream& stream = input.Stream();
    switch (choice % 12) {
    case 0: ReadBlock<k6120::MeasDefinition>(stream); break;
    case 1: ReadBlock<k6120::ChannelGroupSettings>(stream); break;
    case 2: ReadBlock<k6120::SensorSettings>(stream); break;
    case 3: ReadBlock<k6120::DcSensorSettings>(stream); break;
    case 4: ReadBlock<k6120::TachoSettings>(stream); break;
    case 5: {
        k6120::TarvelScript script;
        script.Read(stream);
        break;
    }
    case 6: ReadBlock<k6120::MeasSettings>(stream); break;
    case 7: ReadBlock<k6120::RecordSettings>(stream); break;
    case 8: ReadBlock<k6120::ProjectInfoRecord>(stream); break;
    case 9: ReadBlock<k6120::DataCellTypeParam>(stream); break;
    case 10: ReadBlock<k6120::DefinitionTextItem>(stream); break;
    default: ReadBlock<k6120::RecordTrigger>(stream); break;
    }
    return 0;
}
