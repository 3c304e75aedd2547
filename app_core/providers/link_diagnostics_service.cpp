/*
 * Merges the diagnosis texts of the port search and the handshake into one line: each subscription
 * stores its source's latest text, then the line is picked anew from the stored texts.
 */
#include "app_core/providers/link_diagnostics_service.h"

#include <memory>

namespace mix {

const Provider<LinkDiagnosticsService> LinkDiagnosticsService::provider{[](Container& c) {
  return std::make_unique<LinkDiagnosticsService>(c.read(MidiDeviceService::provider),
                                                  c.read(DeviceInitializationService::provider));
}};

LinkDiagnosticsService::LinkDiagnosticsService(MidiDeviceService& device, DeviceInitializationService& initialization) {
  follow(Source::search, device.diagnosis());
  follow(Source::handshake, initialization.diagnosis());
}

void LinkDiagnosticsService::follow(Source source, const Stream<std::string>& texts) {
  sources_.push_back(texts.listen(lifetime_.guard([this, source](const std::string& text) { show(source, text); })));
}

void LinkDiagnosticsService::show(Source source, std::string text) {
  texts_[source] = std::move(text);
  std::string first;
  // The map iterates in enum order, so a handshake text shows only while the search text is empty
  // or absent; with both empty, `first` stays empty and clears the line.
  for (const auto& [_, t] : texts_) {
    if (!t.empty()) {
      first = t;
      break;
    }
  }
  if (line_.value() != first) line_.add(std::move(first));
}

}  // namespace mix
