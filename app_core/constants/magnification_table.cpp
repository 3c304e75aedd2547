/*
 * Holds the fixed magnification rows and finds one by index.
 */
#include "app_core/constants/magnification_table.h"

#include <algorithm>

namespace mix {

const std::array<Magnification, magnificationRowCount> magnificationTable{{
    {"0", 16383}, {"3", 11585}, {"6", 8192}, {"9", 5792}, {"12", 4096}, {"15", 2896}, {"18", 2048},
    {"21", 1448}, {"24", 1024}, {"27", 724},  {"30", 512},  {"33", 362}, {"36", 256},  {"39", 181},
    {"42", 128},  {"45", 91},   {"48", 64},   {"51", 45},   {"54", 32},  {"57", 23},   {"60", 16},
}};

const Magnification& magnificationRow(int index) {
  // Clamped while still signed, since -1 cast first would become a huge index: -1 gives row 0, 25
  // gives row 20.
  return magnificationTable[static_cast<std::size_t>(std::clamp(index, 0, magnificationRowCount - 1))];
}

}  // namespace mix
