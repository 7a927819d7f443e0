#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdint>
#include <functional>

namespace platform {

// An edit field. OnChange runs after every change of the text: typed by the
// user (through the application's event boundary) or set by SetText, which
// runs it at once, inside the call, unless the text is unchanged.
class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TEdit(QWidget* parent = nullptr);
  QString Text() const { return text(); }
  void SetText(const QString& text);
  std::function<void()> OnChange;

 private:
  QString lastText_;  // the text OnChange last saw
};

class TButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TButton(QWidget* parent = nullptr);
  std::function<void()> OnClick;  // runs through the event boundary
  std::int32_t Tag = 0;
};

class TLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TLabel(QWidget* parent = nullptr);
  // Own background colour (0x00BBGGRR); without it the label takes the form's.
  void setBackground(std::int32_t colour);
  void setTextColour(const QColor& colour);
};

class TMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);
};

}  // namespace platform
