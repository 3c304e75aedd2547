#pragma once

#include <QDialog>
#include <QString>

#include "app_core/providers/app_target.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

class QCheckBox;
class QLabel;

namespace mix {

class PreferencesService;
struct Preferences;

// "Preferences…" of the context menu: the background mode's three switches.
// Each shows the preferences' stream and a click changes the preference
// through the service, which writes the file; the login entry follows
// "Start at login" and "Start hidden". What cannot be done (the file or the
// entry cannot be written, an entry the user edited is left alone, no tray
// on this desktop) is said in the dialog's note, and a switch that could
// not be changed goes back.
class PreferencesDialog : public QDialog {
public:
  // `served`: the model the login entry starts; `autostartPath`: where the
  // entry goes; `trayAvailable`: whether the desktop has a tray for the icon.
  PreferencesDialog(Target served, PreferencesService& preferences, QString autostartPath, bool trayAvailable,
                    QWidget* parent = nullptr);
  ~PreferencesDialog() override;

  QCheckBox* keepRunning() const { return keepRunning_; }
  QCheckBox* startAtLogin() const { return startAtLogin_; }
  QCheckBox* startHidden() const { return startHidden_; }
  // What the note under the switches says; empty when nothing needs saying.
  QString note() const;

  static QString noTrayText();

private:
  void display(const Preferences& p);
  void clicked();
  void say(const QString& problem);

  const Target served_;
  PreferencesService& preferences_;
  const QString autostartPath_;
  const bool trayAvailable_;
  QCheckBox* keepRunning_;
  QCheckBox* startAtLogin_;
  QCheckBox* startHidden_;
  QLabel* note_;
  QString problem_;
  Subscription shown_;
  Lifetime lifetime_;
};

}  // namespace mix
