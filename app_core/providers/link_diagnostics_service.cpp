#include "app_core/providers/link_diagnostics_service.h"

#include <memory>

namespace mix {

const Provider<LinkDiagnosticsService> LinkDiagnosticsService::provider{
    [](Container& c) { return std::make_unique<LinkDiagnosticsService>(c.read(MidiDeviceService::provider)); }};

LinkDiagnosticsService::LinkDiagnosticsService(MidiDeviceService& device) { follow(Source::search, device.diagnosis()); }

void LinkDiagnosticsService::follow(Source source, const Stream<std::string>& texts) {
  auto alive = lifetime_.watch();
  sources_.push_back(texts.listen([this, alive, source](const std::string& text) {
    if (!alive.expired()) show(source, text);
  }));
}

void LinkDiagnosticsService::show(Source source, std::string text) {
  texts_[source] = std::move(text);
  std::string first;
  for (const auto& [_, t] : texts_) {
    if (!t.empty()) {
      first = t;
      break;
    }
  }
  if (line_.value() != first) line_.add(std::move(first));
}

}  // namespace mix
