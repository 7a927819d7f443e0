#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>

namespace platform {

class TMenuItem;

class TMainMenu : public QMenuBar {
  Q_OBJECT
 public:
  explicit TMainMenu(QWidget* parent = nullptr);
  // A top-level item with a drop-down.
  QMenu* AddItem(const QString& caption, const QString& objectName);
};

// A command in a drop-down; OnClick runs through the event boundary.
class TMenuItem : public QAction {
  Q_OBJECT
 public:
  TMenuItem(QMenu* menu, const QString& caption, const QString& objectName);
  std::function<void()> OnClick;
};

}  // namespace platform
