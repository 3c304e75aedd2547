#include "app_core/views/app/undo_commands.h"

namespace mix {

namespace {

QString itemText(const char* verb, const std::string& step) {
  const QString v = QString::fromLatin1(verb);
  return step.empty() ? v : v + QStringLiteral(" ") + QString::fromStdString(step);
}

}  // namespace

UndoCommands::UndoCommands(UndoHistoryService& history) : history_(history) {
  states_ = history_.state().listen(
      lifetime_.guard([this](const UndoHistoryService::State& s) { state_ = s; }));
}

QString UndoCommands::undoItemText() const { return itemText("Undo", state_.undoText); }
QString UndoCommands::redoItemText() const { return itemText("Redo", state_.redoText); }

// The history has logged what went wrong; a key pressed with nothing to
// undo needs no more.
void UndoCommands::undo() { history_.undo().then([](std::string) {}, [](Error) {}); }
void UndoCommands::redo() { history_.redo().then([](std::string) {}, [](Error) {}); }

}  // namespace mix
