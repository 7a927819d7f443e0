#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Names, which are the system's bytes, as the report's HTML, CSV and links
// take them. No Qt.
namespace report {

// The name as a person reads it: valid UTF-8 as it is, each byte of an
// invalid sequence as \xHH and control characters as escapes (\n, \t, ...).
std::string readableName(std::string_view bytes);

// Text for HTML content and attribute values: & < > " ' as references.
std::string escapeHtml(std::string_view text);

// One CSV field by RFC 4180: in double quotes, its own doubled, when it holds
// a comma, a quote, a CR or LF, or a blank at either end; as it is otherwise.
std::string csvField(std::string_view text);

// The rows of a CSV text by RFC 4180, each its fields unquoted: the reader
// of what csvField writes. Rows end in CRLF or LF; none when a quoted field
// is not closed or a quote stands inside a field without quotes.
std::optional<std::vector<std::vector<std::string>>> parseCsv(std::string_view text);

// A relative URL of the path `to` from the folder `from` (both absolute and
// clean, their links resolved), each byte but the unreserved ones and '/'
// percent-encoded, so that any name reaches its file.
std::string relativeUrl(std::string_view from, std::string_view to);

// `wanted` indices of 0..count-1 spread evenly, in order: the middle of each
// of `wanted` equal parts; all of them when wanted >= count.
std::vector<std::size_t> evenlySpread(std::size_t count, std::size_t wanted);

}  // namespace report
