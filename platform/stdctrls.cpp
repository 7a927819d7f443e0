#include "platform/stdctrls.h"

#include <QSignalBlocker>

#include "platform/application.h"

namespace platform {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  // Typed changes arrive from the event loop, so they go through the event
  // boundary. Changes from code block this signal and run OnChange directly.
  // Qt signals every edit, also one that leaves the text as it was (a
  // selection typed or pasted over with the same characters): that is no
  // change.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& newText) {
    if (newText == lastText_) return;
    lastText_ = newText;
    if (OnChange) Application().dispatch(OnChange);
  });
}

void TEdit::SetText(const QString& newText) {
  if (newText == text()) return;
  {
    const QSignalBlocker quiet(this);
    setText(newText);
  }
  lastText_ = newText;
  // Inside the caller's handler: an error goes on to the caller.
  if (OnChange) OnChange();
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) Application().dispatch(OnClick);
  });
}

// Labels are opaque: without a colour of their own they paint the form's.
TLabel::TLabel(QWidget* parent) : QLabel(parent) { setAutoFillBackground(true); }

void TLabel::setBackground(std::int32_t colour) {
  const auto bits = static_cast<std::uint32_t>(colour);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF));
  setPalette(colours);
}

void TLabel::setTextColour(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, colour);
  setPalette(colours);
}

// Tab moves on to the next control rather than typing a tab character.
TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) { setTabChangesFocus(true); }

}  // namespace platform
