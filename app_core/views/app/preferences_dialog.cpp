/*
 * Keeps three check boxes and a note in step with the preferences stream, and turns a click into a
 * changed set of preferences. A report goes through display(), which sets the boxes and then has
 * say() rebuild the note. A click goes through clicked(), which updates the login entry if need be
 * and then hands the set to the service; a failure of either ends in display() with the former
 * values. problem_ carries the failure's text between these paths.
 */
#include "app_core/views/app/preferences_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>
#include <utility>

#include "app_core/providers/preferences/autostart_entry.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "app_core/providers/setup/setup_file.h"

namespace mix {

namespace {

QString editedEntryText(const QString& path) {
  return QStringLiteral("The login entry %1 was changed outside this program; it is left as it is.")
      .arg(QString::fromStdString(shownPath(path)));
}

}  // namespace

QString PreferencesDialog::noTrayText() {
  return QStringLiteral(
      "No system tray was found on this desktop. With the window closed, start the program again or run "
      "\"mixcontrol show\" to bring it back.");
}

PreferencesDialog::PreferencesDialog(Target served, PreferencesService& preferences, QString autostartPath,
                                     bool trayAvailable, QWidget* parent)
    : QDialog(parent),
      served_(served),
      preferences_(preferences),
      autostartPath_(std::move(autostartPath)),
      trayAvailable_(trayAvailable) {
  setWindowTitle(QStringLiteral("Preferences"));
  keepRunning_ = new QCheckBox(QStringLiteral("Keep running in the background when the window is closed"), this);
  startAtLogin_ = new QCheckBox(QStringLiteral("Start at login"), this);
  startHidden_ = new QCheckBox(QStringLiteral("Start hidden"), this);
  keepRunning_->setObjectName(QStringLiteral("keepRunning"));
  startAtLogin_->setObjectName(QStringLiteral("startAtLogin"));
  startHidden_->setObjectName(QStringLiteral("startHidden"));
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("note"));
  note_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : {static_cast<QWidget*>(keepRunning_), static_cast<QWidget*>(startAtLogin_),
                     static_cast<QWidget*>(startHidden_), static_cast<QWidget*>(note_), static_cast<QWidget*>(buttons)})
    layout->addWidget(w);
  // setChecked emits toggled but not clicked, so display() can set the boxes without leading back
  // to clicked().
  for (QCheckBox* box : {keepRunning_, startAtLogin_, startHidden_})
    connect(box, &QCheckBox::clicked, this, [this] { clicked(); });
  // Subscribed last, because a report runs display(), which needs the boxes and the note to exist.
  shown_ = preferences_.preferences().listen(lifetime_.guard([this](const Preferences& p) { display(p); }));
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::display(const Preferences& p) {
  for (auto [box, on] : {std::pair{keepRunning_, p.keepRunningInBackground}, std::pair{startAtLogin_, p.startAtLogin},
                         std::pair{startHidden_, p.startHidden}}) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
  }
  // After the boxes, because say() reads keepRunning_ to decide on the tray line. Passing problem_
  // again keeps a failure's message when a report arrives.
  say(problem_);
}

QString PreferencesDialog::note() const { return note_->text(); }

void PreferencesDialog::say(const QString& problem) {
  problem_ = problem;
  QStringList lines;
  if (!problem_.isEmpty()) lines << problem_;
  if (keepRunning_->isChecked() && !trayAvailable_) lines << noTrayText();
  // An edited entry is mentioned only when there is no problem to tell. With keepRunning_ checked,
  // no tray and an edited entry, the note has two lines.
  if (problem_.isEmpty() && readAutostartEntry(autostartPath_, served_) == AutostartEntryState::edited)
    lines << editedEntryText(autostartPath_);
  note_->setText(lines.join(QLatin1Char('\n')));
  note_->setVisible(!lines.isEmpty());
}

void PreferencesDialog::clicked() {
  const Preferences before = preferences_.current();
  Preferences wanted = before;
  wanted.keepRunningInBackground = keepRunning_->isChecked();
  wanted.startAtLogin = startAtLogin_->isChecked();
  wanted.startHidden = startHidden_->isChecked();
  // The entry first: a switch whose entry cannot be written does not stay
  // on in the file either; and the entry goes back when the file cannot
  // take the switch.
  if (wanted.startAtLogin != before.startAtLogin || wanted.startHidden != before.startHidden) {
    const auto entry = applyAutostartEntry(autostartPath_, served_, wanted);
    if (!entry) {
      // Nothing has been handed to the service yet, so setting the boxes back is enough to drop
      // the click.
      problem_ = QString::fromStdString(entry.error().message);
      return display(before);
    }
  }
  // Cleared before the change, since a report that follows from it runs display(), which would say
  // the old problem again.
  problem_.clear();
  preferences_.change(wanted).then({}, lifetime_.guard([this, before](Error e) {
    applyAutostartEntry(autostartPath_, served_, before);
    problem_ = QString::fromStdString(e.message);
    display(before);
  }));
  // problem_ and not an empty text: if the failure handler has already run, its message stays.
  say(problem_);
}

}  // namespace mix
