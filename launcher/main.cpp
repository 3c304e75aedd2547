// The program the user starts: one window with the mixer in it.
#include <QApplication>

#include "launcher/main_window.h"
#include "runtime/scheduling/qt_scheduler.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Ties the window to launcher/mixcontrol.desktop where the desktop asks.
  QGuiApplication::setDesktopFileName(QStringLiteral("mixcontrol"));
  // Closing the window ends the program.
  QApplication::setQuitOnLastWindowClosed(true);
  mix::QtScheduler scheduler;
  mix::Scheduler::setCurrent(&scheduler);
  int status = 0;
  {
    mix::MainWindow window(scheduler);
    status = QApplication::exec();
  }
  return status;
}
