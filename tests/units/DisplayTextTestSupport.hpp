#pragma once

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
