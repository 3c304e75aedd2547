#pragma once

namespace mix::bench {

// Items, scenes and views want an application object: one for the whole
// benchmark program, on the offscreen platform unless QT_QPA_PLATFORM
// names another.
void ensureApplication();

}  // namespace mix::bench
