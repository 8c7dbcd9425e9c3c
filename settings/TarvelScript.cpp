/*
 * Stores, loads and compares one current-loop output as a length-prefixed block. Read and Write
 * must go through the fields in the same order, since nothing in the block names them. Equals
 * covers the same fields, so a written record can be checked against its copy.
 */
#include "settings/TarvelScript.hpp"

namespace k6120 {

bool LoopOutputSettings::Read(Stream& stream)
{
    const std::uint32_t keep = leadWord;
    *this = LoopOutputSettings{};
    leadWord = keep;
    StreamChunkReader reader;
    // The chain stops at the first failure, leaving the fields after it at their defaults.
    return reader.Begin(stream) && bounded::ReadU8(reader, enabled) && reader.ReadValue(outputNumber) &&
           reader.ReadValue(measurementId) && reader.ReadValue(valueAt4mA) && reader.ReadValue(valueAt20mA) &&
           reader.ReadValue(currentBelowRange) && reader.ReadValue(currentAboveRange) &&
           reader.ReadValue(currentOnFault) && reader.ReadValue(currentOnFault2) &&
           ReadStoredText(reader, stream, name) && reader.End();
}

bool LoopOutputSettings::Write(Stream& stream) const
{
    StreamChunkWriter writer;
    const std::uint8_t enabledByte = enabled ? 1 : 0;
    // The length is given before the fields, so BlockSize must change with them: a three-unit name
    // makes 61 + 4 + 6 = 71 bytes.
    return writer.Begin(stream, BlockSize()) && writer.WriteValue(enabledByte) && writer.WriteValue(outputNumber) &&
           writer.WriteValue(measurementId) && writer.WriteValue(valueAt4mA) && writer.WriteValue(valueAt20mA) &&
           writer.WriteValue(currentBelowRange) && writer.WriteValue(currentAboveRange) &&
           writer.WriteValue(currentOnFault) && writer.WriteValue(currentOnFault2) && WriteStoredText(writer, name) &&
           writer.End();
}

bool LoopOutputSettings::Equals(const LoopOutputSettings& other) const
{
    // Plain == would make a NaN value differ from its own copy, and the script's Save would then
    // refuse the file.
    return enabled == other.enabled && outputNumber == other.outputNumber && measurementId == other.measurementId &&
           EqualDoubles(valueAt4mA, other.valueAt4mA) && EqualDoubles(valueAt20mA, other.valueAt20mA) &&
           EqualDoubles(currentBelowRange, other.currentBelowRange) &&
           EqualDoubles(currentAboveRange, other.currentAboveRange) &&
           EqualDoubles(currentOnFault, other.currentOnFault) && EqualDoubles(currentOnFault2, other.currentOnFault2) &&
           name == other.name;
}

}  // namespace k6120
