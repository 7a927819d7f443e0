#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "platform/exceptions.h"

namespace metafile_test {

enum class Failure { notValid, readError, tooLarge };

// A table case's label as a test name: letters and digits, the rest "_".
inline std::string testNameOf(std::string label) {
  for (char& ch : label) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return label;
}

inline const char* failureName(Failure f) {
  switch (f) {
    case Failure::notValid: return "EInvalidGraphic";
    case Failure::readError: return "EReadError";
    case Failure::tooLarge: return "EOutOfResources";
  }
  return "?";
}

// Runs `load` and checks that it fails as expected, with the exact message
// when one is given.
inline void expectFailure(const std::function<void()>& load, Failure expected, const std::string& message) {
  try {
    load();
    ADD_FAILURE() << "loaded, expected " << failureName(expected);
  } catch (const platform::EInvalidGraphic& e) {
    EXPECT_EQ(expected, Failure::notValid) << e.what();
    if (!message.empty()) {
      EXPECT_EQ(e.what(), message);
    }
  } catch (const platform::EReadError& e) {
    EXPECT_EQ(expected, Failure::readError) << e.what();
    if (!message.empty()) {
      EXPECT_EQ(e.what(), message);
    }
  } catch (const platform::EOutOfResources& e) {
    EXPECT_EQ(expected, Failure::tooLarge) << e.what();
    if (!message.empty()) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

}  // namespace metafile_test
