/*
 * Creates the QApplication on the first call; later calls find it and return.
 */
#include "bench/bench_application.h"

#include <QApplication>

namespace mix::bench {

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps referring to argc and argv, so these must outlive the call.
  static int argc = 1;
  static char name[] = "mixcontrol-bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace mix::bench
