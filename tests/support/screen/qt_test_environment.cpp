/*
 * Creates the QApplication before the first test runs and deletes it after the last one, handing
 * it argc and argv storage that the environment owns.
 */
#include "support/screen/qt_test_environment.h"

#include <QApplication>

#include "app_core/views/app_fonts.h"

namespace mix::test {

QtTestEnvironment::QtTestEnvironment(std::string programName) : programName_(std::move(programName)) {}

void QtTestEnvironment::SetUp() {
  argc_ = 1;
  argv_[0] = programName_.data();
  app_ = new QApplication(argc_, argv_);
  loadAppFonts();
}

void QtTestEnvironment::TearDown() {
  delete app_;
  app_ = nullptr;
}

}  // namespace mix::test
