#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace mix {

using Bytes = std::vector<std::uint8_t>;

// A value of the standard message codec: what crosses a message channel.
// Each side owns its copy; nothing is shared across a channel.
class Value {
public:
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value>;
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, List, Map>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : v_(v) {}
  Value(int v) : v_(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(Bytes v) : v_(std::move(v)) {}
  Value(List v) : v_(std::move(v)) {}
  Value(Map v) : v_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isInt() const { return std::holds_alternative<std::int64_t>(v_); }
  bool isDouble() const { return std::holds_alternative<double>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isBytes() const { return std::holds_alternative<Bytes>(v_); }
  bool isList() const { return std::holds_alternative<List>(v_); }
  bool isMap() const { return std::holds_alternative<Map>(v_); }

  // Typed access; each asserts the kind (check with isX first).
  bool asBool() const { return std::get<bool>(v_); }
  std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
  double asDouble() const { return std::get<double>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  const Bytes& asBytes() const { return std::get<Bytes>(v_); }
  const List& asList() const { return std::get<List>(v_); }
  const Map& asMap() const { return std::get<Map>(v_); }

  // The entry under `key` of a map, or nullptr (also when this is no map).
  const Value* find(const std::string& key) const {
    if (!isMap()) return nullptr;
    const auto& m = asMap();
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
  }

  const Storage& storage() const { return v_; }
  bool operator==(const Value&) const = default;

private:
  Storage v_;
};

}  // namespace mix
