// One QApplication for the whole test program, with the screen's resources.
#include <QApplication>
#include <gtest/gtest.h>

#include "app_core/views/app_fonts.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "screen_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    mix::loadAppFonts();
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
