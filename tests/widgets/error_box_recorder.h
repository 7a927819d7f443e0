#pragma once

#include <QString>
#include <vector>

#include "platform/application.h"

// Records the error boxes shown while it lives, in place of the modal box.
class ErrorBoxRecorder {
 public:
  struct Box {
    QString caption;
    QString text;
  };
  ErrorBoxRecorder() {
    platform::Application().SetErrorBoxPresenter(
        [this](const QString& caption, const QString& text) { boxes.push_back({caption, text}); });
  }
  ~ErrorBoxRecorder() { platform::Application().SetErrorBoxPresenter(nullptr); }
  ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
  ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

  std::vector<Box> boxes;
};
