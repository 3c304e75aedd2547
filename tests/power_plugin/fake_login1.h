#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <mutex>
#include <vector>

namespace mix::test {

// Just enough of logind's Manager for the sleep/wake plug-in: Inhibit hands
// out the write end of a pipe and keeps the read end, so a lock counts as
// released once every copy of the write end is closed (the read end then
// sees end-of-file), and PrepareForSleep can be emitted at will.
class FakeLogin1 : public QDBusVirtualObject {
public:
  struct Lock {
    QString what;
    QString who;
    QString why;
    QString mode;
  };

  explicit FakeLogin1(QDBusConnection bus);
  ~FakeLogin1() override;

  // Exports the manager object and takes logind's name on the bus.
  bool publish();
  void emitPrepareForSleep(bool start);

  int inhibitCalls() const;
  int heldLocks() const;
  std::vector<Lock> locks() const;
  // Starts the count afresh, closing what earlier tests left behind.
  void reset();

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
  QDBusConnection bus_;
  mutable std::mutex mutex_;
  std::vector<Lock> locks_;
  std::vector<int> readEnds_;
};

}  // namespace mix::test
