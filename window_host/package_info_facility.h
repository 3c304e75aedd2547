#pragma once

#include <string>

#include "runtime/reactive/future.h"

namespace mix {

struct PackageInfo {
  std::string appName;
  std::string version;
  std::string buildNumber;
};

// The application's version and build number, as the build recorded them.
class PackageInfoFacility {
public:
  virtual ~PackageInfoFacility() = default;
  virtual Future<PackageInfo> packageInfo() = 0;
};

}  // namespace mix
