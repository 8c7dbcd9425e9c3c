/*
 * Builds trees of signal generators from JSON and holds the helpers the generator kinds share for
 * reading and writing their members. CreateGenerator picks a maker by the object's "type"; the
 * maker constructs the kind and calls its ReadJson, and ReadGeneratorChild and
 * ReadGeneratorChildren lead back to CreateGenerator for nested objects. A template takes the same
 * path after LoadGeneratorDocument has parsed its file. Two thread-local variables, the nesting
 * depth and the list of open files, bound this recursion and are kept balanced by scope objects,
 * also when an exception passes. The last part holds replaceable sources for noise filters, seeds
 * and record samples.
 */
#include "sources/Generator.hpp"

#include "sources/GeneratorJson.hpp"

#include "analysis/IirIntegrator.hpp"
#include "platform/WideText.hpp"
#include "storage/FileErrorCode.hpp"
#include "storage/Stream.hpp"
#include "utils/Hook.hpp"
#include "utils/Logger.hpp"
#include "utils/PathHelpers.hpp"
#include "utils/ProgramPaths.hpp"
#include "utils/UtilsError.hpp"

#include <json/reader.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string_view>

namespace k6120 {

namespace {

// Larger documents are refused before anything is allocated for them.
constexpr std::int64_t MAX_DOCUMENT_BYTES = 16 * 1024 * 1024;

// The generators being built or run on this thread, outermost first: nesting depth and the
// template and generator files that are open, so that a file that refers to itself (directly or
// through others) is refused instead of recursing until the stack is gone.
thread_local int t_depth = 0;
// Holds pointers to the callers' strings, not copies, so a path given to OpenFileScope must stay
// alive and in place until that scope ends.
thread_local std::vector<const std::wstring*> t_openFiles;

// Counts one nesting level for as long as it lives. The check comes before the increment: when the
// constructor throws, no destructor runs, so the count must still be unchanged. With a limit of
// 64, the scopes entered at depths 0 to 63 pass and the next one inside them throws.
class DepthScope {
public:
    DepthScope()
    {
        if (t_depth >= GENERATOR_MAX_DEPTH) {
            throw utils::UtilsError(L"Generator: nesting too deep",
                                    L"Generator: generators, templates and generator files are nested more than "
                                        + std::to_wstring(GENERATOR_MAX_DEPTH) + L" levels deep");
        }
        ++t_depth;
    }
    ~DepthScope() { --t_depth; }
    // A copy would lower the depth a second time when destroyed.
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// ReadJson may create children, which happens while the caller's DepthScope is still alive, so
// they count as one level deeper. If it throws, the shared pointer frees the half-read generator.
template <class Kind>
GeneratorPtr Make(const Json::Value& object)
{
    auto generator = std::make_shared<Kind>();
    generator->ReadJson(object);
    return generator;
}

// The result is the template's own tree; no node for the "from template" object remains in it, so
// writing the tree out later gives the template's contents instead of the reference.
GeneratorPtr CreateFromTemplate(const Json::Value& object)
{
    std::wstring file;
    ReadGeneratorText(object, "from template", "file", file);
    const std::wstring path = utils::JoinPath(GetGeneratorTemplatesPath(), file);
    // Has to live until the function returns: the templates loaded while the document is built
    // below compare their paths with this one.
    const OpenFileScope open(path);
    Json::Value document;
    try {
        // Tested before loading, so a file in a cycle is not read again. The error is thrown
        // inside the try block and so gets the template text below added, like a load error.
        if (open.IsCycle()) {
            throw utils::UtilsError(L"Generator template refers to itself",
                                    L"Generator template refers to itself: " + path);
        }
        document = LoadGeneratorDocument(path);
    } catch (const utils::UtilsErrorUserAbort&) {
        // An abort by the user travels on as it is, without the template text.
        throw;
    } catch (const utils::UtilsError& error) {
        const std::wstring text = L"Create Generator from template: Error while loading generator file " + path;
        throw utils::UtilsError(text, text, error);
    }
    // Outside the try block, so an error from a nested template keeps the text naming that inner
    // file and is not wrapped again at each outer level.
    return CreateGenerator(document);
}

utils::Hook<std::unique_ptr<NoiseFilter>(bool, double, double)> g_noiseFilterFactory;
utils::Hook<std::uint32_t()> g_normalSeed;
utils::Hook<bool(const std::wstring&, const std::wstring&, std::vector<double>&)> g_recordReader;

}  // namespace

// ---- open files

OpenFileScope::OpenFileScope(const std::wstring& path) { t_openFiles.push_back(&path); }

OpenFileScope::~OpenFileScope() { t_openFiles.pop_back(); }

// Compares the path opened last with those opened before it: with A, B, A open, entry 2 equals
// entry 0 and the answer is true. It looks at the end of the list, not at this object's own path,
// so ask before opening another scope. The comparison is by exact text; a cycle through different
// spellings of one path is stopped by the size test or by DepthScope.
bool OpenFileScope::IsCycle() const
{
    if (t_openFiles.size() > static_cast<std::size_t>(GENERATOR_MAX_DEPTH)) {
        return true;
    }
    const std::wstring& path = *t_openFiles.back();
    for (std::size_t i = 0; i + 1 < t_openFiles.size(); ++i) {
        if (*t_openFiles[i] == path) {
            return true;
        }
    }
    return false;
}

// ---- JSON members

void ReportWrongGeneratorMember(const char* kind, const char* member, const char* expected)
{
    appLog.WriteFormatted(1, L"Generator \"%hs\": member \"%hs\" is not %hs; it keeps its value", kind, member,
                          expected);
}

namespace {

// Returns null for a missing member or a value that is not an object; find itself may only be
// called on an object or null. A member that is present with the JSON value null still gives a
// pointer. The pointer leads into `object` and is valid only while that lives unchanged.
const Json::Value* FindMember(const Json::Value& object, const char* member)
{
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(member, member + std::strlen(member));
}

}  // namespace

// True only when `field` was written. A missing member is silent, a wrong one is logged, and both
// leave the field alone, so defaults set beforehand survive.
bool ReadGeneratorNumber(const Json::Value& object, const char* kind, const char* member, double& field)
{
    const Json::Value* value = FindMember(object, member);
    if (value == nullptr) {
        return false;
    }
    // Holds for JSON integers too, so 50 is accepted as well as 50.0.
    if (value->isDouble()) {
        field = value->asDouble();
        return true;
    }
    if (value->isString()) {
        const std::string text = value->asString();
        if (text == "Infinity") {
            field = std::numeric_limits<double>::infinity();
            return true;
        }
        if (text == "-Infinity") {
            field = -std::numeric_limits<double>::infinity();
            return true;
        }
    }
    ReportWrongGeneratorMember(kind, member, "a number");
    return false;
}

bool ReadGeneratorInt(const Json::Value& object, const char* kind, const char* member, std::int32_t& field)
{
    const Json::Value* value = FindMember(object, member);
    if (value == nullptr) {
        return false;
    }
    // isInt also takes a real with an integral value inside the range.
    if (value->isInt()) {
        field = value->asInt();
        return true;
    }
    ReportWrongGeneratorMember(kind, member, "a 32-bit integer");
    return false;
}

// A negative number such as -1 is reported and leaves the field unchanged; 3.0 is accepted as 3.
bool ReadGeneratorUInt(const Json::Value& object, const char* kind, const char* member, std::uint32_t& field)
{
    const Json::Value* value = FindMember(object, member);
    if (value == nullptr) {
        return false;
    }
    if (value->isUInt()) {
        field = value->asUInt();
        return true;
    }
    ReportWrongGeneratorMember(kind, member, "a 32-bit unsigned integer");
    return false;
}

bool ReadGeneratorText(const Json::Value& object, const char* kind, const char* member, std::wstring& field)
{
    const Json::Value* value = FindMember(object, member);
    if (value == nullptr) {
        return false;
    }
    if (value->isString()) {
        field = platform::Utf8ToWide(value->asString());
        return true;
    }
    ReportWrongGeneratorMember(kind, member, "a text");
    return false;
}

// A missing member is passed on as a JSON null, which CreateGenerator turns into the empty
// generator, so callers can use the result without a null test.
GeneratorPtr ReadGeneratorChild(const Json::Value& object, const char* member)
{
    const Json::Value* value = FindMember(object, member);
    return CreateGenerator(value != nullptr ? *value : Json::Value());
}

std::vector<GeneratorPtr> ReadGeneratorChildren(const Json::Value& object, const char* kind, const char* member)
{
    std::vector<GeneratorPtr> children;
    const Json::Value* value = FindMember(object, member);
    // An explicit null counts as "no children" without a log line, because GeneratorChildrenJson
    // writes an empty list that way.
    if (value == nullptr || value->isNull()) {
        return children;
    }
    if (!value->isArray()) {
        ReportWrongGeneratorMember(kind, member, "an array");
        return children;
    }
    children.reserve(value->size());
    for (const Json::Value& element : *value) {
        // An element of unknown type still adds an empty generator, so the result has the array's
        // length and order.
        children.push_back(CreateGenerator(element));
    }
    return children;
}

// JSON has no literal for infinity, so infinities become the texts that ReadGeneratorNumber turns
// back into numbers.
Json::Value GeneratorNumberJson(double value)
{
    if (std::isinf(value)) {
        return Json::Value(value > 0 ? "Infinity" : "-Infinity");
    }
    if (std::isnan(value)) {
        return Json::Value("NaN");
    }
    return Json::Value(value);
}

Json::Value GeneratorChildrenJson(const std::vector<GeneratorPtr>& children)
{
    if (children.empty()) {
        return Json::Value();
    }
    Json::Value array(Json::arrayValue);
    for (const GeneratorPtr& child : children) {
        Json::Value element(Json::objectValue);
        child->WriteJson(element);
        array.append(std::move(element));
    }
    return array;
}

Json::Value GeneratorChildJson(const Generator& child)
{
    Json::Value element(Json::objectValue);
    child.WriteJson(element);
    return element;
}

// ---- documents

Json::Value LoadGeneratorDocument(const std::wstring& path)
{
    StreamFile file;
    if (!file.OpenRead(path)) {
        utils::ThrowIfFailed(FileErrorCode::FileDescriptor);
    }
    const std::int64_t size = file.Size();
    // Checked before the buffer is allocated. The bound of 16777216 bytes also keeps the cast to
    // 32 bits in the read below lossless.
    if (size < 0 || size > MAX_DOCUMENT_BYTES) {
        utils::ThrowIfFailed(FileErrorCode::Read);
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // An empty file skips the read and then fails in the parser, so it is reported as a document
    // that is not JSON.
    if (size > 0 && !file.Read(text.data(), static_cast<std::uint32_t>(size))) {
        utils::ThrowIfFailed(FileErrorCode::Read);
    }
    Json::CharReaderBuilder builder;
    // Lets the bare literals NaN, Infinity and -Infinity through as real numbers, besides the
    // quoted texts.
    builder["allowSpecialFloats"] = true;
    // Gives 256 JSON levels. A child inside an array costs two of them, the array and the object,
    // so 64 such generators need about 128 and the nesting error of CreateGenerator comes first.
    builder["stackLimit"] = 4 * GENERATOR_MAX_DEPTH;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &document, &errors);
    } catch (const std::exception& error) {
        // The reader throws instead of answering for documents nested beyond its stack limit.
        errors = error.what();
    }
    if (!parsed) {
        const std::wstring message = platform::Utf8ToWide(errors);
        throw utils::UtilsError(message, message);
    }
    return document;
}

// The depth scope covers the whole construction, children included, but siblings do not add up,
// since each gives its level back on return.
GeneratorPtr CreateGenerator(const Json::Value& object)
{
    DepthScope depth;
    std::string type;
    if (object.isObject()) {
        const Json::Value* member = FindMember(object, "type");
        if (member != nullptr && member->isString()) {
            type = member->asString();
        }
    }
    using Maker = GeneratorPtr (*)(const Json::Value&);
    // A new kind needs an entry here, and Make needs it to be default constructible. Names are
    // compared exactly, so "Sine" does not match.
    static const std::pair<std::string_view, Maker> KINDS[] = {
        {"sum", &Make<GeneratorSum>},
        {"mul", &Make<GeneratorMul>},
        {"cascade", &Make<GeneratorCascade>},
        {"dc", &Make<GeneratorDc>},
        {"sine", &Make<GeneratorSine>},
        {"cosine", &Make<GeneratorCosine>},
        {"shocks", &Make<GeneratorShocks>},
        {"square", &Make<GeneratorSquare>},
        {"pulse", &Make<GeneratorPulse>},
        {"needle", &Make<GeneratorNeedle>},
        {"variable sine", &Make<GeneratorVariableSine>},
        {"uniform", &Make<GeneratorUniformDist>},
        {"normal", &Make<GeneratorNormalDist>},
        {"steps", &Make<GeneratorSteps>},
        {"from record", &Make<GeneratorFromRecord>},
        {"from file", &Make<GeneratorFromFile>},
        {"sines", &Make<GeneratorSines>},
        {"sines fft", &Make<GeneratorSinesFft>},
        {"from template", &CreateFromTemplate},
    };
    for (const auto& [name, make] : KINDS) {
        if (type == name) {
            return make(object);
        }
    }
    // Also the way back for "nul", which GeneratorNul writes but the table does not list.
    return std::make_shared<GeneratorNul>();
}

void GeneratorNul::WriteJson(Json::Value& object) const { object["type"] = "nul"; }

// ---- hooks

HookRegistration SetNoiseFilterFactory(NoiseFilterFactory factory)
{
    return g_noiseFilterFactory.Register(std::move(factory));
}

namespace {

// The coefficient-file filters: the high-pass of "HP.txt" (gains 1) or the low-pass of "LP.txt".
class IirNoiseFilter final : public NoiseFilter {
public:
    bool Setup(bool lowPass, double sampleRate, double corner)
    {
        return lowPass ? m_filter.SetupLowPass(sampleRate, corner)
                       : m_filter.SetupIntegration(sampleRate, corner, 0, 1.0, 1.0);
    }
    double FilterSample(double x) override
    {
        // The filter overwrites its buffer; here that is the by-value parameter used as a block of
        // one sample.
        m_filter.FilterInPlace(&x, 1);
        return x;
    }

private:
    SignalAnalysis::IirIntegrator m_filter;
};

}  // namespace

// A registered factory takes precedence and its answer is returned as it is, null included; the
// coefficient files are then not used.
std::unique_ptr<NoiseFilter> MakeNoiseFilter(bool lowPass, double sampleRate, double corner)
{
    if (const auto factory = g_noiseFilterFactory.Get()) {
        return factory(lowPass, sampleRate, corner);
    }
    auto filter = std::make_unique<IirNoiseFilter>();
    if (!filter->Setup(lowPass, sampleRate, corner)) {
        return nullptr;
    }
    return filter;
}

HookRegistration SetNormalSeedSource(std::function<std::uint32_t()> seed)
{
    return g_normalSeed.Register(std::move(seed));
}

// False means no source is registered and `seed` is untouched, so the caller has to get one
// elsewhere.
bool TakeNormalSeedFromHook(std::uint32_t& seed)
{
    const auto source = g_normalSeed.Get();
    if (!source) {
        return false;
    }
    seed = source();
    return true;
}

HookRegistration SetRecordSamplesReader(RecordSamplesReader reader) { return g_recordReader.Register(std::move(reader)); }

// Without a reader the answer is false and `channel1` keeps its contents. Folder and name have the
// same type, so swapping them would still compile.
bool ReadRecordSamples(const std::wstring& folder, const std::wstring& name, std::vector<double>& channel1)
{
    const auto reader = g_recordReader.Get();
    return reader && reader(folder, name, channel1);
}

}  // namespace k6120
