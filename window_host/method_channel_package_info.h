#pragma once

#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/method_channel.h"
#include "window_host/package_info_facility.h"

namespace mix {

// The package-information facility over the "package_info" method channel,
// served by the launcher: "getAll" answers {appName, version, buildNumber}.
// A reply without the two version texts fails like a failed request.
class MethodChannelPackageInfo : public PackageInfoFacility {
public:
  static constexpr const char* channelName = "package_info";

  explicit MethodChannelPackageInfo(BinaryMessenger& messenger);

  // The client over the app's bindings.
  static MethodChannelPackageInfo& instance();

  Future<PackageInfo> packageInfo() override;

private:
  MethodChannel channel_;
};

}  // namespace mix
