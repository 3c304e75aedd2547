#pragma once

namespace mix {

// The application's one reverse-DNS name: the desktop file and the icons are
// named after it, the desktop is told it, and what later names the program
// to the system (its metadata, its bus name) uses it too.
constexpr const char* appId = "org.mixcontrol.MixControl";

}  // namespace mix
