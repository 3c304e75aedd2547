/*
 * Offers the program on the session bus: calls become operations of the container's services, and
 * the services' streams become signals and property changes. attach() subscribes to the streams,
 * which keep values_ and link_ up to date; Get answers from that cache, and slots that need the
 * device consult link_ before they touch a service. Operations that take time delay their reply
 * until the future settles, so the caller learns the real outcome. detach() ends the subscriptions
 * and empties the cache, after which such calls are refused.
 */
#include "launcher/remote_control.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QPointer>
#include <algorithm>

#include "app_core/providers/compare/compare_service.h"
#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/midi/identity_request_service.h"
#include "app_core/providers/midi/midi_device_service.h"
#include "app_core/providers/model_setting.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/providers/setup/setup_json.h"
#include "app_core/providers/setup/setup_service.h"
#include "launcher/app_id.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// One setting of the model under its bus name. perChannel says which of the two enum fields holds:
// the other keeps its default, which may look like a real setting, so it must not be read without
// testing the flag.
struct RemoteControl::Setting {
  QString name;
  bool perChannel = false;
  CommonSetting common{};
  ChannelSetting channelSetting{};
};

namespace {

// Channel 3 of a setting gives "name/3" and a common setting gives "name/-1". The writer in
// followSettings() and the reader in Get() must agree on the -1, or the value is never found.
std::string keyOf(const QString& name, int channel) { return name.toStdString() + "/" + std::to_string(channel); }

// Maps the services' error codes to the names bus callers test for. A code not listed here becomes
// errorSetupFailed, so a new code that callers should tell apart needs a line of its own.
const char* errorFor(const Error& e) {
  if (e.code == "not-connected") return RemoteControl::errorNotInitialized;
  if (e.code == "no-preset" || e.code == "bad-name") return RemoteControl::errorUnknownPreset;
  if (e.code == "send-failed") return RemoteControl::errorSendFailed;
  if (e.code == "not-comparing") return RemoteControl::errorNotComparing;
  if (e.code == "comparing") return RemoteControl::errorComparing;
  if (e.code == "nothing-saved") return RemoteControl::errorNothingSaved;
  return RemoteControl::errorSetupFailed;
}

}  // namespace

// RemoteClient builds the name with this same function, so the two sides cannot drift apart.
// Hyphens are dropped: a model named X-1 gives a name ending in ".X1".
QString RemoteControl::serviceName(Target target) {
  return QString::fromLatin1(appId) + QLatin1Char('.') + QString::fromStdString(modelName(target)).remove(QLatin1Char('-'));
}

RemoteControl::RemoteControl(Target target, QString backend, Raiser raise)
    : target_(target), requestedBackend_(std::move(backend)), raise_(std::move(raise)) {
  // Only the model's own: a setting it does not have is neither announced
  // nor reached.
  for (const ModelSetting& m : ModelSetting::all(target_)) {
    // The length is passed along with the data, so the name need not end in a zero byte.
    const QString text = QString::fromUtf8(m.name().data(), static_cast<qsizetype>(m.name().size()));
    if (const auto* common = std::get_if<CommonSetting>(&m.setting)) settings_.push_back({text, false, *common, {}});
    else settings_.push_back({text, true, {}, std::get<ChannelSetting>(m.setting)});
  }
}

RemoteControl::~RemoteControl() { detach(); }

// Exports only members marked scriptable. bus_ is replaced only after the registration succeeded,
// so a failed export does not redirect announce() to this connection.
bool RemoteControl::exportOn(QDBusConnection bus) {
  if (!bus.registerObject(QString::fromLatin1(objectPath), this,
                          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals |
                              QDBusConnection::ExportScriptableProperties)) {
    return false;
  }
  bus_ = bus;
  return true;
}

// Qt does not send PropertiesChanged for exported properties by itself, so each setter calls this
// after storing its new value. The empty list at the end says that no property was invalidated
// without its value being given.
void RemoteControl::announce(const char* property, const QVariant& value) {
  if (!bus_.isConnected()) return;
  QDBusMessage changed = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
  changed << QString::fromLatin1(interfaceName) << QVariantMap{{QString::fromLatin1(property), value}} << QStringList();
  bus_.send(changed);
}

// What was asked for at the start outranks what the MIDI service reported; "auto" stands until one
// of them is known. RemoteClient compares this text with its own option, so it has to stay spelled
// as the option is.
QString RemoteControl::backend() const {
  if (!requestedBackend_.isEmpty()) return requestedBackend_;
  if (!reportedBackend_.isEmpty()) return reportedBackend_;
  return QStringLiteral("auto");
}

void RemoteControl::attach(Container& container) {
  // Attaching twice must not leave two subscriptions to a stream, or each change would be
  // signalled twice.
  detach();
  // Set before askBackend() runs, which does nothing without a container. The pointer is not
  // owned: the container has to live until detach().
  container_ = &container;
  followSettings(container);
  followLink(container);
  followUndo(container);
  // The service in use may be known before any pair is.
  askBackend();
}

void RemoteControl::detach() {
  // The subscriptions go first, so that no stream can refill the cache while it is being emptied.
  subscriptions_.clear();
  container_ = nullptr;
  values_.clear();
  link_ = {};
  undo_ = {};
  updateLinkState();
}

// The first value of each stream is the one stored now, not a change: only
// later values that differ are announced. A whole new dump announces each
// setting it changed.
void RemoteControl::followSettings(Container& container) {
  auto& parameters = container.read(ParameterService::provider);
  const int channels = channelCount(target_);
  for (const Setting& s : settings_) {
    // A common setting runs the loop once, with ch at -1; a per-channel one runs from 0 to
    // channels - 1, so 0 to 7 for eight channels.
    for (int ch = s.perChannel ? 0 : -1; ch < (s.perChannel ? channels : 0); ++ch) {
      auto stream = s.perChannel ? parameters.getChannelSetting(s.channelSetting, ch) : parameters.getCommonSetting(s.common);
      subscriptions_.push_back(stream.listen(lifetime_.guard([this, name = s.name, ch](const int& v) {
        const std::string key = keyOf(name, ch);
        auto it = values_.find(key);
        const bool known = it != values_.end();
        if (known && it->second == v) return;
        // Stored before the signal goes out, so that a listener that reads the setting in response
        // gets the new value. If 64 is stored, another 64 ends above, while 70 is stored and then
        // signalled.
        values_[key] = v;
        if (known) emit SettingChanged(name, ch, v);
      })));
    }
  }
}

// Each stream sets its own field of link_ and has the state worked out afresh from all of them.
// The streams may therefore deliver in any order and still end in the same state.
void RemoteControl::followLink(Container& container) {
  auto& device = container.read(MidiDeviceService::provider);
  auto& initialization = container.read(DeviceInitializationService::provider);
  auto& identity = container.read(IdentityRequestService::provider);
  subscriptions_.push_back(device.connectedDevice().listen(lifetime_.guard([this](const std::optional<MidiDeviceInfo>& pair) {
    link_.paired = pair.has_value();
    // The firmware is that of the interface on the link; another may come.
    if (!pair) setFirmware({});
    updateLinkState();
    askBackend();
  })));
  subscriptions_.push_back(device.status().listen(lifetime_.guard([this](const ConnectionStatus& s) {
    link_.failed = s == ConnectionStatus::connectionFailed;
    updateLinkState();
  })));
  subscriptions_.push_back(initialization.isInitialized().listen(lifetime_.guard([this](const bool& ready) {
    link_.initialized = ready;
    updateLinkState();
  })));
  // Any text in the initialization's diagnosis means that it is still trying; an empty one ends
  // that.
  subscriptions_.push_back(initialization.diagnosis().listen(lifetime_.guard([this](const std::string& text) {
    link_.retrying = !text.empty();
    updateLinkState();
  })));
  // Each search that finds no pair says why; a MIDI service that came up
  // (a JACK server started after the program) changes what it says.
  subscriptions_.push_back(device.diagnosis().listen(lifetime_.guard([this](const std::string&) { askBackend(); })));
  subscriptions_.push_back(identity.onReply().listen(
      lifetime_.guard([this](const IdentityReply& reply) { setFirmware(QString::fromStdString(reply.version)); })));
}

void RemoteControl::setFirmware(QString firmware) {
  if (firmware == firmware_) return;
  firmware_ = std::move(firmware);
  announce("FirmwareVersion", firmware_);
}

// The order of the tests is the rule: several fields can hold at once, and the first match names
// the state. With failed set and no pair the state is "failed", not "disconnected", and retrying
// counts only while a pair is there.
void RemoteControl::updateLinkState() {
  QString state;
  if (link_.initialized) state = QStringLiteral("ready");
  else if (link_.failed) state = QStringLiteral("failed");
  else if (!link_.paired) state = QStringLiteral("disconnected");
  else if (link_.retrying) state = QStringLiteral("retrying");
  else state = QStringLiteral("connecting");
  // Many stream values leave the state as it was, and those stay silent. A real change goes out
  // twice, as the signal of this interface and as a standard property change, for clients that
  // follow either.
  if (state == linkState_) return;
  linkState_ = state;
  emit LinkStateChanged(state);
  announce("LinkState", state);
}

// Only when the machine chose: a second start that asks for a service has
// to be told which one runs.
void RemoteControl::askBackend() {
  if (!requestedBackend_.isEmpty() || !container_) return;
  // The answer comes later and this object may be destroyed by then; the guarded pointer turns
  // null in that case.
  QPointer<RemoteControl> self(this);
  container_->read(MidiDeviceService::provider).serviceStatus().then(
      [self](MidiServiceStatus status) {
        if (!self) return;
        // Compared before and after, so a change from "auto" to the first service reported is
        // announced once, and the same answer again is not.
        const QString before = self->backend();
        // Once a service is in use the program stays on it (a JACK server
        // that stops is waited for): an answer of none changes nothing.
        const QString reported = QString::fromStdString(status.inUse());
        if (!reported.isEmpty()) self->reportedBackend_ = reported;
        if (self->backend() != before) self->announce("Backend", self->backend());
      },
      [](Error) {});
}

// Answers a name or channel that the model refuses with the error reply itself, so a slot that
// gets null has only to return. A channel out of range has its own error name; other refusals are
// reported as an unknown setting.
const RemoteControl::Setting* RemoteControl::checkedSetting(const QString& name, int channel) {
  const auto checked = ModelSetting::find(target_, name.toStdString(), channel);
  if (!checked) {
    const bool channelError = checked.error().code == ModelSetting::channelOutOfRange;
    sendErrorReply(QString::fromLatin1(channelError ? errorChannelOutOfRange : errorUnknownSetting),
                   QString::fromStdString(checked.error().message));
    return nullptr;
  }
  for (const Setting& s : settings_)
    if (s.name == name) return &s;
  return nullptr;
}

// True also promises that container_ is set, which is why slots dereference it without a test of
// their own after this check. The error text includes the link's state, so a caller can tell
// "retrying" from "disconnected".
bool RemoteControl::checkInitialized() {
  if (container_ && link_.initialized) return true;
  sendErrorReply(QString::fromLatin1(errorNotInitialized),
                 QStringLiteral("the %1 is not initialised (link: %2)").arg(model(), linkState_));
  return false;
}

// A relative path would be resolved in this program's working directory, not the caller's, and
// could name another file. An empty path is refused as well.
bool RemoteControl::checkAbsolute(const QString& path, const char* what) {
  if (!path.isEmpty() && QDir::isAbsolutePath(path)) return true;
  sendErrorReply(QString::fromLatin1(errorRelativePath),
                 QStringLiteral("%1 takes an absolute path, not %2")
                     .arg(QString::fromLatin1(what), QString::fromStdString(shownPath(path))));
  return false;
}

template <class T>
void RemoteControl::replyLater(Future<T> outcome, std::function<QVariant(const T&)> value) {
  // Stops Qt from answering when the slot returns. The call and its connection are available only
  // while the slot runs, so they are copied now; the callbacks do not use this object, and the
  // answer can go out without it.
  setDelayedReply(true);
  const QDBusMessage call = message();
  QDBusConnection bus = connection();
  outcome.then(
      [call, bus, value](T v) mutable {
        QDBusMessage reply = call.createReply();
        // Without a `value` function the reply is empty and only says that the work is done, which
        // is how the slots here discard the counts or other results of a service.
        if (value) reply << value(v);
        bus.send(reply);
      },
      [call, bus](Error e) mutable {
        bus.send(call.createErrorReply(QString::fromLatin1(errorFor(e)), QString::fromStdString(e.message)));
      });
}

int RemoteControl::Get(const QString& name, int channel) {
  const Setting* s = checkedSetting(name, channel);
  // The 0 is not seen by the caller when a check failed: Qt ignores the return value once an error
  // reply was sent.
  if (!s || !checkInitialized()) return 0;
  // A common setting is looked up under -1, whatever channel came with the call. A setting whose
  // stream has given no value yet reads as 0.
  const auto it = values_.find(keyOf(name, s->perChannel ? channel : -1));
  return it == values_.end() ? 0 : it->second;
}

void RemoteControl::Set(const QString& name, int channel, int value) {
  const Setting* s = checkedSetting(name, channel);
  if (!s) return;
  // A MIDI data byte holds seven bits, so 127 passes and 128 is refused. This comes before the
  // link check, so a wrong value is reported as such even without a device.
  if (value < 0 || value > 127) {
    sendErrorReply(QString::fromLatin1(errorValueOutOfRange),
                   QStringLiteral("%1 takes a value from 0 to 127, not %2").arg(name).arg(value));
    return;
  }
  if (!checkInitialized()) return;
  auto& parameters = container_->read(ParameterService::provider);
  // Answered once the MIDI service has taken the change: a send that never
  // reached the interface is an error, and the setting keeps its value.
  Future<Unit> sent = s->perChannel ? parameters.updateChannelSetting(s->channelSetting, channel, value)
                                    : parameters.updateCommonSetting(s->common, value);
  const std::string what = name.toStdString() + (s->perChannel ? " " + std::to_string(channel) : std::string()) +
                           " " + std::to_string(value);
  // A promise in between gives every failure the code "send-failed" and a text naming the setting,
  // channel and value. Passed on directly, a code unknown to errorFor() would be answered as a
  // failed setup.
  Promise<Unit> answer;
  sent.then([answer](Unit) { answer.resolve(Unit{}); },
            [answer, what](Error e) { answer.reject(Error("send-failed", what + " was not sent: " + e.message)); });
  replyLater<Unit>(answer.future(), {});
}

void RemoteControl::LoadSetup(const QString& path) {
  // The checks stop at the first that fails, so one call never gets two error replies.
  if (!checkAbsolute(path, "LoadSetup") || !checkInitialized()) return;
  replyLater<int>(container_->read(SetupService::provider).loadFile(path), {});
}

void RemoteControl::SaveSetup(const QString& path) {
  if (!checkAbsolute(path, "SaveSetup") || !checkInitialized()) return;
  // Nobody confirms a script's path: a wrong one must not cost a file.
  replyLater<Unit>(container_->read(SetupService::provider).saveFile(path, Replacing::setupOnly), {});
}

QStringList RemoteControl::ListPresets() {
  // The list needs the services but not the device, so it also answers while the link is down;
  // detached, it is empty.
  if (!container_) return {};
  QStringList names;
  for (const QString& n : container_->read(SetupService::provider).presetNames()) names << n;
  return names;
}

void RemoteControl::ApplyPreset(const QString& name) {
  if (!checkInitialized()) return;
  auto& setups = container_->read(SetupService::provider);
  const auto names = setups.presetNames();
  // Looked up first, so an unknown name is answered with that name, quoted, and no load is
  // started.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    sendErrorReply(QString::fromLatin1(errorUnknownPreset),
                   QStringLiteral("no preset named %1").arg(QString::fromStdString(quotedForMessage(name))));
    return;
  }
  replyLater<int>(setups.loadPreset(name), {});
}

// A path is absolute; anything else is a preset's name, which holds no
// path separator.
void RemoteControl::CompareWith(const QString& pathOrPreset) {
  // "dir/mix" holds a separator, so it is refused as a relative path rather than looked up as a
  // preset.
  const bool isPath = pathOrPreset.contains(QLatin1Char('/'));
  if (isPath && !checkAbsolute(pathOrPreset, "CompareWith")) return;
  if (!checkInitialized()) return;
  auto& compare = container_->read(CompareService::provider);
  replyLater<Unit>(isPath ? compare.compareWithFile(pathOrPreset) : compare.compareWithPreset(pathOrPreset), {});
}

void RemoteControl::ToggleCompare() {
  if (!checkInitialized()) return;
  // Whether a comparison is running is left to the service: its refusal arrives through the
  // future, and errorFor() gives "not-comparing" its own bus error.
  replyLater<int>(container_->read(CompareService::provider).toggle(), {});
}

void RemoteControl::EndCompare(const QString& keep) {
  // The argument is checked before the link, so a wrong side is reported as an invalid argument
  // even when no device is ready.
  const auto side = sideNamed(keep);
  if (!side) {
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("EndCompare keeps A or B, not %1")
                                                .arg(QString::fromStdString(quotedForMessage(keep))));
    return;
  }
  if (!checkInitialized()) return;
  replyLater<int>(container_->read(CompareService::provider).end(*side), {});
}

void RemoteControl::RevertToLastSaved() {
  if (!checkInitialized()) return;
  replyLater<int>(container_->read(CompareService::provider).revertToLastSaved(), {});
}

// What came of it is the window system's answer, logged by the raiser.
void RemoteControl::Raise() {
  // The raiser is told the caller's bus name and gets an empty token, for callers that have none.
  if (raise_) raise_(message().service(), QString());
}

void RemoteControl::RaiseWithToken(const QString& token) {
  // A token is printable ASCII on both window systems; anything else is
  // not one, and goes nowhere.
  const bool printable = std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
  // An empty token passes, since no character fails the test: RemoteClient sends one when neither
  // variable is set, and the window should still be raised. The characters allowed are 0x21 to
  // 0x7E, which leaves out the space.
  if (token.size() > maximumTokenLength || !printable) {
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("not an activation token: printable ASCII without spaces, at "
                                                           "most %1 characters, expected")
                                                .arg(maximumTokenLength));
    return;
  }
  if (raise_) raise_(message().service(), token);
}

void RemoteControl::setWindowVisible(bool visible) {
  // Repeated reports of the same visibility send nothing on the bus.
  if (visible == windowVisible_) return;
  windowVisible_ = visible;
  announce("WindowVisible", visible);
}

// The answer goes out when the slot returns; the loop ends after it, on a
// task of its own, as a close of the window ends it.
void RemoteControl::Quit() {
  debugLog("Asked by " + message().service().toStdString() + " on the session bus to quit.");
  // The callback is copied into the task, so the task does not depend on this object still being
  // there when it runs.
  if (quit_) Scheduler::current().post([quit = quit_] { quit(); });
}

}  // namespace mix
