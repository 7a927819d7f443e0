#pragma once

#include <string>
#include <vector>

namespace batch {

// The names of a list of inputs, as find or ls write them: one a line, or
// each ended by a NUL byte (find -print0) when `separator` is '\0'. Names are
// the bytes between the separators, whatever they hold (a blank, a '\r', a
// newline in NUL mode); empty ones are no names. `path` "-" is stdin; any
// other is opened as it is, a pipe such as <(find ...) included. Throws
// UsageError when the list cannot be read, or for a name longer than a path
// can be or a list larger than 1 GiB (a device that never ends).
std::vector<std::string> readNameList(const std::string& path, char separator);
// The same from an open descriptor; `shown` names it in messages.
std::vector<std::string> readNameList(int fd, const std::string& shown, char separator);

}  // namespace batch
