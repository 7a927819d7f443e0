#include "platform/menus.h"

#include "platform/application.h"

namespace platform {

namespace {
// No item has an accelerator: a "&" in a caption is shown as it stands.
QString literalCaption(const QString& caption) {
  QString escaped = caption;
  return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}
}  // namespace

TMainMenu::TMainMenu(QWidget* parent) : QMenuBar(parent) {}

QMenu* TMainMenu::AddItem(const QString& caption, const QString& objectName) {
  QMenu* menu = addMenu(literalCaption(caption));
  menu->setObjectName(objectName);
  return menu;
}

TMenuItem::TMenuItem(QMenu* menu, const QString& caption, const QString& objectName)
    : QAction(literalCaption(caption), menu) {
  setObjectName(objectName);
  menu->addAction(this);
  connect(this, &QAction::triggered, this, [this] {
    if (OnClick) Application().Dispatch(OnClick);
  });
}

}  // namespace platform
