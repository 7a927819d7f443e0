#include "settings/settings_file.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "codecs/file_io.h"
#include "foundation/message_text.h"
#include "segmentation/number_text.h"

namespace settings {
namespace {

using Json = nlohmann::json;

constexpr char formatKey[] = "format";
constexpr char versionKey[] = "version";
constexpr char objectColourKey[] = "object_colour";
constexpr char gridKey[] = "grid";
constexpr char pictureWidthKey[] = "picture_width";
constexpr char pictureHeightKey[] = "picture_height";

[[noreturn]] void refuse(const std::string& message) { throw SettingsError(message); }

[[noreturn]] void refuseJson(const std::string& fault, std::size_t byte) {
  refuse("Settings are not valid JSON: " + fault + " at byte " + std::to_string(byte));
}

// The document's bytes as the parser reads them, one at a time, telling how
// many it has read: the parser's events carry no place of their own.
class CountingReader {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingReader(const char* at, std::size_t* read) : at_(at), read_(read) {}
  reference operator*() const { return *at_; }
  CountingReader& operator++() {
    ++at_;
    ++*read_;
    return *this;
  }
  CountingReader operator++(int) {
    CountingReader before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingReader& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  std::size_t* read_;
};

// Follows the parser's events to refuse what the parser takes but JSON does
// not allow here (a key given twice in one object), and to say each fault of
// the document in the words and at the byte this program has always named.
class Checker : public nlohmann::json_sax<Json> {
 public:
  explicit Checker(std::string_view json) : json_(json) {}
  std::size_t* read() { return &read_; }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    open_.push_back({true, {}});
    return true;
  }
  bool key(string_t& key) override {
    // The key's closing quote is the last byte read; its opening quote is the
    // one before it that no backslash escapes (none stands outside a string).
    std::size_t start = read_ - 1;
    do {
      --start;
    } while (json_[start] != '"' || escaped(start));
    if (!open_.back().keys.insert(key).second) {
      refuse("Settings are not valid JSON: key " + foundation::quoted(key) + " given twice, again at byte " +
             std::to_string(start));
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open_.push_back({false, {}});
    return true;
  }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    const std::string what = error.what();
    const auto says = [&](const char* words) { return what.find(words) != std::string::npos; };
    // The fault is where the parser saw it: at the byte it read last, or at
    // the end.
    const std::size_t at = std::min(position - 1, json_.size());
    if (open_.empty() && done_) refuseJson("garbage at the end of the document", at);
    if (says("invalid string: control character")) {
      refuse("Settings are not valid JSON: control character " + foundation::escapeControls(json_.substr(at, 1)) +
             " inside a string at byte " + std::to_string(at));
    }
    if (says("invalid string: missing closing quote")) refuseJson("unterminated string", at);
    if (says("invalid string: ill-formed UTF-8")) refuseJson("invalid UTF8 string", at);
    if (says("invalid string:")) refuseJson("invalid escape sequence", at);
    if (says("invalid number")) refuseJson("illegal number", at);
    if (says("invalid literal") || open_.empty()) refuseJson("illegal value", at);
    if (says("unexpected end of input")) refuseJson(open_.back().object ? "unterminated object" : "unterminated array", at);
    if (says("while parsing object separator")) refuseJson("missing name separator", at);
    if (says("while parsing object key") && json_[at] == '}') refuseJson("object is missing after a comma", at);
    if (says("while parsing object")) refuseJson("unterminated object", at);
    if (says("while parsing array")) refuseJson("missing value separator", at);
    refuseJson("illegal value", at);
  }

 private:
  struct Open {
    bool object;
    std::set<std::string> keys;
  };

  bool value() {
    done_ = open_.empty();
    return true;
  }
  bool close() {
    open_.pop_back();
    return value();
  }
  // Whether an odd number of backslashes stands right before the byte.
  bool escaped(std::size_t at) const {
    std::size_t backslashes = 0;
    while (at > backslashes && json_[at - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 1;
  }

  std::string_view json_;
  std::size_t read_ = 0;
  std::vector<Open> open_;
  bool done_ = false;  // the document's value is complete
};

Json parseJson(std::string_view json) {
  Checker checker(json);
  Json::sax_parse(CountingReader(json.data(), checker.read()), CountingReader(json.data() + json.size(), nullptr),
                  &checker);
  // Checked whole: the parser takes it as it stands now.
  return Json::parse(json);
}

// A JSON number that is an integer within the 32-bit signed range.
std::optional<std::int32_t> int32Of(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
  constexpr auto highest = std::numeric_limits<std::int32_t>::max();
  if (value->is_number_unsigned()) {
    const auto integer = value->get<std::uint64_t>();
    return integer <= std::uint64_t{highest} ? std::optional(static_cast<std::int32_t>(integer)) : std::nullopt;
  }
  if (value->is_number_integer()) {
    const auto integer = value->get<std::int64_t>();
    return integer >= lowest && integer <= highest ? std::optional(static_cast<std::int32_t>(integer)) : std::nullopt;
  }
  const double number = value->get<double>();
  if (!std::isfinite(number) || std::trunc(number) != number || number < lowest || number > highest) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The size of a picture: an integer from 1 up.
std::int32_t pictureSizeOf(const std::string& key, const Json& value) {
  const auto size = int32Of(&value);
  if (!size || *size < 1) refuse("\"" + key + "\" must be a whole number of pixels, 1 or more");
  return *size;
}

// A field's text: a string as it stands, an integer as its decimal text.
std::optional<std::string> fieldTextOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (const auto number = int32Of(&value)) return segmentation::writeInteger(*number);
  return std::nullopt;
}

GridTexts gridOf(const Json& rows) {
  const std::string shape = "\"grid\" must be 9 rows of 9 strings or 32-bit integers";
  if (!rows.is_array() || rows.size() != 9) refuse(shape);
  GridTexts grid;
  for (int r = 0; r < 9; ++r) {
    const Json& cells = rows[static_cast<std::size_t>(r)];
    if (!cells.is_array() || cells.size() != 9) refuse(shape);
    for (int c = 0; c < 9; ++c) {
      const auto text = fieldTextOf(cells[static_cast<std::size_t>(c)]);
      if (!text) {
        refuse("\"grid\" row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
               " must be a string or a 32-bit integer");
      }
      grid[r][c] = *text;
    }
  }
  return grid;
}

}  // namespace

Settings parseSettings(std::string_view json) {
  const Json object = parseJson(json);
  if (!object.is_object()) refuse("Settings must be a JSON object");

  const Json* format = member(object, formatKey);
  if (!format || *format != formatName) refuse(std::string("\"format\" must be \"") + formatName + "\"");
  const auto version = int32Of(member(object, versionKey));
  if (version != currentVersion) {
    refuse(version > currentVersion ? "\"version\" " + std::to_string(*version) +
                                          " is newer than this program reads (" + std::to_string(currentVersion) + ")"
                                    : "\"version\" must be " + std::to_string(currentVersion));
  }

  Settings settings;
  for (const auto& [key, value] : object.items()) {
    if (key == formatKey || key == versionKey) continue;
    if (key == objectColourKey) {
      const auto colour = int32Of(&value);
      if (colour != 0 && colour != 255) refuse("\"object_colour\" must be 0 or 255");
      settings.objectColour = colour;
      continue;
    }
    if (key == gridKey) {
      settings.grid = gridOf(value);
      continue;
    }
    if (key == pictureWidthKey) {
      settings.pictureWidth = pictureSizeOf(key, value);
      continue;
    }
    if (key == pictureHeightKey) {
      settings.pictureHeight = pictureSizeOf(key, value);
      continue;
    }
    bool known = false;
    for (const FieldText& field : fieldTexts) {
      if (key != field.key) continue;
      known = true;
      const auto text = fieldTextOf(value);
      if (!text) refuse("\"" + key + "\" must be a string or a 32-bit integer");
      settings.*field.member = *text;
    }
    if (!known) refuse("Unknown key " + foundation::quoted(key));
  }
  return settings;
}

Settings readSettingsFile(const std::string& fileName) {
  // Far above any settings file the window writes, and small enough to read whole.
  constexpr std::int64_t maxFileBytes = std::int64_t{1} << 20;
  return parseSettings(codecs::readFileBytes(fileName, maxFileBytes));
}

std::string formatSettings(const Settings& settings) {
  Json object = Json::object();
  object[formatKey] = formatName;
  object[versionKey] = currentVersion;
  for (const FieldText& field : fieldTexts) {
    if (const auto& text = settings.*field.member) object[field.key] = *text;
  }
  if (settings.objectColour) object[objectColourKey] = *settings.objectColour;
  if (settings.grid) {
    Json rows = Json::array();
    for (const auto& row : *settings.grid) rows.push_back(Json(row));
    object[gridKey] = std::move(rows);
  }
  if (settings.pictureWidth) object[pictureWidthKey] = *settings.pictureWidth;
  if (settings.pictureHeight) object[pictureHeightKey] = *settings.pictureHeight;
  // Keys in order, four blanks a level, UTF-8 as it stands (a byte that is
  // none written as U+FFFD), and a line's end after the closing brace.
  return object.dump(4, ' ', false, Json::error_handler_t::replace) + '\n';
}

}  // namespace settings
