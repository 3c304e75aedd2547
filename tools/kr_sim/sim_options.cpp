/*
 * Turns the command line into a set of options, a request for help or an error text. Options with
 * a value are looked up in a table of setters that check the value and write it straight into the
 * result, while the plain flags are handled in the loop itself. Rules that concern more than one
 * option are checked after all arguments are read, so the order on the command line does not
 * matter to them. The first mistake found ends the parsing.
 */
#include "tools/kr_sim/sim_options.h"

#include <charconv>
#include <functional>
#include <map>

namespace mix {

namespace {

// Decimal only, and the whole text has to be the number: "12x", " 5", "+5" and an empty text give
// nothing, and so does a number too large for an int.
std::optional<int> parseInt(const std::string& text, int min, int max) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || value < min || value > max) return std::nullopt;
  return value;
}

// An empty text passes, so callers that need at least one character test for that themselves.
bool printableAscii(const std::string& text) {
  for (char c : text) {
    // Bytes from 0x80 on fail whether char is signed or not: as negative values they are below
    // 0x20, otherwise they are above 0x7E.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Client and port numbers are single bytes on the sequencer.
constexpr int maxSeqNumber = 255;

}  // namespace

// Splits the text into a client and a port, where the port becomes a number when it is all digits
// and stays a name otherwise. The client stays text in both cases: "24:1" gives client "24" and
// port number 1, "f_midi:f_midi-1" gives a port name.
std::optional<SeqPortAddress> parseSeqPortAddress(const std::string& text) {
  // The quote is what lets a client name hold a '.' or ':' on its way to
  // the sequencer's own parser; one inside the name would end it early.
  if (!printableAscii(text) || text.find('"') != std::string::npos) return std::nullopt;
  // The colon is looked for first, so that a client name may hold a dot: "my.synth:2" is split at
  // the colon, while "24.1" has none and is split at the dot.
  std::size_t split = text.find(':');
  bool dotted = split == std::string::npos;
  if (dotted) split = text.find('.');
  if (split == std::string::npos) return std::nullopt;
  std::string client = text.substr(0, split);
  std::string port = text.substr(split + 1);
  if (client.empty() || port.empty()) return std::nullopt;
  // A client written in digits is meant as a number, so "300:1" is refused instead of being taken
  // for a name.
  if (allDigits(client) && !parseInt(client, 0, maxSeqNumber)) return std::nullopt;
  if (allDigits(port)) {
    auto number = parseInt(port, 0, maxSeqNumber);
    if (!number) return std::nullopt;
    return SeqPortAddress{client, *number};
  }
  // "20.x" is more likely a mistyped number than a port name.
  if (dotted) return std::nullopt;
  return SeqPortAddress{client, port};
}

// The text is also the JACK client's name, so changing it changes what other programs connect to.
std::string modelName(SimModel model) { return model == SimModel::kr7 ? "KR-7" : "KR-9"; }

SimOptionsResult parseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  using Setter = std::function<std::optional<std::string>(const std::string&)>;
  // Makes a setter for a plain or an optional int field. The inner lambda refers to the field in
  // options itself and not to this call's parameter, so it stays valid after the return.
  auto intOption = [](auto& field, int min, int max) -> Setter {
    return [&field, min, max](const std::string& v) -> std::optional<std::string> {
      auto n = parseInt(v, min, max);
      if (!n) return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
      field = *n;
      return std::nullopt;
    };
  };
  // A setter returns nothing on success and otherwise the wanted form, which the loop puts into
  // its message: "--split 0" is answered with "--split takes a whole number from 1 to 256",
  // followed by the value given. The setters refer to options, so the table must not outlive it.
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
      {"--rawmidi",
       [&](const std::string& v) -> std::optional<std::string> {
         if (v.empty() || !printableAscii(v)) return "a rawmidi device such as hw:1,0,1";
         options.rawMidi = v;
         return std::nullopt;
       }},
      {"--attach-port",
       [&](const std::string& v) -> std::optional<std::string> {
         auto address = parseSeqPortAddress(v);
         if (!address) return "CLIENT:PORT, each a number or a name, such as 24:1 or f_midi:1";
         options.attachPort = *address;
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

  // An option given twice keeps its last value. Help ends the parsing as soon as it is reached,
  // but a mistake before it is reported first.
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
    // Cut at the first '=', so "--port-name=a=b" gives the name "a=b". An empty value after the
    // '=' still counts as given and does not take the next argument.
    if (auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto option = withValue.find(arg);
    if (option == withValue.end()) return SimOptionsError{"unknown option " + arg};
    if (!value) {
      if (i + 1 >= args.size()) return SimOptionsError{arg + " needs a value"};
      // The next argument is taken whatever it looks like: after "--port-name", even "--help" is a
      // name.
      value = args[++i];
    }
    if (auto wanted = option->second(*value)) {
      return SimOptionsError{arg + " takes " + *wanted + ", not \"" + *value + "\""};
    }
  }

  // The device's side of an existing link: no ports of kr-sim's own to
  // name, and only ALSA has such links.
  if (options.rawMidi && options.attachPort) {
    return SimOptionsError{"--rawmidi and --attach-port cannot be used together: the device plays on one of them"};
  }
  if (options.rawMidi || options.attachPort) {
    const std::string mode = options.rawMidi ? "--rawmidi" : "--attach-port";
    if (options.backend == SimBackend::jack) {
      return SimOptionsError{mode + " works on ALSA only; it cannot be used with --backend jack"};
    }
    for (const auto& [given, option] : {std::pair{options.portName.has_value(), "--port-name"},
                                        std::pair{options.destPortName.has_value(), "--dest-port-name"}}) {
      if (given) {
        return SimOptionsError{std::string(option) + " cannot be used with " + mode +
                               ": kr-sim has no named ports there"};
      }
    }
    // Set even when no backend was named, so that the later choice does not probe for one and end
    // up on JACK.
    options.backend = SimBackend::alsa;
  }
  return options;
}

// Printed on standard output for --help and on standard error for the help command. The ranges and
// the 3 seconds repeat values held in the parser and in the device, so a change there has to be
// made here too.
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
  --rawmidi DEVICE         ALSA: play the device's side of an existing link
                           on a rawmidi device, e.g. hw:1,0,1 (a USB MIDI
                           gadget's second cable), with no ports of its own
  --attach-port CLIENT:PORT
                           ALSA: play the device's side through another
                           client's sequencer port, e.g. 24:1 or
                           f_midi:f_midi-1 (client by number or name, port
                           by number or name), subscribed both ways from a
                           private port of its own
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
