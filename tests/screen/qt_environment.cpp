// One QApplication for the whole test program, with the screen's resources.
#include "support/screen/qt_test_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new mix::test::QtTestEnvironment("screen_tests"));

}  // namespace
