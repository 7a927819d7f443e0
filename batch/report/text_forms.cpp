/*
 * Puts names, paths and table fields into the forms a report needs: readable text, HTML, CSV and
 * relative URLs, and reads CSV back into rows. The functions keep no state and work on bytes. Each
 * escape suits one kind of output, so a name shown in HTML goes through readableName and then
 * escapeHtml, while a link is built by relativeUrl from the raw path.
 */
#include "batch/report/text_forms.h"

#include <cstdio>

#include "foundation/message_text.h"

namespace report {
namespace {

// The length of the valid UTF-8 sequence at text[i], 0 for none.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  // C0 and C1 could only begin overlong forms, and F5 and above lie past U+10FFFF, so they fall
  // through to 0 along with stray continuation bytes. The narrower second-byte ranges shut out the
  // remaining overlong forms after E0 and F0, and values too large after F4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which would run past the end of a sequence cut short.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string readableName(std::string_view bytes) {
  const std::string escaped = foundation::escapeControls(bytes);
  std::string readable;
  for (std::size_t i = 0; i < escaped.size();) {
    const std::size_t length = sequenceLength(escaped, i);
    if (length > 0) {
      readable.append(escaped, i, length);
      i += length;
      continue;
    }
    char hex[5];
    // The cast keeps a negative char from widening to eight hex digits; hex has room for four
    // characters and the end. Only one byte is passed over, so a valid character after a broken
    // one survives: E2 followed by '(' gives \xE2(.
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(escaped[i]));
    readable += hex;
    ++i;
  }
  return readable;
}

// Each character is looked at once, so the '&' of an entity just written is not escaped again.
// Both quotes are replaced, so the text fits an attribute value quoted either way.
std::string escapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string csvField(std::string_view text) {
  // Spaces at either end are quoted too, as some readers trim them. The text a"b becomes "a""b",
  // and an empty text stays without quotes.
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

// Strict: an unclosed quote, a quote inside an unquoted field, text after a closing quote or a CR
// without LF gives none for the whole text. An empty text gives no rows, which is not a failure.
std::optional<std::vector<std::vector<std::string>>> parseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"' && field.empty()) {
      // A quoted field: up to the quote that is not doubled.
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
      // The field is not stored here; the separator or the end of the text that follows does that,
      // as for an unquoted one.
      if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') return std::nullopt;
      continue;
    }
    const char c = text[i];
    if (c == ',') {
      row.push_back(std::move(field));
      // A moved-from string or vector has no certain content, so it is cleared before the next
      // field or row uses it.
      field.clear();
      ++i;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return std::nullopt;
      i += c == '\r' ? 2 : 1;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else if (c == '"') {
      return std::nullopt;
    } else {
      field += c;
      ++i;
    }
  }
  // A last row without its line end.
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// Empty pieces are dropped, so "/a//b/" gives a and b. The pieces are views into `path`, which
// must outlive them. "." and ".." count as ordinary names, so relativeUrl needs paths already
// resolved.
std::vector<std::string_view> parts(std::string_view path) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) result.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return result;
}

std::string percentEncoded(std::string_view part) {
  std::string encoded;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      encoded += hex;
    }
  }
  return encoded;
}

}  // namespace

// `from` is a folder, and both paths must start at the same root. From /a/b/report to /a/b/out/x
// 1.png two parts are common, so one step up and the rest give ../out/x%201.png.
std::string relativeUrl(std::string_view from, std::string_view to) {
  const std::vector<std::string_view> base = parts(from);
  const std::vector<std::string_view> target = parts(to);
  std::size_t common = 0;
  while (common < base.size() && common < target.size() && base[common] == target[common]) ++common;
  std::string url;
  for (std::size_t i = common; i < base.size(); ++i) url += "../";
  for (std::size_t i = common; i < target.size(); ++i) {
    url += percentEncoded(target[i]);
    if (i + 1 < target.size()) url += '/';
  }
  // ':' is encoded too, so no name is taken for a scheme.
  return url.empty() ? "." : url;
}

std::vector<std::size_t> evenlySpread(std::size_t count, std::size_t wanted) {
  std::vector<std::size_t> indices;
  if (wanted >= count) {
    for (std::size_t i = 0; i < count; ++i) indices.push_back(i);
    return indices;
  }
  // Takes the middle of each of `wanted` equal stretches: 3 of 10 gives 10/6, 30/6 and 50/6, so 1,
  // 5 and 8. As wanted is below count here, the indices ascend without repeats and stay below
  // count; with 0 wanted the loop never divides.
  for (std::size_t k = 0; k < wanted; ++k) indices.push_back((2 * k + 1) * count / (2 * wanted));
  return indices;
}

}  // namespace report
