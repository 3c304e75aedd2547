// The program the user starts: one window with the mixer in it.
#include <QApplication>

#include "launcher/app_identity.h"
#include "launcher/main_window.h"
#include "runtime/scheduling/qt_scheduler.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Ties the window to launcher/<id>.desktop where the desktop asks, and
  // gives it the icon drawn for it.
  mix::AppIdentity::apply();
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
