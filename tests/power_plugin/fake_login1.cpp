/*
 * Answers Inhibit calls on the given bus connection and lets a test see which locks are still
 * held. handleMessage records each call's arguments together with a pipe's read end, and heldLocks
 * later polls those read ends. The mutex guards both lists, which grow together and are emptied
 * together by reset.
 */
#include "power_plugin/fake_login1.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace mix::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// The zero timeout makes this a look, not a wait. poll reports POLLHUP without being asked, once
// the last write end is closed; a poll that fails counts the lock as still held.
bool writersGone(int readEnd) {
  pollfd p{readEnd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

}  // namespace

FakeLogin1::FakeLogin1(QDBusConnection bus) : bus_(std::move(bus)) {}

FakeLogin1::~FakeLogin1() {
  bus_.unregisterObject(kPath);
  bus_.unregisterService(kService);
  reset();
}

bool FakeLogin1::publish() {
  // The object goes up before the name, so a client that sees the name finds the object behind it.
  return bus_.registerVirtualObject(kPath, this) && bus_.registerService(kService);
}

void FakeLogin1::emitPrepareForSleep(bool start) {
  bus_.send(QDBusMessage::createSignal(kPath, kManager, QStringLiteral("PrepareForSleep")) << start);
}

int FakeLogin1::inhibitCalls() const {
  std::lock_guard lock(mutex_);
  // Counts the locks handed out since the last reset, released ones included.
  return static_cast<int>(locks_.size());
}

int FakeLogin1::heldLocks() const {
  std::lock_guard lock(mutex_);
  int held = 0;
  for (int fd : readEnds_) held += writersGone(fd) ? 0 : 1;
  return held;
}

std::vector<FakeLogin1::Lock> FakeLogin1::locks() const {
  std::lock_guard lock(mutex_);
  return locks_;
}

void FakeLogin1::reset() {
  std::lock_guard lock(mutex_);
  for (int fd : readEnds_) ::close(fd);
  readEnds_.clear();
  locks_.clear();
}

QString FakeLogin1::introspect(const QString&) const {
  return QStringLiteral(R"(<interface name="org.freedesktop.login1.Manager">
  <method name="Inhibit">
    <arg name="what" type="s" direction="in"/>
    <arg name="who" type="s" direction="in"/>
    <arg name="why" type="s" direction="in"/>
    <arg name="mode" type="s" direction="in"/>
    <arg name="fd" type="h" direction="out"/>
  </method>
  <signal name="PrepareForSleep">
    <arg name="start" type="b"/>
  </signal>
</interface>
)");
}

bool FakeLogin1::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  // Insisting on four strings makes args[0] to args[3] below valid. Returning false leaves the
  // error reply to QtDBus.
  if (message.interface() != kManager || message.member() != QStringLiteral("Inhibit") ||
      message.signature() != QStringLiteral("ssss")) {
    return false;
  }
  int ends[2];
  // Without O_CLOEXEC a program started meanwhile could inherit the write end and keep the lock
  // looking held.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("pipe failed")));
    return true;
  }
  const QList<QVariant> args = message.arguments();
  {
    // Recorded before the reply goes out, so a client that has its lock is already counted.
    std::lock_guard lock(mutex_);
    locks_.push_back({args[0].toString(), args[1].toString(), args[2].toString(), args[3].toString()});
    readEnds_.push_back(ends[0]);
  }
  // The descriptor object holds its own duplicate; ours is closed at once.
  QDBusUnixFileDescriptor writeEnd(ends[1]);
  ::close(ends[1]);
  connection.send(message.createReply(QVariant::fromValue(writeEnd)));
  return true;
}

}  // namespace mix::test
