#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <utility>

namespace mix::test {

// A dbus-daemon of the test's own that stands in for the system bus: it
// lets every client own any name and call anything, as the tests need.
class PrivateSystemBus {
public:
  // `program`: the daemon; another only for the tests of a daemon that
  // cannot start.
  explicit PrivateSystemBus(QString program = QStringLiteral("dbus-daemon")) : program_(std::move(program)) {}
  ~PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  // Starts the daemon and waits until it prints its address. Returns an
  // explanation on failure, an empty text on success.
  QString start();
  void stop();

  const QString& address() const { return address_; }

private:
  // Named by hand: the default name follows the application name, whose
  // blanks a bus address cannot carry.
  QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/power-plugin-bus-XXXXXX")};
  QString program_;
  QProcess daemon_;
  QString address_;
};

}  // namespace mix::test
