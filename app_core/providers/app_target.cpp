/*
 * Facts about a model are looked up in modelDescriptions() with the enum value as the row number,
 * so the members of Target and the rows must stay in the same order. Names are copied into a fresh
 * string on each call. The target and keyword lists are built once, on first use, and then handed
 * out by reference.
 */
#include "app_core/providers/app_target.h"

#include <memory>

namespace mix {

namespace {

std::vector<std::string> texts(std::span<const std::string_view> views) { return {views.begin(), views.end()}; }

// The keywords as the callers hold them, one list a model.
std::vector<std::vector<std::string>> keywords(bool input) {
  std::vector<std::vector<std::string>> all;
  for (const ModelDescription& m : modelDescriptions())
    all.push_back(texts(input ? m.inputPortKeywords : m.outputPortKeywords));
  return all;
}

}  // namespace

const ModelDescription& description(Target t) { return modelDescriptions()[static_cast<std::size_t>(index(t))]; }

// Row i becomes the member of value i: two rows give p614 (0) and p615 (1).
const std::vector<Target>& allTargets() {
  static const std::vector<Target> all = [] {
    std::vector<Target> targets;
    for (std::size_t i = 0; i < modelDescriptions().size(); ++i) targets.push_back(static_cast<Target>(i));
    return targets;
  }();
  return all;
}

int index(Target t) { return static_cast<int>(t); }

std::string name(Target t) { return std::string(description(t).id); }

std::string toString(Target t) { return "Target." + name(t); }

int channelCount(Target t) { return description(t).channels; }

std::string displayName(Target t) { return std::string(description(t).displayName); }

std::string modelName(Target t) { return std::string(description(t).name); }

// The reference stays valid for the rest of the run because the list is static.
const std::vector<std::string>& inputPortKeywords(Target t) {
  static const auto all = keywords(true);
  return all[static_cast<std::size_t>(index(t))];
}

const std::vector<std::string>& outputPortKeywords(Target t) {
  static const auto all = keywords(false);
  return all[static_cast<std::size_t>(index(t))];
}

const Provider<Target> appTargetProvider{[](Container&) { return std::make_unique<Target>(Target::p614); }};

}  // namespace mix
