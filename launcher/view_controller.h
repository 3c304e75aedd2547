#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app_core/providers/app_target.h"
#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/plugin_registrar.h"

class QMainWindow;

namespace mix {

class Container;
class Scheduler;

// What a plug-in of the launcher gets: the plug-ins' end of the channels
// and the window that hosts the view.
class ViewRegistrar : public PluginRegistrar {
public:
  ViewRegistrar(BinaryMessenger& messenger, QWidget* window) : messenger_(messenger), window_(window) {}
  BinaryMessenger& messenger() override { return messenger_; }
  QWidget* window() const { return window_; }

private:
  BinaryMessenger& messenger_;
  QPointer<QWidget> window_;
};

// Hosts the app library in the main window: owns the message channels
// between the app and the plug-ins, starts the app when created, and hands
// each plug-in its registrar. The app's first channel message is handled
// on the event loop, so plug-ins registered right after creation are in
// place for it.
class ViewController : public PluginRegistry {
public:
  // `started` gets the app's container once the view has it; `hidden`
  // leaves the window unshown when the view is in it.
  ViewController(QMainWindow& window, Scheduler& scheduler, Target target = Target::p614,
                 std::function<void(Container&)> started = {}, bool hidden = false);
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  ViewRegistrar& registrarForPlugin(const std::string& key) override;

private:
  QMainWindow& window_;
  Messenger messenger_;
  std::map<std::string, std::unique_ptr<ViewRegistrar>> registrars_;
};

}  // namespace mix
