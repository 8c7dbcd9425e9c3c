/*
 * Fills measurement blocks with values computed by generator trees that a JSON file describes.
 * Setup gives the tacho detector its level and edge; StartTransfer then loads the file,
 * initialises the trees with their rates and starts the ring. ReadBlock draws from the trees and
 * hands samples, DC words and tacho pulses to the shared block writer. The trees are working state
 * of the reading, so they may be replaced only while it is stopped.
 */
#include "sources/SignalSourceGenerator.hpp"

#include "instrument/Instrument.hpp"
#include "storage/FileSystem.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <exception>
#include <string_view>

namespace {

// Members of a generator file: the AC channels, the DC inputs, then the tacho.
constexpr const char* AC_MEMBERS[] = {"AC1", "AC2", "AC3", "AC4"};
constexpr const char* DC_MEMBERS[] = {"DC1", "DC2", "DC3", "DC4"};
constexpr const char* TACHO_MEMBER = "TACHO";

// Samples per channel and block: the DC trees run at the block rate.
constexpr double SAMPLES_PER_BLOCK = 8192.0;

// Null is a valid result: it marks a channel without a tree, which NextOrZero later turns into 0
// mV.
k6120::GeneratorPtr TreeOf(const Json::Value& document, const char* member)
{
    return document.isMember(member) ? k6120::CreateGenerator(document[member]) : nullptr;
}

// Members that are none of the nine are most likely typing errors ("Ac1"): say so.
void ReportUnknownMembers(const Json::Value& document, const std::wstring& path)
{
    for (const std::string& name : document.getMemberNames()) {
        bool known = name == TACHO_MEMBER;
        for (int i = 0; i < 4; ++i) {
            known = known || name == AC_MEMBERS[i] || name == DC_MEMBERS[i];
        }
        if (!known) {
            appLog.WriteFormatted(1, L"SignalSourceGenerator: member \"%hs\" of %s is no channel; it is ignored",
                                  name, path);
        }
    }
}

double NextOrZero(const k6120::GeneratorPtr& tree) { return tree ? tree->Next() : 0.0; }

}  // namespace

// Ends the reading before the trees it draws from are destroyed.
SignalSourceGenerator::~SignalSourceGenerator() { StopReading(); }

// ---- files

std::wstring SignalSourceGenerator::FindGeneratorFile(const std::wstring& name)
{
    const std::wstring inData = utils::JoinPath(GetGeneratorPath(), name);
    if (k6120::PathExists(inData) || GetPaths().programFolder.empty()) {
        return inData;
    }
    // The shipped folder is tried only when the data root lacks the file; if both lack it, the
    // data root's path is returned and loading reports it.
    const std::wstring shipped = utils::JoinPath(GetPaths().programFolder, L"Generator", name);
    return k6120::PathExists(shipped) ? shipped : inData;
}

void SignalSourceGenerator::LoadGeneratorFile(const std::wstring& path)
{
    // The new trees are built in locals and moved to the members after the last one succeeded, so
    // an exception halfway leaves no mix of old and new trees.
    std::array<k6120::GeneratorPtr, 4> ac;
    std::array<k6120::GeneratorPtr, 4> dc;
    k6120::GeneratorPtr tacho;
    try {
        const Json::Value document = k6120::LoadGeneratorDocument(path);
        if (!document.isObject()) {
            throw utils::UtilsError(L"The generator file holds no JSON object",
                                    L"The generator file holds no JSON object with the members AC1..AC4, DC1..DC4, TACHO");
        }
        ReportUnknownMembers(document, path);
        for (std::size_t i = 0; i < 4; ++i) {
            ac[i] = TreeOf(document, AC_MEMBERS[i]);
            dc[i] = TreeOf(document, DC_MEMBERS[i]);
        }
        tacho = TreeOf(document, TACHO_MEMBER);
    } catch (const utils::UtilsErrorUserAbort&) {
        // Handlers are tried in order, so this one must stay ahead of the general UtilsError
        // handler, which would wrap the abort as a load error.
        throw;
    } catch (const utils::UtilsError& error) {
        const std::wstring text = L"SignalSourceGenerator: Error while loading generator file " + path;
        // Exceptions of other types pass through unwrapped; StartTransfer has a separate
        // std::exception handler for them.
        throw utils::UtilsError(text, text, error);
    }
    m_ac = std::move(ac);
    m_dc = std::move(dc);
    m_tacho = std::move(tacho);
}

// ---- the run

bool SignalSourceGenerator::Connect()
{
    Disconnect();
    return true;
}

bool SignalSourceGenerator::Setup()
{
    SetupHeader();
    const k6120::TachoSettings& tacho = GetHeader().tacho;
    // The threshold is in volts while the trees deliver millivolts: 2.5 V becomes 2500.
    m_tachoDetector.SetupDirection(static_cast<double>(tacho.trigTh) * 1000.0, tacho.trigEdge != 0);
    return true;
}

bool SignalSourceGenerator::StartTransfer(int)
{
    // The reading uses the trees, so it has to end before the load replaces them.
    StopReading();
    m_trailer.Reset();
    const ModuleSlot* slot = GetModule();
    if (slot == nullptr || slot->fileName.empty()) {
        appLog.WriteFormatted(0, L"SignalSourceGenerator: Error Generator file not entered");
        ReportError(SOURCE_STATUS_GENERATOR_FILE, L"");
        return false;
    }
    try {
        LoadGeneratorFile(FindGeneratorFile(slot->fileName));
    } catch (const utils::UtilsError& error) {
        ReportError(SOURCE_STATUS_GENERATOR_FILE, error.GetText(L"\n"));
        return false;
    } catch (const std::exception& error) {
        const std::wstring text = L"SignalSourceGenerator: Error while loading generator file " + slot->fileName;
        appLog.WriteFormatted(0, L"%s (%hs)", text, error.what());
        ReportError(SOURCE_STATUS_GENERATOR_FILE, text);
        return false;
    }
    // Init comes after each load and before StartRing, since the first block already calls Next on
    // the trees.
    const double rate = GetHeader().sampleRate;
    for (const auto& tree : m_ac) {
        if (tree) {
            tree->Init(rate, nullptr);
        }
    }
    if (m_tacho) {
        m_tacho->Init(rate, nullptr);
    }
    for (const auto& tree : m_dc) {
        if (tree) {
            // One value is drawn per block, so the tree's rate is the block rate: 65536 Hz gives 8
            // values a second.
            tree->Init(rate / SAMPLES_PER_BLOCK, nullptr);
        }
    }
    return StartRing();
}

bool SignalSourceGenerator::OnReadingStart()
{
    m_blockCounter = 0;
    return true;
}

bool SignalSourceGenerator::ReadBlock(std::uint8_t* block, std::uint32_t length)
{
    std::array<int, 4> channels{};
    const int count = ActiveChannels(channels);
    std::array<std::int16_t, 4> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Each DC tree advances once per block, whether its channel is active or not. The words
        // must be in the trailer before WriteSampleGroups gets it.
        words[i] = DcCodeFromMv(NextOrZero(m_dc[i]));
    }
    m_trailer.SetDcWords(words);
    const bool written = WriteSampleGroups(block, length, count, m_trailer, [&](std::uint8_t* out) {
        for (int i = 0; i < count; ++i) {
            // Active channels are packed together: with channels 1 and 3 on, the list starts 0, 2
            // and AC3 lands at byte offset 3. The tree of an inactive AC channel does not advance.
            const auto channel = static_cast<std::size_t>(channels[static_cast<std::size_t>(i)]);
            PutSample(out + 3 * i, SampleCodeFromMv(NextOrZero(m_ac[channel])));
        }
        // Without a tacho tree the detector is not fed and the group carries no pulse.
        return m_tacho && m_tachoDetector.Process(m_tacho->Next());
    });
    if (!written) {
        return false;
    }
    ++m_blockCounter;
    return true;
}
