/*
 * Stores, reads and compares the recorder's two settings records from one field list each. Read,
 * Write and Equals hand the record to the field table functions, which find the matching list
 * through RecordLayout. The order of a list is therefore the stored order, and `reserved` is kept
 * out by not being listed.
 */
#include "settings/RecordSettings.hpp"

#include "settings/FieldTable.hpp"

namespace k6120::fieldtable {

template <>
struct RecordLayout<RecordSettings> {
    using R = RecordSettings;
    using type = Fields<Field<&R::sampleRate>, Field<&R::flag>, Field<&R::value1>, Field<&R::value2>,
                        Field<&R::value3>, Field<&R::acEnabled>, Field<&R::dcEnabled>, Field<&R::speedEnabled>,
                        Field<&R::channelGroup>>;
    // This changes the record itself, so Write cannot be const, and values read differently from a
    // block are replaced on the next write.
    static void BeforeWrite(R& record)
    {
        record.value1 = 4;
        record.value2 = 4;
        record.value3 = 1;
    }
};

template <>
struct RecordLayout<RecordTrigger> {
    using R = RecordTrigger;
    using type = Fields<Field<&R::pretrig>, Field<&R::startOfRec>, Field<&R::trigLevel>, Field<&R::trigChannel>,
                        Field<&R::recordLength>, Field<&R::recordLengthUnit>, Field<&R::pretrigUnit>>;
};

}  // namespace k6120::fieldtable

namespace k6120 {

// The length word counts too: 4 + 4 + 1 + 3 * 4 + 4 + 4 + 1 + 4 = 34.
static_assert(fieldtable::StoredBlockSize<RecordSettings>() == RecordSettings::STORED_SIZE);
static_assert(fieldtable::StoredBlockSize<RecordTrigger>() == RecordTrigger::STORED_SIZE);

bool RecordSettings::Read(Stream& stream) { return fieldtable::ReadBlock(stream, *this); }
bool RecordSettings::Write(Stream& stream) { return fieldtable::WriteBlock(stream, *this); }
bool RecordSettings::Equals(const RecordSettings& other) const { return fieldtable::EqualFields(*this, other); }

// The speed input alone is enough for true.
bool RecordSettings::AnyChannelSelected() const
{
    for (int i = 0; i < 4; ++i) {
        if (acEnabled[static_cast<std::size_t>(i)] != 0 || dcEnabled[static_cast<std::size_t>(i)] != 0) {
            return true;
        }
    }
    return speedEnabled != 0;
}

bool RecordTrigger::Read(Stream& stream) { return fieldtable::ReadBlock(stream, *this); }
bool RecordTrigger::Write(Stream& stream) { return fieldtable::WriteBlock(stream, *this); }
bool RecordTrigger::Equals(const RecordTrigger& other) const { return fieldtable::EqualFields(*this, other); }

bool EqualSignalSourceSettings(const RecordSettings& a, const RecordSettings& b) { return a.Equals(b); }
bool EqualRecordTrigger(const RecordTrigger& a, const RecordTrigger& b) { return a.Equals(b); }

}  // namespace k6120
