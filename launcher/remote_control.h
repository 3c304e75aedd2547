#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app_core/providers/app_target.h"
#include "app_core/providers/history/undo_history_service.h"
#include "runtime/container.h"
#include "runtime/reactive/future.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

namespace mix {

// The running program's object on the user's session bus: scripts, hotkeys
// and stream decks read, change and watch every setting, send setups and
// raise the window through it. It reaches the mixer only through the
// services' operations and streams, as the screen does, and checks every
// argument before anything is sent: an answer is a value or an error of
// the names below, with a message for the user.
//
// Service  org.mixcontrol.MixControl.KR7 / .KR9 (the model's own program)
// Object   /org/mixcontrol/MixControl
// Iface    org.mixcontrol.MixControl1
//
// launcher/org.mixcontrol.MixControl1.xml is the interface as callers may
// rely on it, installed with the program. Only what is marked Q_SCRIPTABLE
// here is exported, so a public slot added for the program's own use never
// becomes a method on the bus; a test holds the two to each other.
class RemoteControl : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mixcontrol.MixControl1")
  Q_PROPERTY(QString LinkState READ linkState)
  Q_PROPERTY(QString Model READ model)
  Q_PROPERTY(QString FirmwareVersion READ firmwareVersion)
  Q_PROPERTY(QString Backend READ backend)
  // The undo history (remote_control_undo.cpp).
  Q_PROPERTY(bool CanUndo READ canUndo)
  Q_PROPERTY(bool CanRedo READ canRedo)
  Q_PROPERTY(QString UndoText READ undoText)
  Q_PROPERTY(QString RedoText READ redoText)
  Q_PROPERTY(bool WindowVisible READ windowVisible)

public:
  static constexpr const char* interfaceName = "org.mixcontrol.MixControl1";
  static constexpr const char* objectPath = "/org/mixcontrol/MixControl";
  // The errors; each reply carries one line saying what was wrong.
  static constexpr const char* errorUnknownSetting = "org.mixcontrol.MixControl1.Error.UnknownSetting";
  static constexpr const char* errorChannelOutOfRange = "org.mixcontrol.MixControl1.Error.ChannelOutOfRange";
  static constexpr const char* errorValueOutOfRange = "org.mixcontrol.MixControl1.Error.ValueOutOfRange";
  static constexpr const char* errorNotInitialized = "org.mixcontrol.MixControl1.Error.NotInitialized";
  static constexpr const char* errorRelativePath = "org.mixcontrol.MixControl1.Error.RelativePath";
  static constexpr const char* errorUnknownPreset = "org.mixcontrol.MixControl1.Error.UnknownPreset";
  static constexpr const char* errorSetupFailed = "org.mixcontrol.MixControl1.Error.SetupFailed";
  static constexpr const char* errorSendFailed = "org.mixcontrol.MixControl1.Error.SendFailed";
  static constexpr const char* errorNothingToUndo = "org.mixcontrol.MixControl1.Error.NothingToUndo";
  static constexpr const char* errorNothingToRedo = "org.mixcontrol.MixControl1.Error.NothingToRedo";
  static constexpr const char* errorBusy = "org.mixcontrol.MixControl1.Error.Busy";

  // The bus name of the program serving `target`: one program per model.
  static QString serviceName(Target target);

  // Shows and raises the window for `requester` (the caller's bus name),
  // with the caller's activation token, empty when it gave none.
  using Raiser = std::function<void(const QString& requester, const QString& token)>;
  // The longest token taken; the window systems' are far shorter.
  static constexpr int maximumTokenLength = 1024;

  // `backend`: what the program was asked to use ("alsa", "jack"), empty
  // when the machine chooses; `raise` shows and raises the window.
  RemoteControl(Target target, QString backend, Raiser raise);
  ~RemoteControl() override;

  // Follows the services of the app's container until detach(); before
  // attach the link reads as disconnected and the settings as not
  // initialised.
  void attach(Container& container);
  // Before the container goes.
  void detach();

  // Ends the program as closing its window does when the background mode
  // is off; called once the caller has its answer.
  void setQuitter(std::function<void()> quit) { quit_ = std::move(quit); }
  // Whether the window is shown, for WindowVisible; announced on a change.
  void setWindowVisible(bool visible);
  bool windowVisible() const { return windowVisible_; }

  // Exports the object on `bus`; false when the path is taken.
  bool exportOn(QDBusConnection bus);

  QString linkState() const { return linkState_; }
  QString model() const { return QString::fromStdString(modelName(target_)); }
  QString firmwareVersion() const { return firmware_; }
  // What runs: the requested service, else the one the plug-in reports,
  // else "auto" until it reports.
  QString backend() const;
  bool canUndo() const { return undo_.canUndo; }
  bool canRedo() const { return undo_.canRedo; }
  QString undoText() const { return QString::fromStdString(undo_.undoText); }
  QString redoText() const { return QString::fromStdString(undo_.redoText); }

public slots:
  Q_SCRIPTABLE int Get(const QString& name, int channel);
  Q_SCRIPTABLE void Set(const QString& name, int channel, int value);
  Q_SCRIPTABLE void LoadSetup(const QString& path);
  Q_SCRIPTABLE void SaveSetup(const QString& path);
  Q_SCRIPTABLE QStringList ListPresets();
  Q_SCRIPTABLE void ApplyPreset(const QString& name);
  Q_SCRIPTABLE void Raise();
  // Raise with the caller's activation token (XDG_ACTIVATION_TOKEN or
  // DESKTOP_STARTUP_ID), which a Wayland compositor asks for before it
  // activates the window; empty for none.
  Q_SCRIPTABLE void RaiseWithToken(const QString& token);
  // Answer the text of the step undone or redone, once it is sent.
  Q_SCRIPTABLE QString Undo();
  Q_SCRIPTABLE QString Redo();
  // Ends the program after the answer, whether the window is shown or not.
  Q_SCRIPTABLE void Quit();

signals:
  Q_SCRIPTABLE void SettingChanged(const QString& name, int channel, int value);
  Q_SCRIPTABLE void LinkStateChanged(const QString& state);

private:
  struct Setting;
  struct Link {
    bool paired = false;
    bool failed = false;
    bool initialized = false;
    bool retrying = false;
  };

  // The setting a caller names, or none after an error reply was sent.
  const Setting* checkedSetting(const QString& name, int channel);
  bool checkInitialized();
  bool checkAbsolute(const QString& path, const char* what);
  void followSettings(Container& container);
  void followLink(Container& container);
  void updateLinkState();
  void setFirmware(QString firmware);
  void askBackend();
  void followUndo(Container& container);
  void moveInHistory(bool back);
  // org.freedesktop.DBus.Properties.PropertiesChanged for one property, so
  // that a caller's cached value follows; Qt sends none by itself.
  void announce(const char* property, const QVariant& value);
  // A reply that waits for a future of the setup service.
  template <class T>
  void replyLater(Future<T> outcome, std::function<QVariant(const T&)> value);

  const Target target_;
  const QString requestedBackend_;
  const Raiser raise_;
  std::function<void()> quit_;
  bool windowVisible_ = false;
  // Where the object is exported; not connected before exportOn.
  QDBusConnection bus_{QString()};
  Container* container_ = nullptr;
  std::vector<Setting> settings_;
  // The latest value of each setting, by key, from the streams.
  std::map<std::string, int> values_;
  Link link_;
  QString linkState_ = QStringLiteral("disconnected");
  QString firmware_;
  QString reportedBackend_;
  UndoHistoryService::State undo_;
  std::vector<Subscription> subscriptions_;
  Lifetime lifetime_;
};

}  // namespace mix
