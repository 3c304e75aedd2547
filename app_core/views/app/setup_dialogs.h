#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace mix {

// The questions the setup menu asks the user and the answers it shows, so
// that tests can stand in for the user; the program uses Qt's dialogs. A
// cancelled question is an empty name or none.
class SetupDialogs {
public:
  virtual ~SetupDialogs() = default;

  virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) = 0;
  virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) = 0;
  virtual std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label,
                                         const QString& text) = 0;
  // One of `items`, none of them typed in.
  virtual std::optional<QString> getItem(QWidget* parent, const QString& title, const QString& label,
                                         const QStringList& items) = 0;
  // Yes or no, no being the default.
  virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void about(QWidget* parent, const QString& title, const QString& text) = 0;
};

// Qt's own dialogs, each run to its end before the call returns.
class QtSetupDialogs : public SetupDialogs {
public:
  QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override;
  QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override;
  std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label,
                                 const QString& text) override;
  std::optional<QString> getItem(QWidget* parent, const QString& title, const QString& label,
                                 const QStringList& items) override;
  bool confirm(QWidget* parent, const QString& title, const QString& text) override;
  void warning(QWidget* parent, const QString& title, const QString& text) override;
  void about(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace mix
