#pragma once

#include <memory>

namespace mix {

// Lets callbacks that may outlive their object find out that it is gone:
// capture `watch()` and test `expired()` before touching the object.
class Lifetime {
public:
  std::weak_ptr<void> watch() const { return token_; }

private:
  std::shared_ptr<void> token_ = std::make_shared<char>(0);
};

}  // namespace mix
