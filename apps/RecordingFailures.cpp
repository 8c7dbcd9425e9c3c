/*
 * Walks the processors of an engine and gathers the error lines of those that record, each group
 * followed by the text of its last error code.
 */
#include "apps/RecordingFailures.hpp"

#include "engine/AcqCore.hpp"
#include "processors/DataProcessorRecord.hpp"
#include "storage/FileErrorCode.hpp"

std::vector<std::wstring> RecordingFailures(const AcqCore& engine)
{
    std::vector<std::wstring> lines;
    for (DataProcessor* processor : engine.GetProcessors()) {
        const auto* record = dynamic_cast<const DataProcessorRecord*>(processor);
        // A processor without error lines adds nothing, whatever its last error code.
        if (record == nullptr || record->GetErrors().empty()) {
            continue;
        }
        lines.insert(lines.end(), record->GetErrors().begin(), record->GetErrors().end());
        if (record->GetLastError() != k6120::FileErrorCode::NoError) {
            lines.push_back(k6120::FileErrorText(record->GetLastError()));
        }
    }
    return lines;
}
