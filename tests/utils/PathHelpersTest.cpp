/*
 * Checks path functions that work on the text alone, so the paths need not exist. Both kinds of
 * separator count, and the last one divides folder from name. The tables hold the answers of
 * related functions for the same input side by side, which shows where they differ: at roots, at
 * leading dots and at dots in folder names.
 */
#include "utils/PathHelpers.hpp"

#include <gtest/gtest.h>

namespace {

using utils::ChangeExtension;
using utils::CutExtension;
using utils::GetExtension;
using utils::GetFileBaseName;
using utils::GetFileName;
using utils::GetFolder;
using utils::JoinPath;
using utils::ReplaceExtension;
using utils::SplitExtension;
using utils::SplitPath;

TEST(PathHelpersTest, FileNameAndFolder)
{
    // A trailing separator leaves an empty name. The folder loses its last separator except when
    // it is the root "/"; a drive root does lose it and becomes "C:".
    const struct {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* folder;
    } cases[] = {
        {L"name", L"name", L""},
        {L"/data/x.txt", L"x.txt", L"/data"},
        {L"/data/", L"", L"/data"},
        {L"/x.txt", L"x.txt", L"/"},  // the root stays a root
        {L"C:\\a\\b.txt", L"b.txt", L"C:\\a"},
        {L"C:\\", L"", L"C:"},
        {L"D:/km7\\Data/rec.wav", L"rec.wav", L"D:/km7\\Data"},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(GetFileName(c.path), c.name);
        EXPECT_EQ(GetFolder(c.path), c.folder);
        const auto [folder, rest] = SplitPath(c.path);
        EXPECT_EQ(folder, c.folder);
        // The split must lose nothing: the separator goes to the second part, as in "/data" and
        // "/x.txt", except that the root "/" keeps it in the first.
        EXPECT_EQ(folder + rest, c.path);
    }
    EXPECT_EQ(SplitPath(L"C:\\a\\b.txt").second, L"\\b.txt");
    EXPECT_EQ(SplitPath(L"name").second, L"name");
}

TEST(PathHelpersTest, JoinPath)
{
    // A "/" is added only when the left part is neither empty nor already ends in a separator of
    // either kind.
    EXPECT_EQ(JoinPath(L"/data", L"x.txt"), L"/data/x.txt");
    EXPECT_EQ(JoinPath(L"/data/", L"x.txt"), L"/data/x.txt");
    EXPECT_EQ(JoinPath(L"C:\\data\\", L"x.txt"), L"C:\\data\\x.txt");
    EXPECT_EQ(JoinPath(L"", L"x.txt"), L"x.txt");
    EXPECT_EQ(JoinPath(L"/data", L"/x.txt"), L"/data//x.txt");  // a leading separator of the name is kept
    EXPECT_EQ(JoinPath(L"/", L"x"), L"/x");
    EXPECT_EQ(JoinPath(L"a", L"b", L"c.txt"), L"a/b/c.txt");
    EXPECT_EQ(JoinPath(GetFolder(L"/x.txt"), GetFileName(L"/x.txt")), L"/x.txt");
    EXPECT_EQ(utils::ToSlashSeparators(L"C:\\a\\b"), L"C:/a/b");
}

TEST(PathHelpersTest, Extensions)
{
    // SplitExtension ignores dots that begin the name, so ".ini" has no extension. GetExtension
    // and CutExtension go by the last dot of the name instead, and give ".ini" and an empty rest
    // for the same input.
    const struct {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* ext;  // of SplitExtension
        const wchar_t* getExtension;
        const wchar_t* cut;
    } cases[] = {
        {L"a.b.c", L"a.b", L".c", L".c", L"a.b"},
        {L".ini", L".ini", L"", L".ini", L""},
        {L"..x", L"..x", L"", L".x", L"."},
        {L"file", L"file", L"", L"", L"file"},
        {L"/x/file.txt", L"/x/file", L".txt", L".txt", L"/x/file"},
        // A "." in a folder name never counts: the work root may lie under ~/.local.
        {L"C:\\a.b\\c", L"C:\\a.b\\c", L"", L"", L"C:\\a.b\\c"},
        {L"/home/u/.local/share/km7/file", L"/home/u/.local/share/km7/file", L"", L"",
         L"/home/u/.local/share/km7/file"},
        {L"/home/u/.cfg", L"/home/u/.cfg", L"", L".cfg", L"/home/u/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        const auto [base, ext] = SplitExtension(c.path);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(ext, c.ext);
        EXPECT_EQ(GetExtension(c.path), c.getExtension);
        EXPECT_EQ(CutExtension(c.path), c.cut);
    }
    EXPECT_EQ(GetFileBaseName(L"C:\\a.b\\c"), L"c");
    EXPECT_EQ(GetFileBaseName(L"/d/rec.2.wav"), L"rec.2");
    EXPECT_EQ(GetFileBaseName(L"/d/.ini"), L".ini");
    // ChangeExtension takes the new extension with its dot, while ReplaceExtension below takes it
    // without and adds the dot itself.
    EXPECT_EQ(ChangeExtension(L"/d/rec.wav", L".txt"), L"/d/rec.txt");
    EXPECT_EQ(ChangeExtension(L"/d.1/rec", L".txt"), L"/d.1/rec.txt");
    EXPECT_EQ(ReplaceExtension(L"file", L"bak"), L"file.bak");
    EXPECT_EQ(ReplaceExtension(L"file.txt", L"bak"), L"file.bak");
    EXPECT_EQ(ReplaceExtension(L"/d.1/file", L"bak"), L"/d.1/file.bak");
    std::wstring path = L"x.cfg";
    utils::ReplaceExtensionInPlace(path, L"old");
    EXPECT_EQ(path, L"x.old");
    EXPECT_EQ(utils::WithBackupSuffix(L"/d/a.def"), L"/d/a.def.backup");
    EXPECT_EQ(utils::WithTmpSuffix(L"/d/a.def"), L"/d/a.def.tmp");
}

}  // namespace
