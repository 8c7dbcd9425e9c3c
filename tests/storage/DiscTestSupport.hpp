#pragma once

#include "platform/WideText.hpp"
#include "storage/InstrumentDisc.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

// A disc world under a temporary folder: a work root with its data folder and fallback disc
// folder, fixture volume tables (label links, mount table, sysfs), scripted answers to the disc
// questions and a fake runner that records the programs the disc code would start.
namespace disctest {

namespace fs = std::filesystem;

inline std::string Narrow(const std::wstring& text) { return platform::WideToUtf8(text); }
inline std::wstring Wide(const fs::path& path) { return km7test::WidePath(path); }

inline void WriteFile(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Volume {
    std::string label;       // link name as udev writes it
    std::string device;      // e.g. "sdb1"
    std::string mountPoint;  // empty: not mounted
    bool removable = true;
};

class DiscWorld {
public:
    DiscWorld()
    {
        fs::create_directories(Data());
        fs::create_directories(Base());
        fs::create_directories(m_tmp / "bylabel");
        fs::create_directories(m_tmp / "sys");
        WriteFile(m_tmp / "mounts", "proc /proc proc rw 0 0\n");
        Register();
    }

    fs::path Root() const { return m_tmp.Path(); }
    fs::path WorkRoot() const { return m_tmp / "work"; }
    fs::path Data() const { return WorkRoot() / "data"; }
    fs::path Fallback() const { return WorkRoot() / "KM9_DISC"; }
    fs::path Base() const { return m_tmp / "base"; }

    // Adds a labelled volume; a mounted one gets its mount point as a folder of the fixture.
    fs::path AddVolume(const Volume& v)
    {
        fs::create_symlink("../dev/" + v.device, m_tmp / "bylabel" / v.label);
        fs::path point;
        if (!v.mountPoint.empty()) {
            point = m_tmp / "media" / v.mountPoint;
            fs::create_directories(point);
            std::ofstream(m_tmp / "mounts", std::ios::app)
                << (m_tmp / "dev" / v.device).string() << ' ' << point.string() << " vfat rw 0 0\n";
        }
        std::string disk = v.device;
        while (!disk.empty() && std::isdigit(static_cast<unsigned char>(disk.back()))) {
            disk.pop_back();
        }
        fs::create_directories(m_tmp / "sys" / disk / v.device);
        WriteFile(m_tmp / "sys" / disk / "removable", v.removable ? "1\n" : "0\n");
        fs::create_symlink(disk + "/" + v.device, m_tmp / "sys" / v.device);
        return point;
    }

    // Answers to the questions, in order; when they run out, 0 (no answer).
    void Answer(std::initializer_list<unsigned> answers)
    {
        std::lock_guard lock(m_lock);
        m_answers.insert(m_answers.end(), answers);
    }
    std::vector<k6120::DiscQuestion> Questions() const
    {
        std::lock_guard lock(m_lock);
        return m_questions;
    }
    std::vector<std::vector<std::wstring>> Commands() const
    {
        std::lock_guard lock(m_lock);
        return m_commands;
    }
    // Exit codes the fake runner answers, in order (0 when they run out).
    void ExitCodes(std::initializer_list<int> codes)
    {
        std::lock_guard lock(m_lock);
        m_exitCodes.insert(m_exitCodes.end(), codes);
    }

    k6120::DiscSettings settings;
    // The wait window's behaviour: called with the window; answers MSG_OK or MSG_CANCEL.
    std::function<unsigned(const k6120::DiscQuestion&)> waitWindow;
    std::function<void()> onPause;
    std::vector<k6120::DiscQuestion> waitWindows;

private:
    void Register()
    {
        k6120::DiscEnvironment env;
        env.volumes = platform::VolumeSources{m_tmp / "mounts", m_tmp / "bylabel", m_tmp / "sys"};
        env.fallbackFolder = Wide(Fallback());
        env.dataFolder = Wide(Data());
        env.baseFolder = Wide(Base());
        env.programFolder = Wide(Base() / "bin");
        env.settings = [this] { return settings; };
        env.dialogs.Ask = [this](const k6120::DiscQuestion& q) {
            std::lock_guard lock(m_lock);
            m_questions.push_back(q);
            if (m_answers.empty()) {
                return 0u;
            }
            const unsigned a = m_answers.front();
            m_answers.pop_front();
            return a;
        };
        env.dialogs.ShowWaitWindow = [this](const k6120::DiscQuestion& q, const std::function<bool()>&) {
            waitWindows.push_back(q);
            return waitWindow ? waitWindow(q) : k6120::MSG_CANCEL;
        };
        env.dialogs.Pause = [this](std::uint32_t) {
            if (onPause) {
                onPause();
            }
        };
        env.runCommand = [this](const k6120::DiscCommand& c) {
            std::lock_guard lock(m_lock);
            m_commands.push_back(c.argv);
            k6120::DiscCommandResult r;
            r.started = true;
            r.exitCode = 0;
            if (!m_exitCodes.empty()) {
                r.exitCode = m_exitCodes.front();
                m_exitCodes.pop_front();
            }
            return r;
        };
        m_registration = std::make_unique<k6120::DiscEnvironmentRegistration>(std::move(env));
    }

    km7test::TempDir m_tmp;
    mutable std::mutex m_lock;
    std::deque<unsigned> m_answers;
    std::vector<k6120::DiscQuestion> m_questions;
    std::vector<std::vector<std::wstring>> m_commands;
    std::deque<int> m_exitCodes;
    std::unique_ptr<k6120::DiscEnvironmentRegistration> m_registration;
};

}  // namespace disctest
