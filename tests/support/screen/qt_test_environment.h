#pragma once

#include <gtest/gtest.h>
#include <string>

class QApplication;

namespace mix::test {

// One QApplication for the whole test program, with the screen's fonts
// loaded, as the app has them. A test program registers one with
// ::testing::AddGlobalTestEnvironment, under its own name.
class QtTestEnvironment : public ::testing::Environment {
public:
  explicit QtTestEnvironment(std::string programName);

  void SetUp() override;
  void TearDown() override;

private:
  // QApplication keeps argc and argv for its whole life.
  std::string programName_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};

}  // namespace mix::test
