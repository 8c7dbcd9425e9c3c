#include "zdm/ZdmProject.hpp"

#include "buffers/BufferFactory.hpp"
#include "buffers/DataBufferFresp.hpp"
#include "storage/FileErrorCode.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"
#include "utils/Hook.hpp"

#include "ReadingBinder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using k6120::DataType;

// A python that has numpy: the one of the tests when it has it, else the system's; the tests'
// own when neither has it (the check then says so).
const std::string& CheckPython()
{
    static const std::string python = [] {
        for (const std::string& candidate : {km7test::Python3(), std::string("/usr/bin/python3")}) {
            if (!candidate.empty() && std::system((candidate + " -c 'import numpy' 2>/dev/null").c_str()) == 0) {
                return candidate;
            }
        }
        return km7test::Python3();
    }();
    return python;
}

std::string RunPython(const fs::path& script, const std::vector<std::string>& args)
{
    std::string command = CheckPython() + " '" + script.string() + "'";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    command += " 2>&1";
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
    }
    return out;
}

// The exception's code and check line, or (-1, -1) when nothing was raised.
template <class F>
std::pair<int, int> Raised(F&& action)
{
    try {
        action();
    } catch (const zdm::Exception& e) {
        EXPECT_EQ(e.file, "zdm_project");
        EXPECT_TRUE(e.detail.empty());
        return {e.code, e.line};
    }
    return {-1, -1};
}

class ZdmProjectTest : public ::testing::Test {
protected:
    // A project folder in the temporary folder, its settings made for `kind`.
    void CreateProject(DataType kind)
    {
        project.Reset();
        project.Create(Folder());
        if (kind != k6120::DATA_TYPE_FRESP) {
            k6120::MeasSettings settings = project.GetMeasDefinition().content.settings;
            settings.definition.SetKind(kind, 0, true);
            project.SetMeasSettings(settings);
        }
    }
    std::wstring Folder() const { return km7test::WidePath(dir / "project"); }
    fs::path DataFile() const { return km7test::PathOf(project.DataFilePath()); }

    // A binder measured with the project's definition: header of a valid reading.
    std::unique_ptr<zdm::Binder> Measured(double seed)
    {
        std::unique_ptr<zdm::Binder> binder =
            zdmtest::ReadingBinder(project, 133000000000000000ULL + static_cast<std::uint64_t>(seed));
        for (int a = 0; a < binder->ArrayCount(); ++a) {
            double* values = binder->MutableValues(a);
            for (int i = 0; i < binder->ValueCount(); ++i) {
                values[i] = a == 2 ? 0.5 + 0.4 * std::sin(seed + i) : seed + 0.25 * a + 0.001 * i;
            }
        }
        if (double* input = binder->MutableInputSpectrum()) {
            for (int i = 0; i < binder->ValueCount(); ++i) {
                input[i] = seed * (1.0 + 0.01 * i);
            }
        }
        return binder;
    }

    void Save(std::uint32_t direction, zdm::Binder& binder)
    {
        project.SaveRecord(direction, binder, binder.InputSpectrum(), k6120::ChannelGroupSettings());
    }

    utils::HookRegistration fresp = k6120::MakeFrespBuffer.Register(&k6120::MakeDataBufferFresp);
    km7test::TempDir dir;
    zdm::ZdmProject project;
};

TEST_F(ZdmProjectTest, AnEmptyFolderOpensWithDefaultsAndPythonReadsTheSettingsFile)
{
    fs::create_directories(dir / "project");
    project.Open(Folder());
    EXPECT_EQ(project.GetSettings(), zdm::ZdmSettings());
    EXPECT_EQ(project.GetSettings().referenceDirection, 1U);
    EXPECT_EQ(project.GetSettings().animationFrequency, 50.0);
    EXPECT_EQ(project.GetSettings().vibrationScale, 0.5);
    EXPECT_EQ(project.GetMeasDefinition().content.settings.definition.GetEffectiveKind(), k6120::DATA_TYPE_FRESP);
    EXPECT_EQ(project.GetMeasDefinition().id, 2U);
    EXPECT_EQ(project.GetMeasDefinition().parentId, 1U);
    EXPECT_EQ(project.GetPointDefinition().content.itemKind, 2U);
    EXPECT_FALSE(project.IsMeasured(1));
    EXPECT_FALSE(project.IsModified());

    zdm::ZdmSettings settings;
    settings.animationFrequency = 12.5;
    settings.currentDirection = 7;
    settings.blinkUnmeasured = 1;
    settings.vibrationScale = 0.25;
    project.SetSettings(settings);
    EXPECT_TRUE(project.IsModified());

    zdm::ZdmProject again;
    again.Open(Folder());
    EXPECT_EQ(again.GetSettings(), settings);

    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "python3 cannot be run";
    }
    std::ofstream(dir / "check.py") << "import struct, sys\n"
                                       "b = open(sys.argv[1], 'rb').read()\n"
                                       "assert struct.unpack_from('<I', b, 0)[0] == 1\n"
                                       "assert struct.unpack_from('<I', b, 4)[0] == 30\n"
                                       "ref, freq, cur, hide, blink, scale = struct.unpack_from('<IdIBBd', b, 8)\n"
                                       "assert (ref, freq, cur, hide, blink, scale) == (1, 12.5, 7, 0, 1, 0.25), (ref, freq, cur, hide, blink, scale)\n"
                                       "assert b[34:] == b'\\x00\\x00', b[34:]\n"
                                       "print('ok')\n";
    EXPECT_EQ(RunPython(dir / "check.py", {(dir / "project" / "zdm").string()}), "ok\n");
}

TEST_F(ZdmProjectTest, FilesOfAnotherVersionRaiseBadVersion)
{
    project.Create(Folder());
    const fs::path zdmFile = dir / "project" / "zdm";
    std::vector<unsigned char> original = km7test::ReadAllBytes(zdmFile);

    std::vector<unsigned char> bytes = original;
    bytes[0] = 2;
    km7test::WriteAllBytes(zdmFile, bytes);
    EXPECT_EQ(Raised([&] { project.Open(Folder()); }), std::make_pair(3, 889));

    // Ending right after the settings chunk: no sensors.
    bytes = original;
    bytes.resize(34);
    km7test::WriteAllBytes(zdmFile, bytes);
    project.Open(Folder());
    EXPECT_TRUE(project.GetSensors().empty());

    const fs::path scriptFile = dir / "project" / "script";
    bytes = km7test::ReadAllBytes(scriptFile);
    bytes[0] = 4;
    km7test::WriteAllBytes(scriptFile, bytes);
    EXPECT_EQ(Raised([&] { project.Open(Folder()); }), std::make_pair(3, 927));
    bytes[0] = 6;
    km7test::WriteAllBytes(scriptFile, bytes);
    EXPECT_EQ(Raised([&] { project.Open(Folder()); }), std::make_pair(-1, -1));

}

// Opening takes a script it has read before from its bytes: the same bytes give the definitions
// of that reading, other bytes (even of the same length) are read anew, and what a project later
// does with its definitions does not change what the next opening gets.
TEST_F(ZdmProjectTest, AScriptIsReadFromItsBytesWhetherOrNotItWasReadBefore)
{
    CreateProject(k6120::DATA_TYPE_APS);
    const fs::path scriptFile = dir / "project" / "script";
    const std::vector<unsigned char> aps = km7test::ReadAllBytes(scriptFile);
    zdm::ZdmProject first;
    first.Open(Folder());
    ASSERT_EQ(first.GetMeasDefinition().content.settings.definition.GetEffectiveKind(), k6120::DATA_TYPE_APS);
    const std::string pointName(first.GetPointDefinition().Name());
    const std::size_t at = pointName.find("measplace");
    ASSERT_NE(at, std::string::npos) << pointName;

    // One letter of the point's name changed in place: the same length, other bytes.
    std::vector<unsigned char> renamed = aps;
    const std::string_view text(reinterpret_cast<const char*>(renamed.data()), renamed.size());
    const std::size_t stored = text.find(pointName);
    ASSERT_NE(stored, std::string_view::npos);
    renamed[stored + at] = 'M';
    km7test::WriteAllBytes(scriptFile, renamed);
    zdm::ZdmProject second;
    second.Open(Folder());
    EXPECT_EQ(second.GetPointDefinition().Name().substr(at, 9), "Measplace");
    EXPECT_EQ(second.GetMeasDefinition().content.settings.definition.GetEffectiveKind(), k6120::DATA_TYPE_APS);

    // The first project turns to orders (its script written anew); the bytes it was opened from
    // still read as amplitude and phase with the first name.
    k6120::MeasSettings orders = first.GetMeasDefinition().content.settings;
    orders.definition.SetKind(k6120::DATA_TYPE_ORDERS, 0, true);
    first.SetMeasSettings(orders);
    zdm::ZdmProject third;
    third.Open(Folder());
    EXPECT_EQ(third.GetMeasDefinition().content.settings.definition.GetEffectiveKind(), k6120::DATA_TYPE_ORDERS);
    km7test::WriteAllBytes(scriptFile, aps);
    third.Open(Folder());
    EXPECT_EQ(third.GetMeasDefinition().content.settings.definition.GetEffectiveKind(), k6120::DATA_TYPE_APS);
    EXPECT_EQ(third.GetPointDefinition().Name(), pointName);
    EXPECT_FALSE(third.GetMeasDefinition().content.settings.Equals(orders));
}

// A settings file or script cut short (by an older writer, or damage) is kept aside and the
// project opens from the backup the last save left; without a backup the settings take their
// defaults and the script the definition of the stored records.
TEST_F(ZdmProjectTest, ACutSettingsFileOrScriptOpensFromItsBackup)
{
    project.Create(Folder());
    zdm::ZdmSettings changed = project.GetSettings();
    changed.animationFrequency = 31.5;
    project.SetSettings(changed);  // the first version is now the backup
    changed.animationFrequency = 42.0;
    project.SetSettings(changed);
    const fs::path zdmFile = dir / "project" / "zdm";
    const std::vector<unsigned char> whole = km7test::ReadAllBytes(zdmFile);
    km7test::WriteAllBytes(zdmFile, std::vector<unsigned char>(whole.begin(), whole.begin() + 20));
    project.Open(Folder());
    EXPECT_EQ(project.GetSettings().animationFrequency, 31.5);
    EXPECT_TRUE(fs::exists(dir / "project" / "zdm.damaged"));
    // The file is whole again.
    zdm::ZdmProject again;
    again.Open(Folder());
    EXPECT_EQ(again.GetSettings().animationFrequency, 31.5);

    // No usable backup: the defaults, and a second damaged copy beside the first.
    km7test::WriteAllBytes(zdmFile, std::vector<unsigned char>(whole.begin(), whole.begin() + 20));
    km7test::WriteAllBytes(dir / "project" / "zdm.backup", std::vector<unsigned char>(whole.begin(), whole.begin() + 10));
    project.Open(Folder());
    EXPECT_EQ(project.GetSettings(), zdm::ZdmSettings());
    EXPECT_TRUE(fs::exists(dir / "project" / "zdm.damaged01"));

    const fs::path scriptFile = dir / "project" / "script";
    project.WriteScript();  // the script of the creation is now its backup
    const std::vector<unsigned char> script = km7test::ReadAllBytes(scriptFile);
    km7test::WriteAllBytes(scriptFile, std::vector<unsigned char>(script.begin(), script.begin() + script.size() / 2));
    project.Open(Folder());
    EXPECT_EQ(km7test::ReadAllBytes(scriptFile), script);
    EXPECT_TRUE(fs::exists(dir / "project" / "script.damaged"));
}

// A script cut short with no backup: the measurement's definition comes back from the first
// stored record, and the records open with it.
TEST_F(ZdmProjectTest, ACutScriptWithoutBackupTakesTheDefinitionOfTheStoredRecords)
{
    CreateProject(k6120::DATA_TYPE_APS);
    auto binder = Measured(2.0);
    Save(8, *binder);
    const fs::path scriptFile = dir / "project" / "script";
    const std::vector<unsigned char> script = km7test::ReadAllBytes(scriptFile);
    km7test::WriteAllBytes(scriptFile, std::vector<unsigned char>(script.begin(), script.begin() + 30));
    fs::remove(dir / "project" / "script.backup");
    zdm::ZdmProject reopened;
    reopened.Open(Folder());
    EXPECT_EQ(reopened.GetMeasDefinition().content.settings.definition.GetEffectiveKind(), k6120::DATA_TYPE_APS);
    EXPECT_EQ(reopened.MeasuredDirections(), (std::set<std::uint32_t>{8}));
    EXPECT_TRUE(fs::exists(dir / "project" / "script.damaged"));

    // Nothing to restore from: the project does not open.
    km7test::WriteAllBytes(scriptFile, std::vector<unsigned char>(script.begin(), script.begin() + 30));
    fs::remove(dir / "project" / "script.backup");
    fs::remove_all(dir / "project" / "data");
    EXPECT_NE(Raised([&] { reopened.Open(Folder()); }).first, -1);
}

// A stored record is rewritten through its journal: a whole journal left by a kill is finished
// when the records are read, one that is not whole is dropped, and the record reads as its old or
// its new version, never a mix.
TEST_F(ZdmProjectTest, ARewriteInterruptedAfterItsJournalIsFinishedAndATornJournalDropped)
{
    CreateProject(k6120::DATA_TYPE_APS);
    auto first = Measured(2.0);
    Save(8, *first);
    auto second = Measured(6.0);
    Save(8, *second);  // rewritten in place
    EXPECT_FALSE(fs::exists(km7test::PathOf(project.JournalPath())));
    const std::vector<unsigned char> newFile = km7test::ReadAllBytes(DataFile());
    auto third = Measured(9.0);
    Save(8, *third);
    const std::vector<unsigned char> latest = km7test::ReadAllBytes(DataFile());
    ASSERT_EQ(newFile.size(), latest.size());
    // The journal of the third save as a kill before its in-place write would leave it: the
    // journal is made again from the difference of the two files.
    std::size_t from = 0;
    while (from < latest.size() && latest[from] == newFile[from]) {
        ++from;
    }
    ASSERT_LT(from, latest.size());
    const std::size_t start = 0;  // the only record starts the file
    std::vector<unsigned char> journal = {'Z', 'J', 'N', 'L', 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        journal.push_back(static_cast<unsigned char>(start >> (8 * i)));
    }
    const auto length = static_cast<std::uint32_t>(latest.size() - start);
    for (int i = 0; i < 4; ++i) {
        journal.push_back(static_cast<unsigned char>(length >> (8 * i)));
    }
    journal.insert(journal.end(), latest.begin() + static_cast<std::ptrdiff_t>(start), latest.end());
    std::uint32_t h = 2166136261u;
    for (unsigned char b : journal) {
        h = (h ^ b) * 16777619u;
    }
    for (int i = 0; i < 4; ++i) {
        journal.push_back(static_cast<unsigned char>(h >> (8 * i)));
    }
    project.Close();
    km7test::WriteAllBytes(DataFile(), newFile);
    km7test::WriteAllBytes(km7test::PathOf(project.JournalPath()), journal);
    auto target = zdm::MakeBinder(project.GetMeasDefinition());
    {
        zdm::ZdmProject reopened;
        reopened.Open(Folder());
        reopened.ReadRecord(8, *target);
        EXPECT_EQ(target->Values(0)[0], third->Values(0)[0]);
        EXPECT_EQ(km7test::ReadAllBytes(DataFile()), latest);
        EXPECT_FALSE(fs::exists(km7test::PathOf(project.JournalPath())));
    }
    // A journal cut short is no journal: the record stays as the data file has it.
    km7test::WriteAllBytes(DataFile(), newFile);
    journal.resize(journal.size() - 7);
    km7test::WriteAllBytes(km7test::PathOf(project.JournalPath()), journal);
    {
        zdm::ZdmProject reopened;
        reopened.Open(Folder());
        reopened.ReadRecord(8, *target);
        EXPECT_EQ(target->Values(0)[0], second->Values(0)[0]);
        EXPECT_EQ(km7test::ReadAllBytes(DataFile()), newFile);
        EXPECT_FALSE(fs::exists(km7test::PathOf(project.JournalPath())));
    }
}

TEST_F(ZdmProjectTest, SettingsChangesKeepOrDropWhatDependsOnThem)
{
    CreateProject(k6120::DATA_TYPE_APS);
    auto binder = Measured(1.0);
    binder->MutableValues(1)[0] = 90.0;
    Save(3, *binder);
    ASSERT_TRUE(project.HasData());
    ASSERT_EQ(project.ShapesOf(3).size(), 1U);

    zdm::ZdmSettings settings = project.GetSettings();
    settings.vibrationScale = 0.9;
    project.SetSettings(settings);
    EXPECT_TRUE(project.IsMeasured(3));

    settings.animationFrequency = 20.0;
    project.SetSettings(settings);
    EXPECT_TRUE(project.IsMeasured(3));
    EXPECT_TRUE(project.ShapesOf(3).empty()) << "the shape table is emptied";
    EXPECT_EQ(project.GetShapes().at(3).size(), 1U) << "and rebuilt on demand";

    settings.referenceDirection = 4;
    project.SetSettings(settings);
    EXPECT_FALSE(project.HasData());
    EXPECT_FALSE(project.IsMeasured(3));
    EXPECT_EQ(project.GetMeasDefinition().content.settings.flags, 0);
}

TEST_F(ZdmProjectTest, MeasurementSettingsOfOtherKindsAreRefused)
{
    CreateProject(k6120::DATA_TYPE_APS);
    auto binder = Measured(1.0);
    Save(3, *binder);

    k6120::MeasSettings spectrum = project.GetMeasDefinition().content.settings;
    spectrum.definition.SetKind(k6120::DATA_TYPE_SPEC, 0, true);
    EXPECT_TRUE(project.DefinitionDiffers(spectrum));
    EXPECT_EQ(Raised([&] { project.SetMeasSettings(spectrum); }), std::make_pair(27, 298));
    EXPECT_EQ(project.GetMeasDefinition().content.settings.definition.GetEffectiveKind(), k6120::DATA_TYPE_APS);
    EXPECT_TRUE(project.IsMeasured(3));
    EXPECT_TRUE(project.IsModified());

    // Only the graph options differ: the measurements stay.
    k6120::MeasSettings graph = project.GetMeasDefinition().content.settings;
    graph.extended.axisY = graph.extended.axisY == 0 ? 1 : 0;
    EXPECT_FALSE(project.DefinitionDiffers(graph));
    project.SetMeasSettings(graph);
    EXPECT_TRUE(project.IsMeasured(3));

    k6120::MeasSettings orders = project.GetMeasDefinition().content.settings;
    orders.definition.SetKind(k6120::DATA_TYPE_ORDERS, 0, true);
    project.SetMeasSettings(orders);
    EXPECT_FALSE(project.HasData());
}

TEST_F(ZdmProjectTest, ApsAndOrderRecordsReadBackWithTheirShapes)
{
    struct Case {
        DataType kind;
        int line;
    };
    for (const Case& c : {Case{k6120::DATA_TYPE_APS, 0}, Case{k6120::DATA_TYPE_ORDERS, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        project.Delete();
        CreateProject(c.kind);
        auto binder = Measured(2.0);
        binder->MutableValues(0)[c.line] = 3.5;
        binder->MutableValues(1)[c.line] = 90.0;
        binder->Sensor(0).unit = k6120::UNIT_MM_S;
        Save(8, *binder);
        auto other = Measured(5.0);
        other->Sensor(0).unit = k6120::UNIT_MM_S;
        Save(2, *other);

        zdm::ZdmProject reopened;
        reopened.Open(Folder());
        EXPECT_EQ(reopened.MeasuredDirections(), (std::set<std::uint32_t>{2, 8}));
        const std::vector<zdm::ShapeComponent> shape = reopened.ShapesOf(8);
        ASSERT_EQ(shape.size(), 1U);
        EXPECT_EQ(shape[0].amplitude, 3.5);
        EXPECT_DOUBLE_EQ(shape[0].phase, std::numbers::pi / 2);
        EXPECT_EQ(shape[0].frequency, 24.5);

        auto target = zdm::MakeBinder(reopened.GetMeasDefinition());
        reopened.ReadRecord(8, *target);
        for (int a = 0; a < 2; ++a) {
            EXPECT_TRUE(std::equal(target->Values(a), target->Values(a) + target->ValueCount(), binder->Values(a))) << a;
        }
        EXPECT_EQ(target->Header().reserved82, 8U);
        EXPECT_EQ(target->Header().averages, 4);
        EXPECT_EQ(target->Sensor(0).unit, k6120::UNIT_MM_S);
        EXPECT_EQ(Raised([&] { reopened.ReadRecord(9, *target); }), std::make_pair(29, 536));

        // A sensor of another unit does not fit the project.
        auto foreign = Measured(1.0);
        foreign->Sensor(0).unit = k6120::UNIT_G;
        EXPECT_EQ(Raised([&] { Save(4, *foreign); }), std::make_pair(27, 439));
        auto failed = Measured(1.0);
        failed->Sensor(0).unit = k6120::UNIT_MM_S;
        failed->Header().status = 0x2000;
        EXPECT_EQ(Raised([&] { Save(4, *failed); }), std::make_pair(30, 437));
        EXPECT_FALSE(project.IsMeasured(4));
    }
}

// Two saves of one direction of a frequency-response project; python reads the record file.
TEST_F(ZdmProjectTest, FrequencyResponseSavesAverageTheReferenceAndPythonReadsTheFile)
{
    project.Create(Folder());
    k6120::MeasSettings settings = project.GetMeasDefinition().content.settings;
    settings.definition.block.fresp.range = 400.0f;
    settings.definition.block.fresp.lines = 800;
    project.SetMeasSettings(settings);
    const double step = project.GetMeasDefinition().content.settings.definition.GetAxisStep();
    ASSERT_EQ(step, 0.5);
    zdm::ZdmSettings at20 = project.GetSettings();
    at20.animationFrequency = 20.0;
    project.SetSettings(at20);

    auto first = Measured(1.0);
    auto second = Measured(3.0);
    const int n = first->ValueCount();
    ASSERT_GT(n, 41);

    EXPECT_EQ(Raised([&] { project.SaveRecord(5, *first, nullptr, {}); }), std::make_pair(28, 467));
    EXPECT_EQ(Raised([&] { Save(1, *first); }), std::make_pair(28, 471));
    EXPECT_FALSE(project.IsMeasured(5));

    Save(5, *first);
    const auto sizeAfterFirst = fs::file_size(DataFile());
    Save(5, *second);
    EXPECT_EQ(fs::file_size(DataFile()), sizeAfterFirst) << "rewritten in place";
    EXPECT_EQ(project.GetRecords().at(1).recordOffset, 0U);
    EXPECT_EQ(project.GetReference()->header.averages, 2);

    const std::vector<zdm::ShapeComponent> shape = project.ShapesOf(5);
    ASSERT_EQ(shape.size(), 1U);
    EXPECT_EQ(shape[0].frequency, 20.0);

    // 20.4 Hz truncates to the same line.
    zdm::ZdmSettings at204 = project.GetSettings();
    at204.animationFrequency = 20.4;
    project.SetSettings(at204);
    ASSERT_EQ(project.GetShapes().at(5).size(), 1U);
    EXPECT_EQ(project.ShapesOf(5)[0].frequency, 20.0);
    EXPECT_EQ(project.ShapesOf(5)[0].amplitude, shape[0].amplitude);
    ASSERT_EQ(project.ShapesOf(1).size(), 1U);
    EXPECT_EQ(project.ShapesOf(1)[0].phase, 0.0);

    // Read back into a fresh binder after reopening.
    zdm::ZdmProject reopened;
    reopened.Open(Folder());
    auto target = zdm::MakeBinder(reopened.GetMeasDefinition());
    reopened.ReadRecord(5, *target);
    for (int a = 0; a < 3; ++a) {
        EXPECT_TRUE(std::equal(target->Values(a), target->Values(a) + n, second->Values(a))) << a;
    }
    EXPECT_EQ(target->Header().reserved82, 5U);
    EXPECT_EQ(reopened.GetReference()->header.averages, 2);

    if (km7test::Python3().empty()) {
        GTEST_SKIP() << "python3 cannot be run";
    }
    {
        std::ofstream inputs(dir / "inputs.bin", std::ios::binary);
        for (const zdm::Binder* b : {first.get(), second.get()}) {
            inputs.write(reinterpret_cast<const char*>(b->InputSpectrum()), n * 8);
            inputs.write(reinterpret_cast<const char*>(b->Values(2)), n * 8);
        }
        inputs.write(reinterpret_cast<const char*>(second->Values(0)), n * 8);
        inputs.write(reinterpret_cast<const char*>(second->Values(1)), n * 8);
    }
    std::ofstream(dir / "check.py")
        << "import struct, sys\n"
           "import numpy as np\n"
           "b = open(sys.argv[1], 'rb').read()\n"
           "n = int(sys.argv[3]); amp = float(sys.argv[4]); ph = float(sys.argv[5])\n"
           "x = np.fromfile(sys.argv[2], dtype='<f8').reshape(6, n)\n"
           "in1, coh1, in2, coh2, re, im = x\n"
           "pos = 0; recs = []\n"
           "while pos < len(b):\n"
           "    h = b[pos:pos + 131]\n"
           "    assert len(h) == 131\n"
           "    lines, size = struct.unpack_from('<ii', h, 53)\n"
           "    direction, = struct.unpack_from('<I', h, 82)\n"
           "    averages, = struct.unpack_from('<i', h, 87)\n"
           "    pos += 131\n"
           "    if h[29] == 1:\n"
           "        pos += struct.unpack_from('<I', b, pos)[0]\n"
           "    for c in (30, 31):\n"
           "        if h[c] == 1:\n"
           "            assert struct.unpack_from('<I', b, pos)[0] == 54\n"
           "            pos += 54\n"
           "    assert size == lines * 3 * 8, (size, lines)\n"
           "    data = np.frombuffer(b, dtype='<f8', count=3 * lines, offset=pos).reshape(3, lines)\n"
           "    pos += size\n"
           "    recs.append((direction, averages, h[24], data))\n"
           "assert [r[0] for r in recs] == [1, 5], [r[0] for r in recs]\n"
           "d, avg, avgbyte, ref = recs[0]\n"
           "assert avg == 2 and avgbyte == 2, (avg, avgbyte)\n"
           "assert np.allclose(ref[0], np.sqrt((in1 ** 2 + in2 ** 2) / 2), rtol=1e-15, atol=0)\n"
           "assert np.allclose(ref[2], (coh1 + coh2) / 2, rtol=1e-15, atol=0)\n"
           "rec = recs[1][3]\n"
           "assert np.array_equal(rec[0], re) and np.array_equal(rec[1], im)\n"
           "line = int(20.0 / 0.5)\n"
           "assert line == 40\n"
           "z = complex(rec[0][line], rec[1][line]) * ref[0][line]\n"
           "assert abs(abs(z) - amp) <= 1e-12 * amp, (abs(z), amp)\n"
           "assert abs(np.angle(z) - ph) <= 1e-12, (np.angle(z), ph)\n"
           "print('ok')\n";
    char amplitude[64];
    char phase[64];
    std::snprintf(amplitude, sizeof(amplitude), "%.17g", shape[0].amplitude);
    std::snprintf(phase, sizeof(phase), "%.17g", shape[0].phase);
    EXPECT_EQ(RunPython(dir / "check.py",
                        {DataFile().string(), (dir / "inputs.bin").string(), std::to_string(n), amplitude, phase}),
              "ok\n");
}

TEST(ZdmShapeLineTest, TheAnimationFrequencyIsTruncatedToALine)
{
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    struct Case {
        double frequency;
        double step;
        std::uint32_t line;
    };
    const Case cases[] = {
        {50.0, 1.25, 40}, {51.0, 1.25, 40}, {0.0, 1.25, 0}, {-0.5, 1.0, 0}, {-1.0, 1.0, none},
        {std::nan(""), 1.0, none}, {50.0, 0.0, none}, {4294967295.0, 1.0, 4294967295u}, {4294967296.0, 1.0, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zdm::ShapeLine(c.frequency, c.step), c.line) << c.frequency << " / " << c.step;
    }
}

TEST_F(ZdmProjectTest, AReferenceWithAllAveragesBitsSetIsNoLongerUpdated)
{
    project.Create(Folder());
    auto first = Measured(1.0);
    Save(5, *first);
    const std::vector<double> referenceBefore = project.GetReference()->arrays[0];

    // Mark the stored reference's averages as all ones and reload.
    {
        std::fstream file(DataFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(87);
        const std::uint32_t all = 0xFFFFFFFFu;
        file.write(reinterpret_cast<const char*>(&all), 4);
    }
    project.LoadRecords();
    auto second = Measured(4.0);
    Save(6, *second);
    EXPECT_EQ(project.GetReference()->arrays[0], referenceBefore);
    EXPECT_EQ(project.ShapesOf(1).size(), 1U) << "its shape is still computed";
}

// A record file cut inside its last record (power loss while appending) opens with the records
// before it; the next save cuts the torn tail off and appends in its place.
TEST_F(ZdmProjectTest, AFileCutInsideItsLastRecordOpensWithTheEarlierRecords)
{
    struct Case {
        const char* name;
        bool fresp;
        int cutFromEnd;  // bytes taken from the end of the file
        bool zeroed = false;  // the last record's bytes from the cut on are zeros, the size kept
    };
    // Record of an APS project: 131 header, definition block, one 54-byte sensor, 16 data bytes.
    const Case cases[] = {
        {"inside the data", false, 3},  {"before the data", false, 16},  {"inside the sensor", false, 16 + 20},
        {"inside the definition", false, 16 + 54 + 10}, {"inside the header", false, -100},
        {"frequency response data", true, 1000},
        {"zeros from its header on", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.Delete();
        CreateProject(c.fresp ? k6120::DATA_TYPE_FRESP : k6120::DATA_TYPE_APS);
        auto a = Measured(1.0);
        auto b = Measured(2.0);
        auto last = Measured(3.0);
        Save(11, *a);
        Save(12, *b);
        const auto whole = fs::file_size(DataFile());
        Save(13, *last);
        const auto full = fs::file_size(DataFile());
        const auto recordSize = full - whole;
        const auto cut = c.cutFromEnd > 0 ? full - static_cast<std::uintmax_t>(c.cutFromEnd)
                                          : whole + static_cast<std::uintmax_t>(-c.cutFromEnd);
        ASSERT_LT(whole, full);
        ASSERT_LT(cut, full) << whole << " " << full;
        fs::resize_file(DataFile(), cut);
        if (c.zeroed) {
            fs::resize_file(DataFile(), full);
        }

        zdm::ZdmProject reopened;
        reopened.Open(Folder());
        // A frequency-response project also holds its reference (direction 1).
        std::set<std::uint32_t> expected = {11, 12};
        if (c.fresp) {
            expected.insert(1);
        }
        EXPECT_EQ(reopened.MeasuredDirections(), expected);
        EXPECT_EQ(reopened.GetTornTailOffset(), static_cast<std::int64_t>(whole));
        auto target = zdm::MakeBinder(reopened.GetMeasDefinition());
        reopened.ReadRecord(12, *target);
        EXPECT_EQ(target->Values(0)[0], b->Values(0)[0]);

        // Saving a recorded direction in place keeps the torn tail; a new one replaces it.
        reopened.SaveRecord(12, *b, b->InputSpectrum(), {});
        EXPECT_EQ(fs::file_size(DataFile()), c.zeroed ? full : cut);
        reopened.SaveRecord(14, *last, last->InputSpectrum(), {});
        EXPECT_EQ(fs::file_size(DataFile()), whole + recordSize);

        zdm::ZdmProject again;
        again.Open(Folder());
        expected.insert(14);
        EXPECT_EQ(again.MeasuredDirections(), expected);
        EXPECT_EQ(again.GetTornTailOffset(), -1);
    }
}

TEST_F(ZdmProjectTest, ACutReferenceIsWrittenAgainAtTheStart)
{
    project.Create(Folder());
    auto a = Measured(1.0);
    Save(5, *a);
    fs::resize_file(DataFile(), 200);
    zdm::ZdmProject reopened;
    reopened.Open(Folder());
    EXPECT_TRUE(reopened.MeasuredDirections().empty());
    EXPECT_EQ(reopened.GetReference()->header.averages, 0);
    reopened.SaveRecord(5, *a, a->InputSpectrum(), {});
    EXPECT_EQ(reopened.GetRecords().at(1).recordOffset, 0U);
    zdm::ZdmProject again;
    again.Open(Folder());
    EXPECT_EQ(again.MeasuredDirections(), (std::set<std::uint32_t>{1, 5}));
    EXPECT_EQ(again.GetReference()->header.averages, 1);
}

// Damage inside a record that is followed by others is not a cut tail: it is reported.
// Zeros behind the last record (space given to the file before a record reached it) hold no
// record, however long; a byte that is not zero behind them, even beyond the first 64 KiB, is
// damage and reported.
TEST_F(ZdmProjectTest, ATailOfZerosOfAnyLengthIsLeftOutAndAnythingElseBehindItReported)
{
    struct Case {
        const char* name;
        std::size_t zeros;
        bool markAtEnd;  // the tail's last byte is not zero
    };
    const Case cases[] = {
        {"shorter than a header", 20, false},
        {"one window", 4000, false},
        {"beyond one window", 70000, false},
        {"beyond one window, marked", 70000, true},
        {"marked within one window", 4000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.Delete();
        CreateProject(k6120::DATA_TYPE_APS);
        auto a = Measured(1.0);
        Save(11, *a);
        const auto whole = fs::file_size(DataFile());
        {
            std::vector<char> tail(c.zeros, '\0');
            if (c.markAtEnd) {
                tail.back() = 1;
            }
            std::ofstream file(DataFile(), std::ios::binary | std::ios::app);
            file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        }
        zdm::ZdmProject reopened;
        if (c.markAtEnd) {
            EXPECT_NE(Raised([&] { reopened.Open(Folder()); }).first, -1);
            continue;
        }
        reopened.Open(Folder());
        EXPECT_EQ(reopened.MeasuredDirections(), (std::set<std::uint32_t>{11}));
        EXPECT_EQ(reopened.GetTornTailOffset(), static_cast<std::int64_t>(whole));
    }
}

TEST_F(ZdmProjectTest, DamageBeforeTheEndOfTheFileIsReported)
{
    CreateProject(k6120::DATA_TYPE_APS);
    auto a = Measured(1.0);
    Save(11, *a);
    Save(12, *a);
    {
        std::fstream file(DataFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(57);
        const std::int32_t huge = 0x40000000;
        file.write(reinterpret_cast<const char*>(&huge), 4);
    }
    zdm::ZdmProject reopened;
    EXPECT_EQ(Raised([&] { reopened.Open(Folder()); }), std::make_pair(27, 1089));
}

TEST_F(ZdmProjectTest, DeleteRemovesTheFolderAndToleratesItsAbsence)
{
    project.Create(Folder());
    project.Delete();
    EXPECT_FALSE(fs::exists(dir / "project"));
    EXPECT_EQ(Raised([&] { project.Delete(); }), std::make_pair(-1, -1));
}

// The windows the graph's signals were made with stay with the project: in memory and in
// "script"; a second one only for a frequency response.
TEST_F(ZdmProjectTest, SignalCharacteristicsReplaceTheWindowsAndAreWrittenToTheScript)
{
    CreateProject(k6120::DATA_TYPE_FRESP);
    ASSERT_FALSE(project.IsModified());
    const k6120::WindowParam unchanged = *project.GetMeasDefinition().content.settings.definition.GetWindowConst();
    project.SetSignalCharacteristics(&unchanged, nullptr);
    EXPECT_FALSE(project.IsModified()) << "an equal window changes nothing";

    k6120::WindowParam first = unchanged;
    first.SetType(unchanged.GetType() + 1);
    k6120::WindowParam second = unchanged;
    second.SetType(unchanged.GetType() + 2);
    project.SetSignalCharacteristics(&first, &second);
    EXPECT_TRUE(project.IsModified());
    zdm::ZdmProject reopened;
    reopened.Open(Folder());
    const k6120::DataCellTypeParam& stored = reopened.GetMeasDefinition().content.settings.definition;
    EXPECT_TRUE(*stored.GetWindowConst() == first);
    EXPECT_TRUE(*stored.GetWindow2Const() == second);

    CreateProject(k6120::DATA_TYPE_APS);
    EXPECT_EQ(Raised([&] { project.SetSignalCharacteristics(nullptr, &second); }), std::make_pair(28, 360));
}

}  // namespace

