#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace mix {

// Lets callbacks that may outlive their object find out that it is gone.
// Wrap every such callback in `guard`: the test then cannot be forgotten,
// and a callback that touches the object cannot run after it.
class Lifetime {
public:
  std::weak_ptr<void> watch() const { return token_; }

  // `f`, but doing nothing once this lifetime has ended: a call then returns
  // a default value (an empty subscription, a false, nothing).
  template <class F>
  auto guard(F f) const {
    return [alive = watch(), f = std::move(f)](auto&&... args) {
      using R = decltype(f(std::forward<decltype(args)>(args)...));
      if (alive.expired()) {
        if constexpr (std::is_void_v<R>) return;
        else return R{};
      }
      return f(std::forward<decltype(args)>(args)...);
    };
  }

private:
  std::shared_ptr<void> token_ = std::make_shared<char>(0);
};

}  // namespace mix
