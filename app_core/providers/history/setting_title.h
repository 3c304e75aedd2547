#pragma once

#include <string>

#include "app_core/providers/setup/setup.h"

namespace mix {

// A setting as the screen names it to assistive technologies ("Channel 1
// streaming level", "Loopback"): what the history's steps are called by,
// in the menu, on the bus and in the log.
std::string settingTitle(const SetupSlot& slot);

}  // namespace mix
