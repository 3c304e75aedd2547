/*
 * Turns the OSC status stream into a single warning box: a new open address sets the text and
 * raises the box, while a closed or empty one only forgets the last address warned of.
 */
#include "app_core/views/app/osc_open_warning.h"

#include "app_core/providers/osc/osc_status_service.h"

namespace mix {

QString OscOpenWarning::textFor(const std::string& listening) {
  return QStringLiteral("OSC is listening on %1: any computer on this network can change the mixer.")
      .arg(QString::fromStdString(listening));
}

OscOpenWarning::OscOpenWarning(OscStatusService& status, QWidget* window) : window_(window) {
  status_ = status.status().listen(lifetime_.guard([this](const OscStatus& s) {
    if (!s.open || s.listening.empty()) {
      warned_.clear();
      return;
    }
    if (s.listening == warned_) return;
    warned_ = s.listening;
    // box_ turns null by itself when the user closes the box, as WA_DeleteOnClose deletes it; an
    // address that changes while the box is open reuses it.
    if (!box_) {
      box_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remote control (OSC)"), QString(),
                             QMessageBox::Ok, window_);
      box_->setAttribute(Qt::WA_DeleteOnClose);
      box_->setObjectName(QStringLiteral("oscOpenWarning"));
      box_->setModal(false);
    }
    box_->setText(textFor(s.listening));
    box_->show();
    box_->raise();
  }));
}

OscOpenWarning::~OscOpenWarning() { delete box_.data(); }

}  // namespace mix
