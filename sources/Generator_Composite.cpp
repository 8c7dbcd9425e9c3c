/*
 * Produces a signal one sample per Next call, either by combining child generators (sum, product,
 * timed succession) or by playing content from files: another generator document, a stretch of a
 * record, or a table of sine components. Init has to run after ReadJson and before Next, because
 * it stores the sample rate and sets the counters Next relies on. Generators that name a document
 * or a sines file do not open it in Init: their Next asks a FileChangeCheck, so an edited file is
 * picked up while the signal runs. An unreadable sines file or record yields 0 rather than an
 * error to the caller.
 */
#include "sources/Generator.hpp"
#include "sources/GeneratorJson.hpp"

#include "platform/WideText.hpp"
#include "storage/Stream.hpp"
#include "utils/Logger.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace k6120 {

namespace {

// Also keeps the size within the 32-bit byte count passed to Read, so the cast in ReadSmallFile
// loses nothing.
constexpr std::int64_t MAX_SINES_FILE_BYTES = 16 * 1024 * 1024;

// round(seconds × rate), half away from zero, kept inside the 32-bit range.
std::int32_t SecondsToSamples(double seconds, double sampleRate)
{
    // For example, 3 seconds at 0.5 Hz is 1.5 samples and becomes 2; -3 seconds becomes -2.
    const double samples = std::round(seconds * sampleRate);
    // Negated so that NaN lands here too and becomes 0 samples. Both limits must be tested before
    // the cast, because converting a double outside the integer range is undefined.
    if (!(samples > std::numeric_limits<std::int32_t>::min())) {
        return samples != samples ? 0 : std::numeric_limits<std::int32_t>::min();
    }
    if (samples >= std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(samples);
}

// A decimal number in the "C" conventions after leading white space; 0 when none starts there.
double ParseField(std::string_view field)
{
    std::size_t start = 0;
    while (start < field.size() && (field[start] == ' ' || field[start] == '\t' || field[start] == '\r'
                                    || field[start] == '\v' || field[start] == '\f')) {
        ++start;
    }
    field.remove_prefix(start);
    // from_chars takes no leading plus, so it is removed here. A minus right behind it must then
    // be refused by hand, or "+-5" would be read as -5.
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        if (!field.empty() && field.front() == '-') {
            return 0.0;
        }
    }
    double value = 0.0;
    // Conversion stops at the first character that does not fit and the rest is ignored: "30\r"
    // gives 30 and "1,5" gives 1. A value too large for a double reports an error and so gives 0.
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// The whole file as bytes; false when it cannot be opened or read, or is implausibly large.
bool ReadSmallFile(const std::wstring& path, std::string& text)
{
    StreamFile file;
    if (!file.OpenRead(path)) {
        return false;
    }
    const std::int64_t size = file.Size();
    if (size < 0 || size > MAX_SINES_FILE_BYTES) {
        return false;
    }
    text.assign(static_cast<std::size_t>(size), '\0');
    // An empty file counts as read, without a call to Read.
    return size == 0 || file.Read(text.data(), static_cast<std::uint32_t>(size));
}

// A missing or null member gives an empty list silently, while any other non-array type is logged.
// GeneratorCascade::Init later fills in the lengths that are lacking.
std::vector<std::int32_t> ReadLengths(const Json::Value& object)
{
    std::vector<std::int32_t> lengths;
    if (!object.isObject() || !object.isMember("lengths")) {
        return lengths;
    }
    const Json::Value& array = object["lengths"];
    if (array.isNull()) {
        return lengths;
    }
    if (!array.isArray()) {
        ReportWrongGeneratorMember("cascade", "lengths", "an array");
        return lengths;
    }
    for (const Json::Value& element : array) {
        // An element that is not a 32-bit integer becomes 0 instead of being dropped, so the later
        // lengths stay paired with their children: [2, "x", 3] gives 2, 0, 3.
        lengths.push_back(element.isInt() ? element.asInt() : 0);
    }
    return lengths;
}

void WritePath(Json::Value& object, const char* type, const std::wstring& path)
{
    object["type"] = type;
    object["path"] = platform::WideToUtf8(path);
}

}  // namespace

// ---- sum and mul

void GeneratorOperator::Init(double sampleRate, Generator*)
{
    // The null parent means that a sine below a sum or product converts its integrations at its
    // own frequency.
    for (const GeneratorPtr& child : m_children) {
        child->Init(sampleRate, nullptr);
    }
}

void GeneratorOperator::WriteJson(Json::Value& object) const
{
    object["type"] = TypeName();
    object["generators"] = GeneratorChildrenJson(m_children);
}

void GeneratorOperator::ReadJson(const Json::Value& object)
{
    // The list is replaced even when the member is missing, in which case the generator ends up
    // without children.
    m_children = ReadGeneratorChildren(object, TypeName(), "generators");
}

double GeneratorSum::Next()
{
    double sum = 0.0;
    for (const GeneratorPtr& child : m_children) {
        sum += child->Next();
    }
    return sum;
}

double GeneratorMul::Next()
{
    // Without this test an empty product would give the starting value 1 instead of silence.
    if (m_children.empty()) {
        return 0.0;
    }
    double product = 1.0;
    // There is no early exit once the product is 0: each child must advance by one sample per call
    // to stay in step with the others.
    for (const GeneratorPtr& child : m_children) {
        product *= child->Next();
    }
    return product;
}

// ---- cascade

void GeneratorCascade::Init(double sampleRate, Generator*)
{
    m_sampleRate = sampleRate;
    for (const GeneratorPtr& child : m_children) {
        child->Init(sampleRate, nullptr);
    }
    // Children without a length get one second. The padding stays in m_lengths, so WriteJson after
    // Init writes it out as well. Surplus lengths are kept but not reached, since m_index stays
    // below the number of children.
    while (m_lengths.size() < m_children.size()) {
        m_lengths.push_back(1);
    }
    m_index = 0;
    m_remaining = m_lengths.empty() ? 0 : SecondsToSamples(m_lengths[0], sampleRate);
}

double GeneratorCascade::Next()
{
    if (m_children.empty()) {
        return 0.0;
    }
    // A child reached by a switch gives at least one sample even when its length is 0 or negative,
    // because the new count is not tested until the next call. After the last child the index
    // returns to 0.
    if (--m_remaining < 0) {
        m_index = (m_index + 1) % static_cast<std::int32_t>(m_children.size());
        const auto index = static_cast<std::size_t>(m_index);
        m_remaining = SecondsToSamples(index < m_lengths.size() ? m_lengths[index] : 1, m_sampleRate);
    }
    // Only the current child advances. The others hold their state and continue from there when
    // their turn comes round again.
    return m_children[m_index]->Next();
}

void GeneratorCascade::WriteJson(Json::Value& object) const
{
    object["type"] = "cascade";
    object["generators"] = GeneratorChildrenJson(m_children);
    if (m_lengths.empty()) {
        // ReadLengths takes null as an empty list, so this survives a round trip.
        object["lengths"] = Json::Value();
        return;
    }
    Json::Value lengths(Json::arrayValue);
    for (const std::int32_t length : m_lengths) {
        lengths.append(Json::Value(static_cast<Json::Int>(length)));
    }
    object["lengths"] = std::move(lengths);
}

void GeneratorCascade::ReadJson(const Json::Value& object)
{
    m_children = ReadGeneratorChildren(object, "cascade", "generators");
    m_lengths = ReadLengths(object);
}

// ---- file-change check

void FileChangeCheck::Init(double sampleRate)
{
    // The interval is the whole number of samples in a second, 1000 for a rate of 1000.7. A zero,
    // negative or NaN rate gives 0, and then every call of Due looks at the file.
    const double rate = std::trunc(sampleRate);
    m_interval = rate > 0.0 ? (rate < std::numeric_limits<std::int32_t>::max()
                                   ? static_cast<std::int32_t>(rate)
                                   : std::numeric_limits<std::int32_t>::max())
                            : 0;
    // Starting at the full interval makes the first call of Due look at the file at once.
    m_counter = m_interval;
}

bool FileChangeCheck::Due(const std::wstring& path)
{
    // With an interval of 1000 the file time is fetched on the first call, then 1000 calls return
    // false before it is fetched again. This keeps file system access out of nearly all samples.
    if (m_counter < m_interval) {
        ++m_counter;
        return false;
    }
    m_counter = 0;
    platform::FileTime now;
    Tools::GetFileLocalTime(path, now);
    // Any difference counts as a change, so replacing the file with an older one also triggers a
    // load.
    if (now == m_fileTime) {
        return false;
    }
    // Stored before the load, so a file that fails to load is not retried until it changes
    // (or, while it is missing, at every check: its time is then the current time).
    m_fileTime = now;
    return true;
}

// ---- from file

void GeneratorFromFile::Init(double sampleRate, Generator*)
{
    m_sampleRate = sampleRate;
    m_check.Init(sampleRate);
}

// Builds and initialises the inner generator from the file. UtilsError and standard exceptions end
// here with m_inner empty, and Next then gives 0 until a later load succeeds.
void GeneratorFromFile::Load(bool cycle)
{
    const std::wstring text = L"Error while creating generator from file: " + m_path;
    try {
        Json::Value document;
        try {
            // Thrown inside the inner try so that a cycle gets the same message with the path as a
            // document that fails to load.
            if (cycle) {
                throw utils::UtilsError(L"Generator file refers to itself",
                                        L"Generator file refers to itself (directly or through other files)");
            }
            document = LoadGeneratorDocument(m_path);
        } catch (const utils::UtilsErrorUserAbort&) {
            // Caught ahead of the broader handler so that an abort by the user is passed on
            // without being wrapped in the path message.
            throw;
        } catch (const utils::UtilsError& error) {
            throw utils::UtilsError(text, text, error);
        }
        GeneratorPtr inner = CreateGenerator(document);
        // Initialised before it is stored, so Next cannot meet a half-prepared generator. Init of
        // a nested "from file" generator opens nothing; its file is loaded by its own first Next.
        inner->Init(m_sampleRate, nullptr);
        m_inner = std::move(inner);
    } catch (const utils::UtilsError&) {
        // Logged when it was made.
        m_inner.reset();
    } catch (const std::exception& error) {
        appLog.WriteFormatted(0, L"%s (%hs)", text, error.what());
        m_inner.reset();
    }
}

double GeneratorFromFile::Next()
{
    // Opened on every call and held across the inner Next, because nested files load from there.
    // If a names b and b names a, the scopes open as a, b, a; the third reports a cycle, its Load
    // fails and it contributes 0.
    const OpenFileScope open(m_path);
    if (m_check.Due(m_path)) {
        Load(open.IsCycle());
    }
    return m_inner ? m_inner->Next() : 0.0;
}

void GeneratorFromFile::WriteJson(Json::Value& object) const { WritePath(object, "from file", m_path); }

void GeneratorFromFile::ReadJson(const Json::Value& object) { ReadGeneratorText(object, "from file", "path", m_path); }

// ---- from record

void GeneratorFromRecord::Init(double, Generator*)
{
    m_position = 0;
    m_samples.clear();
    std::vector<double> channel1;
    // The range runs from m_sample1 up to but not including m_sample2. An empty or reversed range
    // skips reading the record and leaves the generator silent.
    if (m_sample2 > m_sample1 && ReadRecordSamples(GetPaths().recorderFolder, m_name, channel1)) {
        // A range that reaches past the end of the channel is cut short there.
        const std::size_t end = std::min<std::size_t>(m_sample2, channel1.size());
        for (std::size_t i = m_sample1; i < end; ++i) {
            m_samples.push_back(channel1[i]);
        }
    }
    // The delay is a pause in samples after the stretch. Samples 100 to 103 with a delay of 2 make
    // a cycle of 5: three recorded values, then two zeros.
    m_cycleLength = static_cast<std::uint32_t>(m_samples.size()) + m_delay;
}

double GeneratorFromRecord::Next()
{
    if (m_samples.empty()) {
        return 0.0;
    }
    // Wraps on reading, so m_position may rest at m_cycleLength between calls. Positions from the
    // end of the samples up to the cycle length are the pause.
    const std::uint32_t used = m_position < m_cycleLength ? m_position : 0;
    m_position = used + 1;
    return used < m_samples.size() ? m_samples[used] : 0.0;
}

void GeneratorFromRecord::WriteJson(Json::Value& object) const
{
    object["type"] = "from record";
    object["name"] = platform::WideToUtf8(m_name);
    object["sample1"] = Json::Value(static_cast<Json::UInt>(m_sample1));
    object["sample2"] = Json::Value(static_cast<Json::UInt>(m_sample2));
    object["delay"] = Json::Value(static_cast<Json::UInt>(m_delay));
}

void GeneratorFromRecord::ReadJson(const Json::Value& object)
{
    ReadGeneratorText(object, "from record", "name", m_name);
    ReadGeneratorUInt(object, "from record", "sample1", m_sample1);
    ReadGeneratorUInt(object, "from record", "sample2", m_sample2);
    ReadGeneratorUInt(object, "from record", "delay", m_delay);
}

// ---- sines files

std::vector<SinesLine> ParseSinesText(std::string_view text)
{
    std::vector<SinesLine> lines;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line break is still parsed, and a final line break adds no extra
        // line. A blank line in between does count, as three zeros.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The first two lines are skipped whatever they hold.
        if (++lineNumber <= 2) {
            continue;
        }
        double fields[3] = {0.0, 0.0, 0.0};
        // Missing fields stay 0 and fields after the third are ignored: "1.5;50" gives 1.5, 50, 0.
        for (double& field : fields) {
            const std::size_t separator = line.find(';');
            field = ParseField(line.substr(0, separator));
            line = separator == std::string_view::npos ? std::string_view() : line.substr(separator + 1);
        }
        lines.push_back(SinesLine{fields[0], fields[1], fields[2]});
    }
    return lines;
}

namespace {

std::vector<SinesLine> LoadSinesFile(const std::wstring& path)
{
    std::string text;
    if (!ReadSmallFile(path, text)) {
        appLog.WriteFormatted(0, L"Generator \"sines\": cannot read %s", path);
        return {};
    }
    return ParseSinesText(text);
}

}  // namespace

void GeneratorSines::Init(double sampleRate, Generator*)
{
    m_sampleRate = sampleRate;
    m_check.Init(sampleRate);
}

void GeneratorSines::Load()
{
    // Cleared before reading, so a file that has become unreadable silences the generator instead
    // of leaving the old components playing.
    m_components.clear();
    for (const SinesLine& line : LoadSinesFile(m_path)) {
        // The sine is given twice the amplitude of the line, so 0.5 becomes 1.0. After a reload
        // each component starts again at its listed phase.
        GeneratorSine sine(2.0 * line.amplitude, line.frequency, line.phase);
        sine.Init(m_sampleRate, nullptr);
        m_components.push_back(sine);
    }
}

double GeneratorSines::Next()
{
    if (m_check.Due(m_path)) {
        Load();
    }
    double sum = 0.0;
    for (GeneratorSine& component : m_components) {
        sum += component.Next();
    }
    return sum;
}

void GeneratorSines::WriteJson(Json::Value& object) const { WritePath(object, "sines", m_path); }

void GeneratorSines::ReadJson(const Json::Value& object) { ReadGeneratorText(object, "sines", "path", m_path); }

void GeneratorSinesFft::Init(double sampleRate, Generator*)
{
    m_sampleRate = sampleRate;
    m_check.Init(sampleRate);
}

// Renders the sum of all components once into a table that Next replays in a loop. The whole cost,
// TABLE_LENGTH times the number of lines, falls on the one Next call that loads.
void GeneratorSinesFft::Load()
{
    m_position = 0;
    std::vector<GeneratorSine> components;
    for (const SinesLine& line : LoadSinesFile(m_path)) {
        // The phase in the file is not used here; the sign of the amplitude chooses it. An
        // amplitude of -0.5 becomes 1.0 at 180 degrees.
        GeneratorSine sine(2.0 * std::fabs(line.amplitude), line.frequency, line.amplitude >= 0.0 ? 0.0 : 180.0);
        sine.Init(m_sampleRate, nullptr);
        components.push_back(sine);
    }
    // An unreadable file has no components and so leaves a table of zeros. A component that does
    // not fit a whole number of periods into the table jumps where the table repeats.
    m_table.assign(TABLE_LENGTH, 0.0);
    for (double& value : m_table) {
        double sum = 0.0;
        for (GeneratorSine& component : components) {
            sum += component.Next();
        }
        value = sum;
    }
}

double GeneratorSinesFft::Next()
{
    if (m_check.Due(m_path)) {
        Load();
    }
    // An empty table, as before the first load, must be caught before the position is set back to
    // 0 and used as an index.
    if (m_position >= m_table.size()) {
        if (m_table.empty()) {
            return 0.0;
        }
        m_position = 0;
    }
    return m_table[m_position++];
}

void GeneratorSinesFft::WriteJson(Json::Value& object) const { WritePath(object, "sines fft", m_path); }

void GeneratorSinesFft::ReadJson(const Json::Value& object) { ReadGeneratorText(object, "sines fft", "path", m_path); }

}  // namespace k6120
