#pragma once

#include <cassert>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mix {

class Container;

// Says how the container makes one kind of instance. A provider is named by
// its address: define each as a static object and let every reader use it.
template <class T>
class Provider {
public:
  using Factory = std::function<std::unique_ptr<T>(Container&)>;
  explicit Provider(Factory factory) : factory_(std::move(factory)) {}
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  std::unique_ptr<T> create(Container& c) const { return factory_(c); }

private:
  Factory factory_;
};

// Replaces what one provider yields, for the container's whole life.
struct Override {
  const void* key;
  std::function<std::shared_ptr<void>(Container&)> make;
};

template <class T>
Override overrideWithValue(const Provider<T>& provider, T value) {
  return Override{&provider, [value](Container&) { return std::static_pointer_cast<void>(std::make_shared<T>(value)); }};
}

// One lazily created instance per provider, alive as long as the container.
// Instances are destroyed in the reverse order of their completion, so an
// instance goes before those it read while it was made.
class Container {
public:
  explicit Container(std::vector<Override> overrides = {}) {
    for (auto& o : overrides) overrides_.emplace(o.key, std::move(o.make));
  }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  ~Container() {
    while (!order_.empty()) {
      const void* key = order_.back();
      order_.pop_back();
      auto it = instances_.find(key);
      if (it == instances_.end()) continue;
      std::shared_ptr<void> instance = std::move(it->second);
      instances_.erase(it);
      instance.reset();
    }
  }

  template <class T>
  T& read(const Provider<T>& provider) {
    const void* key = &provider;
    if (auto it = instances_.find(key); it != instances_.end()) return *static_cast<T*>(it->second.get());
    assert(!creating_.count(key) && "a provider reads itself");
    creating_[key] = true;
    std::shared_ptr<void> made;
    if (auto o = overrides_.find(key); o != overrides_.end()) {
      made = o->second(*this);
    } else {
      made = std::shared_ptr<T>(provider.create(*this));
    }
    creating_.erase(key);
    T* raw = static_cast<T*>(made.get());
    instances_.emplace(key, std::move(made));
    order_.push_back(key);
    return *raw;
  }

  // Whether the provider's instance exists yet.
  template <class T>
  bool created(const Provider<T>& provider) const {
    return instances_.count(&provider) != 0;
  }

private:
  std::map<const void*, std::function<std::shared_ptr<void>(Container&)>> overrides_;
  std::map<const void*, std::shared_ptr<void>> instances_;
  std::map<const void*, bool> creating_;
  std::vector<const void*> order_;
};

}  // namespace mix
