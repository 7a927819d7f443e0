#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

// Texts that come from files or command lines, shown inside one-line
// messages. They are bytes, usually UTF-8.

// Control characters (below a blank, and DEL) as escapes: \n, \r, \t, or
// \xHH. A message that holds the text stays on one line.
std::string escapeControls(std::string_view text);

// The text in double quotes, its control characters, quotes and backslashes
// escaped, cut after `maxCharacters` characters (UTF-8 sequences kept whole)
// with "..." behind the closing quote, so a key of a megabyte gives a line a
// reader can take in.
std::string quoted(std::string_view text, std::size_t maxCharacters = 60);

}  // namespace foundation
