#include "segmentation/number_text.h"

namespace segmentation {

namespace {

int digitValue(char ch, std::uint32_t radix) {
  int value = -1;
  if (ch >= '0' && ch <= '9') {
    value = ch - '0';
  } else if (radix == 16 && ch >= 'a' && ch <= 'f') {
    value = ch - 'a' + 10;
  } else if (radix == 16 && ch >= 'A' && ch <= 'F') {
    value = ch - 'A' + 10;
  }
  return value;
}

struct Reading {
  std::int32_t value;
  bool whole;  // every character was read, at least one digit among them
};

Reading read(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;

  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }

  std::uint32_t radix = 10;
  if (at < text.size() && (text[at] == '$' || text[at] == 'x' || text[at] == 'X')) {
    radix = 16;
    ++at;
  } else if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    radix = 16;
    at += 2;
  }

  // One more digit is taken only while the number so far stays below this cap,
  // so at most ten decimal or eight significant hexadecimal digits count.
  const std::uint32_t cap = radix == 10 ? 214748364u : 0x0FFFFFFFu;
  std::uint32_t value = 0;
  const std::size_t firstDigit = at;
  while (at < text.size()) {
    const int digit = digitValue(text[at], radix);
    if (digit < 0 || value > cap) break;
    value = value * radix + static_cast<std::uint32_t>(digit);
    ++at;
  }

  // A text that does not end in its digits loses its sign.
  const bool whole = at == text.size() && at > firstDigit;
  if (at == text.size() && negative) value = 0u - value;
  return {static_cast<std::int32_t>(value), whole};
}

}  // namespace

std::int32_t readInteger(std::string_view text) { return read(text).value; }

bool isWholeNumber(std::string_view text) { return read(text).whole; }

std::string writeInteger(std::int32_t value) { return std::to_string(value); }

}  // namespace segmentation
