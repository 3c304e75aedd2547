/*
 * Moves whole mixer setups between the connected interface and files or presets. A save captures
 * one value per slot and then writes the result; a load parses the setup first, reads the current
 * values and sends the differing ones, one after another with a pause between them. Only one load
 * runs at a time, held in load_, and its callbacks keep weak pointers and compare against load_
 * before acting, so an answer that arrives after the load has ended is dropped. Loads go through
 * the stages waiting for the link, reading and sending, and meet again in finish.
 */
#include "app_core/providers/setup/setup_service.h"

#include <QFileInfo>

#include "app_core/providers/setup/setup_file.h"
#include "runtime/debug_log.h"

namespace mix {

namespace {

Error notConnected() { return Error("not-connected", "not connected"); }

std::string quoted(const QString& name) { return "“" + name.toStdString() + "”"; }

// The first value of a stream as a future. The listener holds the state
// until that value comes (or the source goes), and no longer.
template <class T>
Future<T> firstOf(const Stream<T>& stream) {
  // The subscription lives in the state its own listener holds, a cycle that lasts until cancel
  // breaks it.
  struct State {
    Promise<T> promise;
    Subscription sub;
  };
  auto st = std::make_shared<State>();
  st->sub = stream.listen([st](const T& v) {
    st->promise.resolve(v);
    st->sub.cancel();
  });
  // A stream that delivers its value during listen runs the listener before sub is assigned, so
  // the cancel in there has nothing to end; this one ends the real subscription.
  if (st->promise.completed()) st->sub.cancel();
  return st->promise.future();
}

}  // namespace

// One load from request to result. load_ owns it, and the timer, link and send callbacks hold it
// weakly, so dropping load_ is enough to make them do nothing.
struct SetupService::Load {
  enum class Stage { waitingForLink, readingCurrent, sending };
  struct Change {
    SetupSlot slot;
    int value;
  };

  MixerSetup setup;
  WhenNotConnected whenNotConnected;
  std::string step;
  // The step's start has been published.
  bool stepBegun = false;
  Promise<int> promise;
  Stage stage = Stage::waitingForLink;
  std::vector<Change> changes;
  // Both the count of confirmed changes and the index of the next one: at 2 of 5, changes[2] goes
  // out next.
  std::size_t sent = 0;
  Timer next;
  Subscription link;
};

const Provider<SetupService> SetupService::provider{[](Container& c) {
  return std::make_unique<SetupService>(c.read(appTargetProvider), c.read(ParameterService::provider),
                                        c.read(DeviceInitializationService::provider),
                                        c.read(IdentityRequestService::provider), c.read(PresetStore::provider));
}};

SetupService::SetupService(Target target, ParameterService& parameters, DeviceInitializationService& initialization,
                           IdentityRequestService& identity, PresetStore presets)
    : target_(target), parameters_(parameters), initialization_(initialization), presets_(std::move(presets)) {
  // The reply is not replayed: the version is kept from the start.
  replies_ = identity.onReply().listen(
      lifetime_.guard([this](const IdentityReply& reply) { firmware_ = reply.version; }));
}

// A load still under way is settled here, so its caller gets an error instead of a future that
// never completes. This path bypasses finish and publishes no end of step.
SetupService::~SetupService() {
  if (load_) {
    load_->next.cancel();
    load_->link.cancel();
    load_->promise.reject(Error("cancelled", "the program ended before the setup was sent"));
  }
}

// Passes the result on through a second promise, so that a failure is logged before the caller's
// own handler sees it.
template <class T>
Future<T> SetupService::reported(Future<T> future, std::string what) {
  Promise<T> p;
  future.then([p](T v) { p.resolve(std::move(v)); },
              [p, what = std::move(what)](Error e) {
                debugLog(what + " failed: " + e.message);
                p.reject(std::move(e));
              });
  return p.future();
}

// Entries are laid out in slot order up front and each answer is stored by index, so the order of
// arrival does not matter: with three slots answering 2, 0, 1, the dump is still 0, 1, 2. It
// completes only when the last slot has a value.
Future<GlobalSettingDump> SetupService::currentValues() {
  struct Collect {
    Promise<GlobalSettingDump> promise;
    std::vector<GlobalSettingDump::Entry> entries;
    std::size_t left = 0;
  };
  const auto layout = setupSlots(target_);
  auto collect = std::make_shared<Collect>();
  for (const SetupSlot& slot : layout) collect->entries.emplace_back(slot.key, 0);
  // Set to the full count before the first listen: a stream may answer at once, and counting up
  // along the way would reach zero after the first slot.
  collect->left = layout.size();
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const SetupSlot& slot = layout[i];
    Stream<int> values = slot.channel ? parameters_.getChannelSetting(std::get<ChannelSetting>(slot.group.setting),
                                                                      *slot.channel)
                                      : parameters_.getCommonSetting(std::get<CommonSetting>(slot.group.setting));
    firstOf(values).then([collect, i](int v) {
      collect->entries[i].second = v;
      if (--collect->left == 0) collect->promise.resolve(GlobalSettingDump(std::move(collect->entries)));
    });
  }
  return collect->promise.future();
}

// Looks at the link state once and fails if it is down; unlike a load, a capture does not wait for
// a connection.
Future<MixerSetup> SetupService::capture() {
  Promise<MixerSetup> p;
  firstOf(initialization_.isInitialized()).then(lifetime_.guard([this, p](bool initialized) {
    if (!initialized) {
      p.reject(notConnected());
      return;
    }
    currentValues().then(lifetime_.guard(
        [this, p](GlobalSettingDump values) { p.resolve(setupFromValues(target_, firmware_, values)); }));
  }));
  return p.future();
}

Future<int> SetupService::apply(MixerSetup setup, WhenNotConnected whenNotConnected, std::string step) {
  if (setup.model != target_) {
    return reported(Future<int>::failed(Error("bad-setup", "the setup is for the " + modelName(setup.model) +
                                                               ", this program serves the " + modelName(target_))),
                    "Load setup");
  }
  if (load_) return reported(Future<int>::failed(Error("busy", "a setup is still being sent")), "Load setup");
  auto load = std::make_shared<Load>();
  load->setup = std::move(setup);
  load->whenNotConnected = whenNotConnected;
  load->step = std::move(step);
  // Stored before listening, because linkChanged ignores a load that is not load_ and the first
  // link state may be delivered during listen.
  load_ = load;
  std::weak_ptr<Load> weak = load;
  load->link = initialization_.isInitialized().listen(lifetime_.guard([this, weak](const bool& initialized) {
    if (auto l = weak.lock()) linkChanged(l, initialized);
  }));
  return reported(load->promise.future(), "Load setup");
}

// The same signal starts and ends a load: while waiting, a link that is up begins the reading;
// afterwards, a link that goes down ends the load and a repeated up is ignored. With a down link
// at the start, the load either fails or keeps waiting, as whenNotConnected says.
void SetupService::linkChanged(const std::shared_ptr<Load>& load, bool initialized) {
  if (load_ != load) return;
  if (load->stage != Load::Stage::waitingForLink) {
    if (initialized) return;
    const std::string total = std::to_string(load->changes.size());
    finish(load, load->sent == 0
                     ? Error("link-lost", "the link went down before any setting was sent")
                     : Error("link-lost", "the link went down after " + std::to_string(load->sent) + " of " + total +
                                              " changed settings were sent; load the setup again to send the rest"));
    return;
  }
  if (!initialized) {
    if (load->whenNotConnected == WhenNotConnected::refuse) finish(load, notConnected());
    return;
  }
  // The stage moves on before the read starts, so a second up signal cannot start another read.
  load->stage = Load::Stage::readingCurrent;
  std::weak_ptr<Load> weak = load;
  currentValues().then(lifetime_.guard([this, weak](GlobalSettingDump current) {
    auto l = weak.lock();
    if (l && load_ == l && l->stage == Load::Stage::readingCurrent) startSending(l, current);
  }));
}

// Queues the slots whose current value differs: wanted 100 against 90 is sent, 64 against 64 is
// not. A slot absent from the setup counts as 0, and one absent from the current values is always
// sent.
void SetupService::startSending(const std::shared_ptr<Load>& load, const GlobalSettingDump& current) {
  for (const SetupSlot& slot : setupSlots(target_)) {
    const int wanted = load->setup.settings.find(slot.key).value_or(0);
    if (current.find(slot.key) != wanted) load->changes.push_back({slot, wanted});
  }
  load->stage = Load::Stage::sending;
  // Nothing to change is a success with 0 sent, and no step is published for it.
  if (load->changes.empty()) {
    finish(load, std::nullopt);
    return;
  }
  load->stepBegun = true;
  loadSteps_.add(LoadStep{load->step, false});
  sendNext(load);
}

// A change counts as sent once the MIDI service has taken it; the next
// goes out an interval after that. A send that failed ends the load there,
// with how many reached the interface: the link is most likely gone, and
// the next load sends the rest.
void SetupService::sendNext(const std::shared_ptr<Load>& load) {
  // Needs sent below the number of changes; an empty list never gets here, and the last
  // confirmation finishes instead of scheduling another send.
  const Load::Change& change = load->changes[load->sent];
  Future<Unit> sent = change.slot.channel
                          ? parameters_.updateChannelSetting(std::get<ChannelSetting>(change.slot.group.setting),
                                                             *change.slot.channel, change.value)
                          : parameters_.updateCommonSetting(std::get<CommonSetting>(change.slot.group.setting),
                                                            change.value);
  std::weak_ptr<Load> weak = load;
  sent.then(lifetime_.guard([this, weak](Unit) {
              auto l = weak.lock();
              if (!l || load_ != l) return;
              if (++l->sent == l->changes.size()) {
                finish(l, std::nullopt);
                return;
              }
              // The load may end during the pause, so it is looked up again when the timer fires.
              l->next = Timer(sendInterval, lifetime_.guard([this, weak] {
                                auto next = weak.lock();
                                if (next && load_ == next) sendNext(next);
                              }));
            }),
            lifetime_.guard([this, weak](Error e) {
              auto l = weak.lock();
              if (!l || load_ != l) return;
              // The failed change is not counted: a failure on the fourth of 10 reports 3 of 10.
              finish(l, Error("link-lost", "a send failed (" + e.message + ") after " + std::to_string(l->sent) +
                                               " of " + std::to_string(l->changes.size()) +
                                               " changed settings reached the " + modelName(target_) +
                                               "; load the setup again to send the rest"));
            }));
}

// Ends a load, with no error meaning success. The caller must pass its own pointer, not load_
// itself, which is emptied first. That reset comes before the promise settles, so a handler that
// starts the next load at once is not refused as busy.
void SetupService::finish(const std::shared_ptr<Load>& load, std::optional<Error> error) {
  if (load_ == load) load_.reset();
  load->next.cancel();
  load->link.cancel();
  // Publishes an end only for a step whose start was published, and only once.
  if (load->stepBegun) {
    load->stepBegun = false;
    loadSteps_.add(LoadStep{load->step, true});
  }
  if (error) {
    load->promise.reject(std::move(*error));
    return;
  }
  debugLog("MixerSetup sent: " + std::to_string(load->sent) + " changed settings.");
  load->promise.resolve(static_cast<int>(load->sent));
}

// The file is read and checked in full now, even if the load then waits for the link: a bad file
// sends nothing, and later edits to it have no effect on this load.
Future<int> SetupService::loadFile(const QString& path, WhenNotConnected whenNotConnected) {
  auto setup = readSetupFile(path, target_);
  if (!setup) return reported(Future<int>::failed(setup.error()), "Load setup");
  return apply(std::move(setup).value(), whenNotConnected, "Load setup " + quoted(QFileInfo(path).fileName()));
}

Future<Unit> SetupService::saveFile(const QString& path, Replacing replacing) {
  return reported(capture().flatMap([path, replacing](MixerSetup setup) {
    auto written = writeSetupFile(path, setup, replacing);
    return written ? Future<Unit>::value(Unit{}) : Future<Unit>::failed(written.error());
  }),
                  "Save setup");
}

Future<int> SetupService::loadPreset(const QString& name, WhenNotConnected whenNotConnected) {
  auto setup = presets_.read(name, target_);
  if (!setup) return reported(Future<int>::failed(setup.error()), "Load preset");
  return apply(std::move(setup).value(), whenNotConnected, "Load preset " + quoted(name));
}

Future<Unit> SetupService::saveAsPreset(const QString& name) {
  // A bad name is refused before anything is read.
  if (auto bad = PresetStore::checkName(name)) return reported(Future<Unit>::failed(*bad), "Save preset");
  // Points into this service instead of copying the store, so the lambda must not run once the
  // service is gone; capture answers through callbacks guarded by lifetime_.
  const PresetStore* presets = &presets_;
  return reported(capture().flatMap([presets, name](MixerSetup setup) {
    auto written = presets->write(name, setup);
    return written ? Future<Unit>::value(Unit{}) : Future<Unit>::failed(written.error());
  }),
                  "Save preset");
}

Result<Unit> SetupService::deletePreset(const QString& name) {
  auto removed = presets_.remove(name);
  if (!removed) debugLog("Delete preset failed: " + removed.error().message);
  return removed;
}

// Captures the current settings once and compares each stored preset with them. Several names may
// match, and a preset that cannot be read for this model is left out without failing the rest.
Future<std::vector<QString>> SetupService::matchingPresets() {
  const PresetStore* presets = &presets_;
  const Target target = target_;
  return capture().map([presets, target](MixerSetup current) {
    std::vector<QString> matching;
    for (const QString& name : presets->names()) {
      auto preset = presets->read(name, target);
      if (preset && preset.value().sameSettingsAs(current)) matching.push_back(name);
    }
    return matching;
  });
}

}  // namespace mix
