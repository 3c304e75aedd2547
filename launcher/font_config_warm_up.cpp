#include "launcher/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <exception>
#include <string>
#include <system_error>

#include "runtime/debug_log.h"

namespace mix {

// Its answer is not needed: whether it read the configuration or not,
// Qt's call decides the same way it always has.
void FontConfigWarmUp::readConfiguration() { (void)FcInit(); }

namespace {

void runQuietly(const FontConfigWarmUp::Work& work) {
  try {
    if (work) work();
  } catch (...) {
    // Nothing of it is needed.
  }
}

}  // namespace

FontConfigWarmUp::FontConfigWarmUp(Work work) {
  try {
    thread_ = std::thread([work] { runQuietly(work); });
  } catch (const std::system_error& e) {
    // The work is done here then, on the thread that would have waited.
    debugLog(std::string("No thread could start to read fontconfig's configuration (") + e.what() +
             "): it is read on the event loop instead.");
    runQuietly(work);
  }
}

FontConfigWarmUp::~FontConfigWarmUp() { join(); }

void FontConfigWarmUp::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace mix
