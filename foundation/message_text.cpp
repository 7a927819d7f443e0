/*
 * Turns text of unknown content into something that fits in a one-line message. Both public
 * functions pass bytes through appendEscaped, and quoted also counts characters so that it can
 * stop early.
 */
#include "foundation/message_text.h"

namespace foundation {
namespace {

void appendEscaped(std::string& out, char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte >= 0x20 && byte != 0x7F) {
    out += ch;
    return;
  }
  switch (ch) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  constexpr char hex[] = "0123456789ABCDEF";
  out += "\\x";
  out += hex[byte >> 4];
  out += hex[byte & 0xF];
}

// Continuation bytes of a UTF-8 sequence: 10xxxxxx.
bool continuesCharacter(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) appendEscaped(out, ch);
  return out;
}

std::string quoted(std::string_view text, std::size_t maxCharacters) {
  std::string out = "\"";
  std::size_t characters = 0;
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    const char ch = text[at];
    // Only a byte that starts a character is counted, so a cut never splits a sequence. With
    // maxCharacters 2, "aéb" breaks at the b, after both bytes of é.
    if (!continuesCharacter(ch) && characters++ == maxCharacters) break;
    if (ch == '"' || ch == '\\') out += '\\';
    appendEscaped(out, ch);
  }
  out += '"';
  if (at < text.size()) out += "...";
  return out;
}

}  // namespace foundation
