#pragma once

#include <string>

// The users and groups of the system, as its account database (NSS) knows them.
namespace platform {

unsigned EffectiveUserId();
unsigned EffectiveGroupId();
// The user's login name; empty when the user is unknown.
std::string UserName(unsigned uid);
// The group's name; empty when the group is unknown.
std::string GroupName(unsigned gid);
// The id of the group named `name`; false when there is none.
bool GroupIdOf(const std::string& name, unsigned& gid);
// True when the user belongs to the group: as its primary group or as a further one.
bool UserInGroup(unsigned uid, unsigned gid);

}  // namespace platform
