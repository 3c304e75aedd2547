#pragma once

#include <QIcon>

namespace mix {

// How the program names itself to the desktop: the desktop file it belongs
// to and the icon of its windows, both under the one id of launcher/app_id.h.
class AppIdentity {
public:
  AppIdentity() = delete;
  // Every size drawn for the icon, from the built-in resources; X11 gets
  // them all in _NET_WM_ICON and picks per place.
  static QIcon icon();
  // Begins decoding the icon's pictures on the thread pool, for icon() to
  // take them when the window asks. Only once the application object
  // exists: Qt's image reader used before it was seen to crash now and
  // then.
  static void readAhead();
  // Tells the application both; called once, before the first window.
  static void apply();
  // Only the desktop file name, before the first window. The program's
  // window carries the icon itself and hands it to the application once it
  // is shown (MainWindow::showEvent): Qt gives a new window's platform
  // window the application's icon as it makes it, and then the widget's
  // own, so an application icon set before the window sends the pictures
  // (1.4 MB) to the window system twice.
  static void applyName();
  // Lets go of the icon's pictures once the window system holds them (the
  // window is shown); a later request reads them again.
  static void releasePictures();
};

}  // namespace mix
