#pragma once

#include "utils/Hook.hpp"

// The hook setters of the log and the error objects return the same registration as every hook.
using HookRegistration = utils::HookRegistration;
