#pragma once

#include <QString>
#include <optional>

#include "app_core/providers/compare/compare_service.h"
#include "app_core/views/app/compare_menu.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

namespace mix {

class DeviceInitializationService;
class SetupCommands;
class SetupService;

// What the A/B and revert items and the view's Ctrl+B do: ask through the
// setup commands' dialogs, then hand the work to the compare service. A
// failure is shown in a message box, as the setup items show theirs.
class CompareCommands {
public:
  // `setups` gives the dialogs and the folder they open in; it outlives this.
  CompareCommands(CompareService& compare, SetupService& setupService, DeviceInitializationService& initialization,
                  SetupCommands& setups);

  CompareMenu::State menuState() const;
  void choose(CompareMenu::Item item);

  // Asks for a preset or a setup file to compare the live mix with.
  void compareWith();
  void toggle();
  void keep(CompareSide side);
  void revert();

  // The text of the choice that asks for a file instead of a preset.
  static QString fileChoice() { return QStringLiteral("A setup file…"); }

private:
  void showError(const QString& title, const Error& error);
  bool linkedOrSay(const QString& title, const QString& what);

  CompareService& compare_;
  SetupService& setupService_;
  SetupCommands& setups_;
  bool linked_ = false;
  CompareService::State state_;
  Subscription initialized_, state_sub_;
  Lifetime lifetime_;
};

}  // namespace mix
