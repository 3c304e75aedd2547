#include "launcher/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <exception>

namespace mix {

// Its answer is not needed: whether it read the configuration or not,
// Qt's call decides the same way it always has.
void FontConfigWarmUp::readConfiguration() { (void)FcInit(); }

FontConfigWarmUp::FontConfigWarmUp(Work work)
    : thread_([work = std::move(work)] {
        try {
          if (work) work();
        } catch (...) {
          // Nothing of it is needed.
        }
      }) {}

FontConfigWarmUp::~FontConfigWarmUp() { join(); }

void FontConfigWarmUp::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace mix
