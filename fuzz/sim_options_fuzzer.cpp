// kr-sim's command line reader on any arguments (the input split at NUL
// bytes): it answers options, help or an error with a message, never fails
// otherwise.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/kr_sim/sim_options.h"

using namespace mix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next argument is
      // gathered.
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  // What follows the last NUL is an argument too, even when empty: the two bytes 'a', NUL give "a"
  // and "", while an empty input gives no arguments at all.
  if (size > 0) args.push_back(std::move(current));

  const SimOptionsResult result = parseSimOptions(args);
  // A result that is neither an error nor options skips both branches and meets only the repeat
  // check at the end.
  if (const auto* error = std::get_if<SimOptionsError>(&result)) {
    fuzz::check(!error->message.empty(), "a refused command line says why");
  } else if (const auto* options = std::get_if<SimOptions>(&result)) {
    fuzz::check(options->peakRate >= 0, "the peak rate is not negative");
    if (options->splitSize) fuzz::check(*options->splitSize > 0, "packets hold at least one byte");
    fuzz::check(options->deviceId >= 0 && options->deviceId <= 0x7F, "the device id is a data byte");
    fuzz::check(options->firmware.size() == 4, "the firmware version has four characters");
    // Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7E).
    for (char c : options->firmware) fuzz::check(c >= 0x20 && c <= 0x7E, "the firmware version is printable");
    if (options->portName) fuzz::check(!options->portName->empty(), "a port name is not empty");
  }
  fuzz::check(parseSimOptions(args) == result, "reading is pure");
  return 0;
}
