#include "platform/forms.h"

#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "platform/menus.h"

namespace platform {

TForm::TForm(QWidget* parent) : QMainWindow(parent), scroll_(new QScrollArea(this)), content_(new QWidget) {
  content_->setObjectName(QStringLiteral("content"));
  scroll_->setObjectName(QStringLiteral("scrollArea"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // The client area scrolls but takes no keyboard focus: the controls are
  // the only stops of the focus order.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(false);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setWidget(content_);
  setCentralWidget(scroll_);
}

void TForm::SetContentSize(int width, int height) {
  designSize_ = QSize(width, height);
  UpdateScrollRange();
}

void TForm::SetVertScrollPosition(int position) {
  if (isVisible()) {
    pendingVertPosition_ = -1;
    scroll_->verticalScrollBar()->setValue(position);
  } else {
    // Qt clamps a value set while the scroll range is not final yet.
    pendingVertPosition_ = position;
  }
}

int TForm::VertScrollPosition() const {
  if (!isVisible() && pendingVertPosition_ >= 0) return pendingVertPosition_;
  return scroll_->verticalScrollBar()->value();
}

int TForm::HorzScrollPosition() const { return scroll_->horizontalScrollBar()->value(); }

void TForm::UpdateScrollRange() {
  int right = designSize_.width();
  int bottom = designSize_.height();
  for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisibleTo(content_)) continue;
    const QRect place = child->geometry();
    right = std::max(right, place.x() + place.width());
    bottom = std::max(bottom, place.y() + place.height());
  }
  content_->resize(right, bottom);
}

void TForm::PlaceControl(QWidget* control, int left, int top) {
  control->move(left + HorzScrollPosition(), top + VertScrollPosition());
}

QPoint TForm::ClientPos(const QWidget* control) const {
  return control->pos() - QPoint(HorzScrollPosition(), VertScrollPosition());
}

void TForm::SetMenu(TMainMenu* menu) { setMenuBar(menu); }

void TForm::setVisible(bool visible) {
  if (visible && !sized_) {
    sized_ = true;
    sizeToVisibleContent();
  }
  QMainWindow::setVisible(visible);
}

// Frames, scroll bars and menu bars differ between desktops, so the window is
// sized from what its content should show, not from a stored outer size.
void TForm::sizeToVisibleContent() {
  if (!designSize_.isValid()) return;
  const int vert = std::max(0, VertScrollPosition());
  const int horz = std::max(0, HorzScrollPosition());
  const QSize visible(std::max(1, designSize_.width() - horz), std::max(1, designSize_.height() - vert));
  const int vertBar = scroll_->verticalScrollBar()->sizeHint().width();
  const int horzBar = scroll_->horizontalScrollBar()->sizeHint().height();
  const int frame = 2 * scroll_->frameWidth();
  const QSize area(visible.width() + frame + (vert > 0 ? vertBar : 0),
                   visible.height() + frame + (horz > 0 ? horzBar : 0));
  int menuHeight = 0;
  if (QWidget* bar = menuWidget()) menuHeight = bar->heightForWidth(area.width());
  if (menuHeight < 0) menuHeight = menuWidget()->sizeHint().height();
  resize(area.width(), area.height() + menuHeight);
}

void TForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (pendingVertPosition_ < 0) return;
  scroll_->verticalScrollBar()->setValue(pendingVertPosition_);
  // A window manager may still change the geometry once the window is
  // mapped: set the position once more when the events of showing are done.
  QTimer::singleShot(0, this, &TForm::applyPendingScroll);
}

void TForm::applyPendingScroll() {
  if (pendingVertPosition_ < 0) return;
  scroll_->verticalScrollBar()->setValue(pendingVertPosition_);
  pendingVertPosition_ = -1;
}

}  // namespace platform
