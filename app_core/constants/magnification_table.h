#pragma once

#include <array>
#include <string_view>

namespace mix {

// One step of the waveform's vertical scale: the slider's caption (dB, no
// unit) and the 14-bit peak that fills half of the waveform box.
struct Magnification {
  std::string_view label;
  int scaleValue;
};

inline constexpr int magnificationRowCount = 21;

// Each row is 3 dB more magnified than the one before. The values are the
// device's own figures, not recomputed: row 0 is 16383, the largest 14-bit
// peak, rather than 16384.
extern const std::array<Magnification, magnificationRowCount> magnificationTable;

// A setting from the device may lie outside the table; it reads as the
// nearest end row.
const Magnification& magnificationRow(int index);

}  // namespace mix
