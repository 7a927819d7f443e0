#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <functional>

class QLineEdit;

namespace platform {

// An edit field. Its text changes in two ways only, and OnChange runs after
// every change, never for a text equal to the one held:
// - typed, pasted or deleted by the user: OnChange runs through the
//   application's event boundary, so an error it raises goes to the error box
//   and the field keeps the new text;
// - set by SetText from code: OnChange runs at once, inside the call, and an
//   error it raises is not caught: it leaves SetText (the new text already in
//   place) and ends the handler that set the text.
// The editing widget inside is private, so SetText is the only way to set the
// text from code; it is the field's focusProxy(), which takes the keys. The
// field holds texts of any length.
class TEdit : public QWidget {
  Q_OBJECT
 public:
  explicit TEdit(QWidget* parent = nullptr);

  QString Text() const;
  void SetText(const QString& text);
  void SelectAll();
  std::function<void()> OnChange;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* line_;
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
  void SetBackground(std::int32_t colour);
  void SetTextColour(const QColor& colour);
};

class TMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);
};

}  // namespace platform
