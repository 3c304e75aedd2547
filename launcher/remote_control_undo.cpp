// The bus's undo and redo: the history's state as four properties, and the
// two moves, answered with the step's text once it is sent.
#include <QDBusMessage>

#include "launcher/remote_control.h"

namespace mix {

namespace {

// A code not listed here, whatever it is, reaches the caller as SendFailed, so a new code of the
// history service needs its own line to be told apart.
const char* undoErrorFor(const Error& e) {
  if (e.code == "nothing-to-undo") return RemoteControl::errorNothingToUndo;
  if (e.code == "nothing-to-redo") return RemoteControl::errorNothingToRedo;
  if (e.code == "not-connected") return RemoteControl::errorNotInitialized;
  if (e.code == "busy") return RemoteControl::errorBusy;
  return RemoteControl::errorSendFailed;
}

}  // namespace

void RemoteControl::followUndo(Container& container) {
  auto& history = container.read(UndoHistoryService::provider);
  subscriptions_.push_back(history.state().listen(lifetime_.guard([this](const UndoHistoryService::State& s) {
    // The old state is copied first because undoText() and redoText() read undo_: it must hold the
    // new state before anything is announced. A step that changes only the text, with canUndo true
    // before and after, announces UndoText alone.
    const UndoHistoryService::State was = undo_;
    undo_ = s;
    if (s.canUndo != was.canUndo) announce("CanUndo", s.canUndo);
    if (s.canRedo != was.canRedo) announce("CanRedo", s.canRedo);
    if (s.undoText != was.undoText) announce("UndoText", undoText());
    if (s.redoText != was.redoText) announce("RedoText", redoText());
  })));
}

// The empty string never reaches the caller once moveInHistory() has marked the reply as delayed;
// the step's text follows in a message of its own.
QString RemoteControl::Undo() {
  moveInHistory(true);
  return {};
}

QString RemoteControl::Redo() {
  moveInHistory(false);
  return {};
}

void RemoteControl::moveInHistory(bool back) {
  if (!checkInitialized()) return;
  auto& history = container_->read(UndoHistoryService::provider);
  Future<std::string> moved = back ? history.undo() : history.redo();
  setDelayedReply(true);
  // message() and connection() are valid only while the call is being handled, so both are copied
  // for the callbacks, which may run after the slot has returned.
  const QDBusMessage call = message();
  QDBusConnection bus = connection();
  moved.then(
      [call, bus](std::string text) mutable {
        QDBusMessage reply = call.createReply();
        reply << QString::fromStdString(text);
        bus.send(reply);
      },
      [call, bus](Error e) mutable {
        bus.send(call.createErrorReply(QString::fromLatin1(undoErrorFor(e)), QString::fromStdString(e.message)));
      });
}

}  // namespace mix
