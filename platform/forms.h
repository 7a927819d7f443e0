#pragma once

#include <QMainWindow>
#include <QScrollArea>

namespace platform {

class TMainMenu;

// A form: a window whose client area scrolls over content larger than it, with
// automatic scroll bars. Controls are children of content(); their Left and
// Top are relative to the visible client area, as the form is scrolled.
class TForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm(QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  QScrollArea* scrollArea() const { return scroll_; }

  // Size of the scrolled content, before any control that sticks out of it.
  void setContentSize(int width, int height);
  // Vertical scroll position; may be set before the window is shown and is
  // applied once the geometry is final.
  void setVertScrollPosition(int position);
  int vertScrollPosition() const;
  int horzScrollPosition() const;
  // Grows the content to take in a shown control's right and bottom edges,
  // and shrinks it back when the control is hidden.
  void updateScrollRange();

  void setMenu(TMainMenu* menu);

 private:
  QScrollArea* scroll_;
  QWidget* content_;
  QSize designSize_;
};

}  // namespace platform
