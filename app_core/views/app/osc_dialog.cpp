/*
 * Builds a small settings form for OSC from the stored preferences and turns the form back into
 * preferences when Apply is clicked. Toggling a box changes only the form itself; nothing is
 * written until apply() passes the result of chosen() to the preferences service. The status label
 * has two sources: values from the status stream, and the message of a write that failed.
 * Whichever comes last replaces the other.
 */
#include "app_core/views/app/osc_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app_core/providers/osc/osc_status_service.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "app_core/views/app/osc_open_warning.h"

namespace mix {

namespace {

// The order of the tests matters: an error wins even when an address is also set, and `open`
// counts only once `listening` is known to be non-empty.
QString statusText(const OscStatus& s) {
  if (!s.error.empty()) return QString::fromStdString(s.error);
  if (s.listening.empty()) return QStringLiteral("OSC is off: nothing listens.");
  if (s.open) return OscOpenWarning::textFor(s.listening);
  return QStringLiteral("OSC is listening on %1 (this computer only).").arg(QString::fromStdString(s.listening));
}

}  // namespace

OscDialog::OscDialog(PreferencesService& preferences, OscStatusService& status, QWidget* parent)
    : QDialog(parent), preferences_(preferences) {
  setWindowTitle(QStringLiteral("Remote control (OSC)"));
  enabled_ = new QCheckBox(QStringLiteral("Take remote control over OSC"), this);
  enabled_->setObjectName(QStringLiteral("oscEnabled"));
  port_ = new QSpinBox(this);
  port_->setObjectName(QStringLiteral("oscPort"));
  // The spin box clamps to this range, so a stored port of 0 would show as 1, and the next Apply
  // would write 1.
  port_->setRange(1, 65535);
  otherComputers_ = new QCheckBox(QStringLiteral("Allow other computers"), this);
  otherComputers_->setObjectName(QStringLiteral("oscAllowOtherComputers"));
  warning_ = new QLabel(QStringLiteral("Any computer on this network will be able to change the mixer: OSC has "
                                       "no password."),
                        this);
  warning_->setObjectName(QStringLiteral("oscWarning"));
  warning_->setWordWrap(true);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("oscStatus"));
  status_->setWordWrap(true);

  auto* form = new QFormLayout;
  form->addRow(enabled_);
  form->addRow(QStringLiteral("UDP port"), port_);
  form->addRow(otherComputers_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
  apply_ = buttons->button(QDialogButtonBox::Apply);
  connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(warning_);
  layout->addWidget(status_);
  layout->addWidget(buttons);

  connect(enabled_, &QCheckBox::toggled, this, [this] { updateWarning(); });
  connect(otherComputers_, &QCheckBox::toggled, this, [this] { updateWarning(); });
  showChoices(preferences_.current());
  statusValues_ = status.status().listen(lifetime_.guard([this](const OscStatus& s) { status_->setText(statusText(s)); }));
}

OscDialog::~OscDialog() = default;

void OscDialog::showChoices(const Preferences& p) {
  enabled_->setChecked(p.oscEnabled);
  port_->setValue(p.oscPort);
  otherComputers_->setChecked(p.oscAllowOtherComputers);
  // Needed although the boxes' signals lead here too: `toggled` fires only on a change, so a box
  // already in the stored state would leave the port field and the warning unset.
  updateWarning();
}

void OscDialog::updateWarning() {
  port_->setEnabled(enabled_->isChecked());
  otherComputers_->setEnabled(enabled_->isChecked());
  // With OSC off, the second box may stay checked but greyed; the warning is hidden then, while
  // chosen() still keeps that choice and the port.
  warning_->setVisible(enabled_->isChecked() && otherComputers_->isChecked());
}

Preferences OscDialog::chosen() const {
  // Read afresh rather than kept from construction, so preferences changed elsewhere while the
  // dialog is open are not written back with old values.
  Preferences p = preferences_.current();
  p.oscEnabled = enabled_->isChecked();
  p.oscPort = port_->value();
  p.oscAllowOtherComputers = otherComputers_->isChecked();
  return p;
}

void OscDialog::apply() {
  preferences_.change(chosen()).then([](Unit) {}, lifetime_.guard([this](Error e) {
                                       status_->setText(QString::fromStdString(e.message));
                                     }));
}

}  // namespace mix
