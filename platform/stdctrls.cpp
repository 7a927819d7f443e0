#include "platform/stdctrls.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <climits>

#include "platform/application.h"
#include "platform/pixels_of.h"

namespace platform {

TEdit::TEdit(QWidget* parent) : QWidget(parent), line_(new QLineEdit(this)) {
  // Qt's line edit cuts texts at 32767 characters by default.
  line_->setMaxLength(INT_MAX);
  setFocusPolicy(line_->focusPolicy());
  setFocusProxy(line_);
  // Typed changes arrive from the event loop, so they go through the event
  // boundary. Changes from code block this signal and run OnChange directly.
  // Qt signals every edit, also one that leaves the text as it was (a
  // selection typed or pasted over with the same characters): that is no
  // change.
  connect(line_, &QLineEdit::textChanged, this, [this](const QString& newText) {
    if (newText == lastText_) return;
    lastText_ = newText;
    if (OnChange) Application().Dispatch(OnChange);
  });
}

QString TEdit::Text() const { return line_->text(); }

void TEdit::SetText(const QString& newText) {
  if (newText == line_->text()) return;
  {
    const QSignalBlocker quiet(line_);
    line_->setText(newText);
  }
  lastText_ = newText;
  // Inside the caller's handler: an error goes on to the caller.
  if (OnChange) OnChange();
}

void TEdit::SelectAll() { line_->selectAll(); }

void TEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  line_->setGeometry(rect());
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) Application().Dispatch(OnClick);
  });
}

// Labels are opaque: without a colour of their own they paint the form's.
TLabel::TLabel(QWidget* parent) : QLabel(parent) { setAutoFillBackground(true); }

void TLabel::SetBackground(std::int32_t colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, qColourOf(colour));
  setPalette(colours);
}

void TLabel::SetTextColour(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, colour);
  setPalette(colours);
}

// Tab moves on to the next control rather than typing a tab character.
TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) { setTabChangesFocus(true); }

}  // namespace platform
