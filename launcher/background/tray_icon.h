#pragma once

#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include "app_core/providers/app_target.h"
#include "app_core/views/app/undo_commands.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

class QAction;

namespace mix {

class BackgroundMode;
class Container;
class SetupService;

// The program's icon in the desktop's tray while the background mode is on:
// Qt's, which speaks StatusNotifierItem over the session bus where a host
// watches for items (KDE, GNOME's extension, the Xfce panel) and embeds an
// XEmbed icon where an X11 tray has no such host. Its tooltip says how the
// link is ("KR-7: linked, firmware 1.00", "KR-7: not connected"); a click
// shows or hides the window; its menu shows or hides the mixer, applies a
// preset (those the settings match checked), undoes the newest change (named
// as the window's menu names it) and quits.
class TrayIcon : public QObject {
public:
  TrayIcon(Container& container, Target target, BackgroundMode& mode);
  ~TrayIcon() override;

  // The Show/Hide item follows the window.
  void windowShown(bool shown);

  QString toolTip() const { return icon_.toolTip(); }
  const QMenu& menu() const { return menu_; }

  // The tooltip for the link's state.
  static QString toolTipFor(Target target, bool linked, const std::string& firmware);

private:
  void fillPresets();

  SetupService& setups_;
  UndoCommands undo_;
  const Target target_;
  BackgroundMode& mode_;
  QSystemTrayIcon icon_;
  QMenu menu_;
  QAction* showHide_ = nullptr;
  QMenu* presets_ = nullptr;
  QAction* undoItem_ = nullptr;
  bool linked_ = false;
  Subscription initialized_;
  Lifetime lifetime_;
};

}  // namespace mix
