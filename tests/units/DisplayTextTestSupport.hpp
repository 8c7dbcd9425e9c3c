#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Replaces text section members for one test (a small stand-in translation) and puts the
// previous texts back afterwards.
class TextOverride {
public:
    TextOverride() = default;
    TextOverride(const TextOverride&) = delete;
    TextOverride& operator=(const TextOverride&) = delete;
    ~TextOverride()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            *it->first = it->second;
        }
    }

    void Set(std::wstring& member, std::wstring text)
    {
        m_saved.emplace_back(&member, member);
        member = std::move(text);
    }

private:
    std::vector<std::pair<std::wstring*, std::wstring>> m_saved;
};

// One row of a display-text table: the text in English and with the test translation; a null
// expectation skips that language.
struct DisplayTextCase {
    const char* name;
    std::function<std::wstring()> call;
    const wchar_t* english;
    const wchar_t* translated;
};

inline void CheckDisplayTexts(const std::vector<DisplayTextCase>& cases, bool translated)
{
    for (const DisplayTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const wchar_t* expected = translated ? c.translated : c.english;
        if (expected != nullptr) {
            EXPECT_EQ(c.call(), expected);
        }
    }
}
