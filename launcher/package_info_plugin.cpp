/*
 * Answers "getAll" on the "package_info" channel with four entries: the application name is looked
 * up at each call, the other three are fixed when the program is built.
 */
#include "launcher/package_info_plugin.h"

#include <QCoreApplication>

#include "runtime/channels/method_channel.h"

namespace mix {

void PackageInfoPlugin::registerWith(PluginRegistrar& registrar) {
  MethodChannel(registrar.messenger(), "package_info").setMethodCallHandler([](const MethodCall& call, MethodResult& result) {
    if (call.method != "getAll") return result.notImplemented();
    result.success(Value::Map{
        {"appName", QCoreApplication::applicationName().toStdString()},
        {"packageName", "mixcontrol"},
        {"version", MIXCONTROL_VERSION},
        {"buildNumber", MIXCONTROL_BUILD_NUMBER},
    });
  });
}

}  // namespace mix
