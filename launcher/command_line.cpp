/*
 * Turns the program's arguments into one CommandLine value: start the mixer, show the help or the
 * version, list the devices, send a subcommand to the running program, or report a usage error.
 * CommandLine::parse() lets Qt split the options, checks them one by one and against each other,
 * and hands what follows them to clientCommand(). The first fault found ends the work through
 * failed(), so the caller gets one message and no half-filled command. The help and the error
 * messages take model and backend names from the same tables as the checks.
 */
#include "launcher/command_line.h"

#include <QCommandLineParser>
#include <QDir>

#include <functional>
#include <utility>

#include "plugins/device_link/system/midi_backend_table.h"

namespace mix {

namespace {

// Parser defines its options with these names, and the check for repeated options in parse() looks
// values up by them, so both must go on using the same constants.
const QString backendOption = QStringLiteral("backend");
const QString modelOptionName = QStringLiteral("model");
const QString listOption = QStringLiteral("list-devices");
const QString loadOption = QStringLiteral("load");
const QString presetOption = QStringLiteral("preset");
const QString verboseOption = QStringLiteral("verbose");
const QString oscOption = QStringLiteral("osc");
const QString oscListenOption = QStringLiteral("osc-listen");
const QString hiddenOption = QStringLiteral("hidden");

// The services the MIDI layer knows, as the option takes them: "alsa or
// jack", "alsa|jack".
QString backendNames(const QString& separator = QStringLiteral(" or ")) {
  QStringList names;
  for (const MidiBackendRow& row : midiBackends()) names << QString::fromLatin1(row.name);
  return names.join(separator);
}

// Kept by hand: the argument forms here must agree with the counts clientCommand() accepts. The
// leading newline sets the text apart from Qt's help above it.
const char* const subcommandsText =
    "\nSubcommands (they talk to the running program and exit):\n"
    "  get NAME [CHANNEL]        print a setting's value (0..127)\n"
    "  set NAME [CHANNEL] VALUE  change a setting\n"
    "  preset NAME               apply a preset\n"
    "  status                    print the link state, the model and the firmware, one a line\n"
    "  undo, redo                undo the newest change (redo the one undone last); print what it was\n"
    "  show                      show and raise the window (also one started with --hidden)\n"
    "  quit                      end the running program, as closing its window does\n"
    "CHANNEL counts from 0 and is left out for settings of the whole mixer.\n";

// Every model's `text`, as a sentence lists them ("kr7 or kr9") or one
// separator between all ("kr7|kr9").
QString eachModel(const std::function<QString(Target)>& text, const QString& between, const QString& last) {
  QString all;
  const std::vector<Target>& targets = allTargets();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The last name gets its own separator: three names with ", " and " or " give "a, b or c", two
    // give "a or b", and a single one gets no separator.
    if (i > 0) all += i + 1 == targets.size() ? last : between;
    all += text(targets[i]);
  }
  return all;
}

QString optionWithDefault(Target t) {
  // The default is asked of an empty CommandLine, which has no model set, just as after a parse
  // without --model; the help therefore follows a change of the default by itself.
  return modelOption(t) + (t == CommandLine{}.target() ? QStringLiteral(" (the default)") : QString());
}

QString nameOf(Target t) { return QString::fromStdString(modelName(t)); }

// Built afresh each time: QCommandLineParser keeps the state of its last
// parse, and --help and a failed parse both need the same text.
struct Parser {
  QCommandLineParser parser;
  // Help and version are ordinary options here: parse() turns them into actions, and the caller
  // does the printing and exiting.
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Show the version and exit.")};
  // The third argument names the value in the help and also makes the option take one; options
  // without it, such as --list-devices, are plain flags.
  QCommandLineOption backend{{QStringLiteral("b"), backendOption},
                             QStringLiteral("The MIDI service to use: %1 (wins over MIXCONTROL_MIDI_BACKEND).")
                                 .arg(backendNames()),
                             backendNames(QStringLiteral("|"))};
  QCommandLineOption model{
      {QStringLiteral("m"), modelOptionName},
      QStringLiteral("The interface to serve: %1.")
          .arg(eachModel(optionWithDefault, QStringLiteral(", "), QStringLiteral(" or "))),
      eachModel(modelOption, QStringLiteral("|"), QStringLiteral("|"))};
  QCommandLineOption list{{QStringLiteral("l"), listOption},
                          QStringLiteral("List the MIDI endpoints and the pair the search picks, then exit.")};
  QCommandLineOption load{{QStringLiteral("f"), loadOption},
                          QStringLiteral("Send the setup in FILE once the interface is first initialised."),
                          QStringLiteral("FILE")};
  QCommandLineOption preset{{QStringLiteral("p"), presetOption},
                            QStringLiteral("Send the preset NAME once the interface is first initialised."),
                            QStringLiteral("NAME")};
  QCommandLineOption verbose{{QStringLiteral("V"), verboseOption},
                             QStringLiteral("Log every MIDI message sent and every setting received "
                                            "(also MIXCONTROL_VERBOSE=1).")};
  QCommandLineOption osc{oscOption,
                         QStringLiteral("Take OSC remote control on UDP PORT of this computer only (127.0.0.1)."),
                         QStringLiteral("PORT")};
  QCommandLineOption oscListen{oscListenOption,
                               QStringLiteral("Take OSC remote control on ADDR:PORT (0.0.0.0:9000: from any "
                                              "computer on the network)."),
                               QStringLiteral("ADDR:PORT")};
  QCommandLineOption hidden{hiddenOption, QStringLiteral("Start with the window hidden (as at login); \"mixcontrol "
                                                         "show\" shows it.")};

  Parser() {
    parser.setApplicationDescription(QStringLiteral("The mixer of the %1 audio interfaces.")
                                         .arg(eachModel(nameOf, QStringLiteral(", "), QStringLiteral(" and "))));
    // A single dash before a word means the long option: -verbose is --verbose, not a row of short
    // flags. Short flags therefore cannot be run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Everything from the subcommand on is left to it, so a negative number such as -5 arrives as
    // a value and not as an unknown option. Options must come before the subcommand: in "get NAME
    // --model kr9" the last two words count as arguments, and get refuses them as too many.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOptions({help, version, backend, model, list, load, preset, verbose, osc, oscListen, hidden});
    parser.addPositionalArgument(QStringLiteral("subcommand"),
                                 QStringLiteral("get, set, preset, status, undo, redo, show or quit (below)."),
                                 QStringLiteral("[subcommand [arguments]]"));
  }
};

CommandLine failed(QString why) {
  // Starts from an empty CommandLine, so none of the options read before the fault reach the
  // caller.
  CommandLine c;
  c.action = CommandLine::Action::error;
  c.error = std::move(why);
  return c;
}

std::optional<int> integer(const QString& text) {
  bool ok = false;
  // The whole text must be a decimal number that fits an int: "010" is 10, while "0x10", "1.5" and
  // a number too large all give nullopt.
  const int v = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

// The subcommand's own arguments; names and channels are checked against
// the model of the program that answers, and values by that program, as
// for any caller, but what is not even a number is a usage error here.
CommandLine clientCommand(CommandLine c, const QStringList& args) {
  c.action = CommandLine::Action::client;
  // args must not be empty; parse() returns before the call when there is no subcommand.
  const QString& sub = args.front();
  const QStringList rest = args.mid(1);
  if (sub == QLatin1String("status")) {
    if (!rest.isEmpty()) return failed(QStringLiteral("status takes no arguments"));
    c.client = CommandLine::Client::status;
    return c;
  }
  if (sub == QLatin1String("undo") || sub == QLatin1String("redo")) {
    if (!rest.isEmpty()) return failed(sub + QStringLiteral(" takes no arguments"));
    c.client = sub == QLatin1String("undo") ? CommandLine::Client::undo : CommandLine::Client::redo;
    return c;
  }
  // The window's own: nothing to say but the name.
  for (const auto& [word, client] : {std::pair{QStringLiteral("show"), CommandLine::Client::show},
                                     std::pair{QStringLiteral("quit"), CommandLine::Client::quit}}) {
    if (sub != word) continue;
    if (!rest.isEmpty()) return failed(word + QStringLiteral(" takes no arguments"));
    c.client = client;
    return c;
  }
  if (sub == QLatin1String("preset")) {
    if (rest.size() != 1) return failed(QStringLiteral("preset takes one NAME"));
    c.client = CommandLine::Client::preset;
    // The same field holds the value of --preset. The two cannot meet, since parse() refuses that
    // option beside a subcommand; action tells which one is meant.
    c.preset = rest[0];
    return c;
  }
  const bool isSet = sub == QLatin1String("set");
  // The other subcommands have returned by now, so a word that is neither get nor set is unknown.
  if (!isSet && sub != QLatin1String("get")) return failed(QStringLiteral("unknown subcommand: ") + sub);
  c.client = isSet ? CommandLine::Client::set : CommandLine::Client::get;
  // Counts the arguments after NAME: "set NAME 2 100" gives 2, "get NAME" gives 0. With no NAME it
  // is -1, which is below the least for both, so rest[0] is only read when it exists.
  const int numbers = static_cast<int>(rest.size()) - 1;
  const int most = isSet ? 2 : 1;
  if (numbers < (isSet ? 1 : 0) || numbers > most) {
    return failed(isSet ? QStringLiteral("set takes NAME [CHANNEL] VALUE") : QStringLiteral("get takes NAME [CHANNEL]"));
  }
  c.settingName = rest[0];
  QStringList values = rest.mid(1);
  if (isSet) {
    // VALUE is taken from the end, so whatever is left is the channel: "set NAME 2 100" takes 100
    // and leaves 2, while "set NAME 100" leaves nothing and the channel unset.
    auto v = integer(values.takeLast());
    // The message reads rest, because takeLast() has already removed the text from values.
    if (!v) return failed(QStringLiteral("VALUE is not a whole number: ") + rest.back());
    c.value = *v;
  }
  if (!values.isEmpty()) {
    auto ch = integer(values.front());
    if (!ch) return failed(QStringLiteral("CHANNEL is not a whole number: ") + values.front());
    c.channel = *ch;
  }
  return c;
}

}  // namespace

QString modelOption(Target target) {
  const std::string_view option = description(target).option;
  // A string_view need not end in a null character, so its length is passed along.
  return QString::fromUtf8(option.data(), static_cast<qsizetype>(option.size()));
}

QString requestedBackend(const CommandLine& command, const QString& variable) {
  if (command.backend) return *command.backend;
  // A variable that names no known backend counts as not set and gives an empty string, whereas
  // parse() makes an error of the same mistake in --backend.
  return midiBackendNamed(variable.toStdString()) ? variable : QString();
}

bool wantsVerboseLog(const CommandLine& command, const QString& variable) {
  // Any text but "0" turns the log on, even "no" or "false". A variable of "0" does not overrule
  // --verbose.
  return command.verbose || (!variable.isEmpty() && variable != QLatin1String("0"));
}

QString CommandLine::usage() {
  Parser p;
  // Without an application object Qt cannot name the program.
  return p.parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("mixcontrol")) +
         QString::fromUtf8(subcommandsText);
}

QString CommandLine::versionText() {
  // Both macros must expand to string literals, as QStringLiteral accepts nothing else.
  return QStringLiteral("mixcontrol %1 (build %2)").arg(QStringLiteral(MIXCONTROL_VERSION), QStringLiteral(MIXCONTROL_BUILD_NUMBER));
}

CommandLine CommandLine::parse(const QStringList& arguments, const QString& workingDirectory) {
  Parser p;
  // As Qt expects, the first argument is the program's name and is skipped. Unknown options and
  // missing values end here, even when --help is also given.
  if (!p.parser.parse(arguments)) return failed(p.parser.errorText());
  CommandLine c;
  c.verbose = p.parser.isSet(p.verbose);
  c.hidden = p.parser.isSet(p.hidden);
  // Help, and then version, come before the checks of values, so "--help --model wrong" still
  // shows the help.
  if (p.parser.isSet(p.help)) {
    c.action = Action::help;
    return c;
  }
  if (p.parser.isSet(p.version)) {
    c.action = Action::version;
    return c;
  }
  // Given twice, an option would silently mean its last value; a script
  // that says two things has a fault worth telling.
  for (const QString& name : {backendOption, modelOptionName, loadOption, presetOption, oscOption, oscListenOption}) {
    if (p.parser.values(name).size() > 1) return failed(QStringLiteral("--%1 given more than once").arg(name));
  }
  if (p.parser.isSet(p.backend)) {
    const QString b = p.parser.value(p.backend);
    if (!midiBackendNamed(b.toStdString()))
      return failed(QStringLiteral("--backend must be %1, not \"%2\"").arg(backendNames(), b));
    c.backend = b;
  }
  if (p.parser.isSet(p.model)) {
    const QString m = p.parser.value(p.model);
    for (Target t : allTargets())
      if (m == modelOption(t)) c.model = t;
    // The names are compared exactly, capitals included; a model still unset after the loop means
    // that none matched.
    if (!c.model) {
      const QString options = eachModel(modelOption, QStringLiteral(", "), QStringLiteral(" or "));
      return failed(QStringLiteral("--model must be %1, not \"%2\"").arg(options, m));
    }
  }
  if (p.parser.isSet(p.load)) {
    const QString file = p.parser.value(p.load);
    // An empty name would resolve to the working directory itself. Refusing it, as --preset does
    // below, also lets the later checks read an empty load or preset as "not given".
    if (file.isEmpty()) return failed(QStringLiteral("--load needs a FILE"));
    // A relative path is resolved against the directory passed in, not the process's own:
    // "../live" from /data/mix becomes /data/live. Whether the file exists is not checked here.
    c.load = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(file));
  }
  if (p.parser.isSet(p.preset)) {
    c.preset = p.parser.value(p.preset);
    if (c.preset.isEmpty()) return failed(QStringLiteral("--preset needs a NAME"));
  }
  // Both options fill c.osc, so without this check the second one read below would silently win.
  if (p.parser.isSet(p.osc) && p.parser.isSet(p.oscListen))
    return failed(QStringLiteral("--osc and --osc-listen exclude each other"));
  if (p.parser.isSet(p.osc)) {
    const QString port = p.parser.value(p.osc);
    bool ok = false;
    const int n = port.toInt(&ok, 10);
    // toInt() gives 0 for text that is no number, so ok is tested before the port's range.
    if (!ok || !OscListenAddress::validPort(n))
      return failed(QStringLiteral("--osc takes a PORT from 1 to 65535, not \"%1\"").arg(port));
    c.osc = OscListenAddress::onLoopback(n);
  }
  if (p.parser.isSet(p.oscListen)) {
    auto where = OscListenAddress::parse(p.parser.value(p.oscListen).toStdString());
    if (!where) return failed(QStringLiteral("--osc-listen: ") + QString::fromStdString(where.error().message));
    c.osc = where.value();
  }
  // One setup at the start: two would race each other for the mixer.
  if (!c.load.isEmpty() && !c.preset.isEmpty()) return failed(QStringLiteral("--load and --preset exclude each other"));

  const QStringList positional = p.parser.positionalArguments();
  const bool listing = p.parser.isSet(p.list);
  // Settled before the subcommands, so that "--list-devices status" gets a message of its own.
  // --backend and --model pass these checks.
  if (listing) {
    if (!positional.isEmpty()) return failed(QStringLiteral("--list-devices takes no subcommand"));
    if (!c.load.isEmpty() || !c.preset.isEmpty())
      return failed(QStringLiteral("--list-devices sends no setup: leave out --load and --preset"));
    if (c.hidden) return failed(QStringLiteral("--list-devices opens no window: leave out --hidden"));
    c.action = Action::listDevices;
    return c;
  }
  // With no subcommand, action stays as a new CommandLine has it.
  if (positional.isEmpty()) return c;
  // These options concern a program being started, while a subcommand talks to one already
  // running; they are refused rather than quietly ignored.
  if (!c.load.isEmpty() || !c.preset.isEmpty() || c.backend || c.osc || c.hidden)
    return failed(QStringLiteral("a subcommand takes only --model"));
  return clientCommand(std::move(c), positional);
}

}  // namespace mix
