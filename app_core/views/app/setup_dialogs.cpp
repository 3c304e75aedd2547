/*
 * Turns each question or notice into one modal Qt dialog and the user's reply into a plain return
 * value. Nothing is kept between calls, so they may come in any order. Qt runs a nested event loop
 * while a dialog is open, so timers and other events are still handled before the caller gets its
 * answer. A cancelled file dialog gives an empty string, while text and item questions give
 * nullopt.
 */
#include "app_core/views/app/setup_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace mix {

QString QtSetupDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) {
  // A dialog of its own rather than the static call, for the default
  // suffix: "show" is saved as show.json, and it is show.json whose
  // replacement the dialog asks about.
  QFileDialog dialog(parent, caption, dir, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Added only to a name without a suffix: "show.txt" keeps its own ending.
  dialog.setDefaultSuffix(QStringLiteral("json"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString QtSetupDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

std::optional<QString> QtSetupDialogs::getText(QWidget* parent, const QString& title, const QString& label,
                                               const QString& text) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
  // The flag, not the text, tells a cancel from an answer: OK on an empty field returns an empty
  // string, which callers must handle apart from nullopt.
  if (!ok) return std::nullopt;
  return answer;
}

std::optional<QString> QtSetupDialogs::getItem(QWidget* parent, const QString& title, const QString& label,
                                               const QStringList& items) {
  bool ok = false;
  // Starts on the first item; false makes the list non-editable.
  const QString answer = QInputDialog::getItem(parent, title, label, items, 0, false, &ok);
  if (!ok) return std::nullopt;
  return answer;
}

bool QtSetupDialogs::confirm(QWidget* parent, const QString& title, const QString& text) {
  // No is the default button, so pressing Enter straight away does not confirm; any result but Yes
  // is false.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void QtSetupDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

void QtSetupDialogs::about(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::about(parent, title, text);
}

}  // namespace mix
