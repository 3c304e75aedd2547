#include "tools/kr_sim/sim_options.h"

#include <charconv>
#include <functional>
#include <map>

namespace mix {

namespace {

std::optional<int> parseInt(const std::string& text, int min, int max) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || value < min || value > max) return std::nullopt;
  return value;
}

bool printableAscii(const std::string& text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

std::string modelName(SimModel model) { return model == SimModel::kr7 ? "KR-7" : "KR-9"; }

SimOptionsResult parseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  using Setter = std::function<std::optional<std::string>(const std::string&)>;
  auto intOption = [](auto& field, int min, int max) -> Setter {
    return [&field, min, max](const std::string& v) -> std::optional<std::string> {
      auto n = parseInt(v, min, max);
      if (!n) return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
      field = *n;
      return std::nullopt;
    };
  };
  const std::map<std::string, Setter> withValue{
      {"--backend",
       [&](const std::string& v) -> std::optional<std::string> {
         if (v == "jack") options.backend = SimBackend::jack;
         else if (v == "alsa") options.backend = SimBackend::alsa;
         else return "jack or alsa";
         return std::nullopt;
       }},
      {"--model",
       [&](const std::string& v) -> std::optional<std::string> {
         if (v == "kr7") options.model = SimModel::kr7;
         else if (v == "kr9") options.model = SimModel::kr9;
         else return "kr7 or kr9";
         return std::nullopt;
       }},
      {"--port-name",
       [&](const std::string& v) -> std::optional<std::string> {
         if (v.empty()) return "a name";
         options.portName = v;
         return std::nullopt;
       }},
      {"--dest-port-name",
       [&](const std::string& v) -> std::optional<std::string> {
         if (v.empty()) return "a name";
         options.destPortName = v;
         return std::nullopt;
       }},
      {"--firmware",
       [&](const std::string& v) -> std::optional<std::string> {
         // The identity reply carries exactly four ASCII characters.
         if (v.size() != 4 || !printableAscii(v)) return "four printable ASCII characters";
         options.firmware = v;
         return std::nullopt;
       }},
      {"--peak-rate", intOption(options.peakRate, 0, 1000)},
      {"--device-id", intOption(options.deviceId, 0, 127)},
      {"--split", intOption(options.splitSize, 1, 256)},
      {"--peaks-stop-after", intOption(options.peaksStopAfterSeconds, 0, 86400)},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help" || arg == "-h") return SimHelp{};
    if (arg == "--no-identity-reply") {
      options.identityReply = false;
      continue;
    }
    if (arg == "--no-dump-reply") {
      options.dumpReply = false;
      continue;
    }
    std::optional<std::string> value;
    if (auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto option = withValue.find(arg);
    if (option == withValue.end()) return SimOptionsError{"unknown option " + arg};
    if (!value) {
      if (i + 1 >= args.size()) return SimOptionsError{arg + " needs a value"};
      value = args[++i];
    }
    if (auto wanted = option->second(*value)) {
      return SimOptionsError{arg + " takes " + *wanted + ", not \"" + *value + "\""};
    }
  }
  return options;
}

std::string simHelpText() {
  return R"(Usage: kr-sim [options]

Plays a KR-7 (or KR-9) mixer interface on a MIDI service, so that the mix
control app can be run and tested without the hardware.

Options:
  --backend jack|alsa      MIDI service (default: ALSA when its sequencer
                           opens, else JACK when a server answers)
  --model kr7|kr9          the model to play (default kr7)
  --port-name NAME         name of the mix-control port: on ALSA the duplex
                           port (default "<model> MIDI 2"; "<model> MIDI 1" is
                           a silent second port), on JACK the source port
                           (default "Mix Control out")
  --dest-port-name NAME    JACK only: the destination port (default
                           "Mix Control in")
  --firmware TEXT          firmware version in the identity reply: four
                           ASCII characters (default 1.00)
  --peak-rate N            wave peak messages per second, 0..1000 (default 50)

Misbehaviour, for tests:
  --no-identity-reply      never answer the identity request
  --no-dump-reply          never answer the setting dump request
  --device-id N            device ID in the identity reply (default 0)
  --split N                send every message in packets of N bytes
  --peaks-stop-after S     stop the peak data for good S seconds after it
                           first started

Peak data starts once a dump request has been answered, and pauses while no
keep-alive has come for 3 seconds.

Every complete System Exclusive message received is printed on standard
output as one line, e.g. [240, 82, 0, 0, 49, 11, 247].

Front panel: one command per line on standard input.
  set SETTING VALUE            a common setting: musicStreamingSw, loopbackSw,
                               headphoneBSelect (KR-9 only)
  set SETTING CHANNEL VALUE    a channel setting: directMonitorLevel,
                               directMonitorPan, streamingLevel, streamingPan,
                               magnification; channels count from 0
  raw BYTE...                  send bytes as they are (decimal or 0x..)
  pause | resume               stop or restart the peak data
  show                         print the current settings on standard error
  help                         list these commands
  quit                         end the simulator (as do Ctrl-C and SIGTERM)
Values are 0..127. A set is stored and sent to the app as a parameter change.
)";
}

}  // namespace mix
