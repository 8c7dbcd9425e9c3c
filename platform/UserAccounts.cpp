/*
 * Answers questions about users and groups through the reentrant account look-ups. Those place
 * their strings in a buffer of the caller, and the passwd or group record merely points into it.
 * The buffer must therefore outlive each use of the record, and names are copied into a
 * std::string before returning.
 */
#include "platform/UserAccounts.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

// The buffer the reentrant look-ups fill: the system's hint, grown while it is too small.
std::vector<char> LookupBuffer(int hint)
{
    const long size = ::sysconf(hint);
    // sysconf gives -1 when the system sets no limit; 1024 bytes are then the start.
    return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 1024U);
}

// Fills `entry`, whose pointers lead into `buffer`: the caller must keep the buffer alive and
// unchanged while it reads the entry.
bool FindUser(unsigned uid, passwd& entry, std::vector<char>& buffer)
{
    buffer = LookupBuffer(_SC_GETPW_R_SIZE_MAX);
    for (;;) {
        passwd* found = nullptr;
        const int error = ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        // Doubles while the record does not fit, up to 1 MiB; beyond that ERANGE counts as a
        // failure, so the loop ends.
        if (error == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown user is no error to getpwuid_r: it returns 0 and leaves `found` null.
        return error == 0 && found != nullptr;
    }
}

}  // namespace

unsigned EffectiveUserId() { return static_cast<unsigned>(::geteuid()); }

unsigned EffectiveGroupId() { return static_cast<unsigned>(::getegid()); }

std::string UserName(unsigned uid)
{
    passwd entry{};
    std::vector<char> buffer;
    return FindUser(uid, entry, buffer) && entry.pw_name != nullptr ? std::string(entry.pw_name) : std::string();
}

std::string GroupName(unsigned gid)
{
    std::vector<char> buffer = LookupBuffer(_SC_GETGR_R_SIZE_MAX);
    for (;;) {
        group entry{};
        group* found = nullptr;
        const int error = ::getgrgid_r(static_cast<gid_t>(gid), &entry, buffer.data(), buffer.size(), &found);
        // Group records carry their member list, so a large group can outgrow the hinted size.
        if (error == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found != nullptr && entry.gr_name != nullptr ? std::string(entry.gr_name) : std::string();
    }
}

bool GroupIdOf(const std::string& name, unsigned& gid)
{
    if (name.empty()) {
        return false;
    }
    std::vector<char> buffer = LookupBuffer(_SC_GETGR_R_SIZE_MAX);
    for (;;) {
        group entry{};
        group* found = nullptr;
        const int error = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // `gid` is left untouched on failure.
        if (error != 0 || found == nullptr) {
            return false;
        }
        gid = static_cast<unsigned>(entry.gr_gid);
        return true;
    }
}

bool UserInGroup(unsigned uid, unsigned gid)
{
    passwd entry{};
    std::vector<char> buffer;
    if (!FindUser(uid, entry, buffer) || entry.pw_name == nullptr) {
        return false;
    }
    // The primary group is settled from the passwd record, without the costlier group listing.
    if (static_cast<unsigned>(entry.pw_gid) == gid) {
        return true;
    }
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        // On failure getgrouplist stores the needed number: with 40 groups, the first call has
        // room for 32 and sets count to 40, and the second succeeds. A count that did not grow
        // would repeat forever, hence the exit.
        if (count <= static_cast<int>(groups.size()) || count > 65536) {
            return false;
        }
        groups.resize(static_cast<std::size_t>(count));
    }
    // After success `count` is the number of groups filled in, often fewer than the vector holds.
    for (int i = 0; i < count; ++i) {
        if (static_cast<unsigned>(groups[static_cast<std::size_t>(i)]) == gid) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
