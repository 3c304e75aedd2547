/*
 * Sends a "getAll" request for each call and turns the reply map into a PackageInfo or a failed
 * future.
 */
#include "window_host/method_channel_package_info.h"

#include "runtime/channels/app_bindings.h"

namespace mix {

namespace {

// Null both for an absent key and for a value that is not a string.
const std::string* text(const Value& map, const char* key) {
  const Value* v = map.find(key);
  return v && v->isString() ? &v->asString() : nullptr;
}

}  // namespace

MethodChannelPackageInfo::MethodChannelPackageInfo(BinaryMessenger& messenger) : channel_(messenger, channelName) {}

MethodChannelPackageInfo& MethodChannelPackageInfo::instance() {
  static MethodChannelPackageInfo client(AppBindings::messenger());
  return client;
}

Future<PackageInfo> MethodChannelPackageInfo::packageInfo() {
  return channel_.invokeMethod("getAll").flatMap([](Value reply) {
    const std::string* version = reply.isMap() ? text(reply, "version") : nullptr;
    const std::string* build = reply.isMap() ? text(reply, "buildNumber") : nullptr;
    if (!version || !build) return Future<PackageInfo>::failed(Error("malformed", "no version in the package information"));
    // Reaching this line proves the reply is a map, as both pointers would be null otherwise. A
    // missing name becomes an empty string.
    const std::string* name = text(reply, "appName");
    return Future<PackageInfo>::value(PackageInfo{name ? *name : std::string(), *version, *build});
  });
}

}  // namespace mix
