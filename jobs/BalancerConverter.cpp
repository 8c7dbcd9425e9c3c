/*
 * Rewrites an old balancer file record by record into a new file and then swaps the two. Run
 * checks the version and opens both files, Convert moves the settings and the runs across, and
 * SwapConverted does the renaming once both files are closed. The record conversions are static
 * and work on bytes alone, so they can be used without a file. A cancel is noticed between two run
 * records and leads to deletion of the new file.
 */
#include "jobs/BalancerConverter.hpp"

#include "jobs/CopySwap.hpp"
#include "platform/Format.hpp"
#include "projects/ProjectBalancer.hpp"
#include "projects/ScriptConverter.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/FileSteps.hpp"
#include "storage/FileSystem.hpp"
#include "storage/StreamChunk.hpp"
#include "utils/Logger.hpp"

#include <cstring>

namespace k6120 {

namespace {

// Copies the bytes instead of casting the pointer, because offsets such as 50 and 119 are not
// aligned for their types. The range is not checked: the caller has to keep offset plus size
// inside the span.
template <class T>
T At(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Uses the first two numbers of the 12 bytes; OldUnitCode reads the third. For the vibration at 62
// these are the id at 62, the prefix at 66 and the code at 70.
Unit OldUnit(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return UnitFromOld(At<std::int32_t>(bytes, offset), At<std::int32_t>(bytes, offset + 4), {});
}

std::int32_t OldUnitCode(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return ConvertCodeB(At<std::int32_t>(bytes, offset + 8));
}

// folder\<name>_tmpNN.err with the first NN for which neither that file nor <name>_tmpNN exists,
// so a failed earlier file is never written over.
std::wstring TemporaryPath(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring base = SetSuffix(name, L"_tmp");
    for (int n = 1;; ++n) {
        const std::wstring candidate = JoinPath(folder, platform::FormatWide(L"%s%02d", base, n));
        if (!PathExists(candidate) && !PathExists(candidate + L".err")) {
            return candidate + L".err";
        }
    }
}

}  // namespace

BalancerConverter::BalancerConverter(std::wstring folder, std::wstring name, ILongProcessListener* listener)
    : LongProcess(listener), m_folder(std::move(folder)), m_name(std::move(name))
{
}

BalancerConverter::~BalancerConverter() = default;

// Starts from the defaults, so fields without a counterpart in the old record hold valid values.
// An unknown balancing kind is refused, while a rotation or option out of range falls back to 0:
// rotation 2 stays 2 and 3 becomes 0.
bool BalancerConverter::ConvertSettings(std::span<const std::uint8_t, OLD_SETTINGS_SIZE> old, BalancerSettings& settings)
{
    settings = BalancerSettings::Default();
    const std::uint32_t kind = At<std::uint32_t>(old, 50);
    if (kind > 3) {
        return false;
    }
    settings.balancingMode = kind;
    const std::uint32_t rotation = At<std::uint32_t>(old, 54);
    settings.optionB = rotation >= 3 ? 0 : rotation;
    const std::uint32_t option = At<std::uint32_t>(old, 58);
    settings.optionC = option >= 2 ? 0 : option;
    settings.vibrationUnit = OldUnit(old, 62);
    settings.optionE = static_cast<std::uint32_t>(OldUnitCode(old, 62));
    settings.speedUnit = OldUnit(old, 74);
    settings.trialMassUnit = OldUnit(old, 86);
    settings.optionD = At<std::uint32_t>(old, 98);
    settings.count = old[110];
    settings.balancingSpeed = At<float>(old, 119);
    settings.bladesPlane1 = old[123];
    return true;
}

// Cannot fail, since the fields are taken over without range checks. The five values lie at 56,
// 64, 72, 80 and 88, so the last one ends at byte 96 and the rest of the 128 bytes is not used.
void BalancerConverter::ConvertRun(std::span<const std::uint8_t, OLD_RUN_SIZE> old, BalancingRunRecord& run)
{
    run = BalancingRunRecord::Default();
    run.state = old[0];
    run.switchA = old[1] != 0;
    run.time = At<std::uint64_t>(old, 2);
    run.wordA = At<std::uint32_t>(old, 10);
    run.wordB = At<std::uint32_t>(old, 14);
    run.byteA = old[18];
    run.byteB = old[19];
    run.vibrationUnit = OldUnit(old, 20);
    run.wordC = static_cast<std::uint32_t>(OldUnitCode(old, 20));
    run.speedUnit = OldUnit(old, 32);
    run.massUnit = OldUnit(old, 44);
    for (std::size_t i = 0; i < 5; ++i) {
        run.values[i] = At<double>(old, 56 + 8 * i);
    }
}

int BalancerConverter::Run()
{
    const std::wstring source = JoinPath(m_folder, m_name);
    m_temporary = TemporaryPath(m_folder, m_name);
    m_backup.clear();
    // The total is the size of the old file, because Convert reports progress in bytes read: 159
    // for the version and settings, then 128 for each run.
    if (m_listener != nullptr) {
        ResetListener(FileSize(source));
        m_listener->OnProgress();
    }
    bool converted = false;
    {
        // Both streams live in this scope so that neither file is open when it is renamed or
        // deleted below.
        StreamFileBuffered input;
        std::uint32_t version = 0;
        if (!input.OpenRead(source) || !input.Read(&version, 4)) {
            appLog.WriteFormatted(0, L"BalancerConverter: %s cannot be read", source);
        } else if (version > 2) {
            // This also turns away a file that is already in the new version 4, so running the
            // conversion twice does no harm to it.
            appLog.WriteFormatted(0, L"BalancerConverter: %s has version %u, not converted", source, version);
        } else {
            StreamFileBuffered output;
            if (output.OpenWrite(m_temporary)) {
                converted = Convert(input, output);
                // Close stands first so that it runs even after a failed conversion, and a failure
                // while closing makes the whole conversion fail.
                converted = output.Close() && converted;
            }
        }
        input.Close();
    }
    // Has to come before the test of the result: Convert returns true when it was cancelled, and
    // its incomplete file must not be swapped in.
    if (IsCancelRequested()) {
        DeleteFileCounted(m_temporary, nullptr);
        return StopOnCancel();
    }
    if (!converted) {
        return FailedStep(FileErrorCode::Conversion, "convert", source);
    }
    const char* step = nullptr;
    FsError failure;
    if (const int code = SwapConverted(m_folder, m_name, m_temporary, m_backup, failure, step); code != 0) {
        m_failure = failure;
        return FailedStep(code, step, source);
    }
    return FileErrorCode::NoError;
}

// Expects the source just behind the version number, which Run has already read. False means that
// the settings could not be used or that a write failed.
bool BalancerConverter::Convert(Stream& source, Stream& target)
{
    std::array<std::uint8_t, OLD_SETTINGS_SIZE> oldSettings{};
    BalancerSettings settings;
    if (!source.Read(oldSettings.data(), OLD_SETTINGS_SIZE)) {
        appLog.WriteFormatted(0, L"BalancerConverter: %s: settings cut", m_name);
        return false;
    }
    if (!ConvertSettings(oldSettings, settings)) {
        appLog.WriteFormatted(0, L"BalancerConverter: %s: balancing kind %u unknown", m_name,
                              At<std::uint32_t>(oldSettings, 50));
        return false;
    }
    const std::int32_t version = BALANCER_VERSION;
    if (!target.Write(&version, 4) || !settings.Write(target)) {
        return false;
    }
    // One small chunk for each plane follows the settings and holds the plane's index; two planes
    // give a chunk with 0 and one with 1.
    for (std::uint32_t plane = 0; plane < settings.PlaneCount(); ++plane) {
        StreamChunkWriter writer;
        const std::uint8_t point = static_cast<std::uint8_t>(plane);
        if (!writer.Begin(target, 5) || !writer.WriteValue(point) || !writer.End()) {
            return false;
        }
    }
    if (m_listener != nullptr) {
        m_listener->AddDone(4 + OLD_SETTINGS_SIZE);
    }
    std::array<std::uint8_t, OLD_RUN_SIZE> oldRun{};
    BalancingRunRecord run;
    // Runs until the file ends; a record cut short is left out.
    while (source.Read(oldRun.data(), OLD_RUN_SIZE)) {
        ConvertRun(oldRun, run);
        if (!run.Write(target)) {
            return false;
        }
        if (m_listener != nullptr) {
            m_listener->AddDone(OLD_RUN_SIZE);
        }
        // Leaves the loop as if the file had ended; Run sees the request and deletes the output.
        if (IsCancelRequested()) {
            break;
        }
    }
    return true;
}

}  // namespace k6120
