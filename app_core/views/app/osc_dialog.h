#pragma once

#include <QDialog>

#include "app_core/providers/preferences/preferences.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace mix {

class OscStatusService;
class PreferencesService;

// "Remote control (OSC)…": whether the program takes OSC, on which port,
// and whether from other computers, kept in the preferences; below them
// what the server says now (where it listens, or why it cannot). Apply
// writes the preferences, and the server follows them; a write that fails
// is shown and changes nothing. The dialog keeps no setting of its own: it
// starts from the preferences and shows the status as it comes.
class OscDialog : public QDialog {
  Q_OBJECT
public:
  OscDialog(PreferencesService& preferences, OscStatusService& status, QWidget* parent = nullptr);
  ~OscDialog() override;

  QCheckBox* enabledBox() const { return enabled_; }
  QSpinBox* portBox() const { return port_; }
  QCheckBox* otherComputersBox() const { return otherComputers_; }
  QLabel* warningLine() const { return warning_; }
  QLabel* statusLine() const { return status_; }
  QPushButton* applyButton() const { return apply_; }

  // What Apply writes: the preferences with the dialog's choices.
  Preferences chosen() const;
  void apply();

private:
  void showChoices(const Preferences& p);
  void updateWarning();

  PreferencesService& preferences_;
  QCheckBox* enabled_ = nullptr;
  QSpinBox* port_ = nullptr;
  QCheckBox* otherComputers_ = nullptr;
  QLabel* warning_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* apply_ = nullptr;
  Subscription statusValues_;
  Lifetime lifetime_;
};

}  // namespace mix
