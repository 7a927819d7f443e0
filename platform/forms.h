#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QScrollArea>

namespace platform {

class TMainMenu;

// A form: a window whose client area scrolls over content larger than it, with
// automatic scroll bars. Controls are children of Content(); their Left and
// Top are relative to the visible client area, as the form is scrolled.
class TForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm(QWidget* parent = nullptr);

  QWidget* Content() const { return content_; }
  QScrollArea* ScrollArea() const { return scroll_; }

  // Size of the scrolled content, before any control that sticks out of it.
  // When first shown, the window is sized so that the visible client area is
  // the content less the scroll positions set by then.
  void SetContentSize(int width, int height);
  // Vertical scroll position; may be set before the window is shown and is
  // applied once the geometry is final.
  void SetVertScrollPosition(int position);
  int VertScrollPosition() const;
  int HorzScrollPosition() const;
  // Grows the content to take in a shown control's right and bottom edges,
  // and shrinks it back when the control is hidden.
  void UpdateScrollRange();

  // Puts a control (a child of Content()) with its top-left corner at (left,
  // top) of the visible client area at the current scroll positions.
  void PlaceControl(QWidget* control, int left, int top);
  // A control's Left and Top: its place relative to the visible client area.
  QPoint ClientPos(const QWidget* control) const;

  void SetMenu(TMainMenu* menu);

  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void sizeToVisibleContent();
  void applyPendingScroll();

  QScrollArea* scroll_;
  QWidget* content_;
  QSize designSize_;
  int pendingVertPosition_ = -1;  // set before the geometry was final
  bool sized_ = false;
};

}  // namespace platform
