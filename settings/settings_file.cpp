/*
 * Turns settings into JSON text and back. Reading keeps a fixed order: Qt's reader, then a byte
 * scan for faults that reader accepts, then the format and version, then the remaining keys one by
 * one. The first fault found here ends the reading with a SettingsError, so the caller gets a
 * complete Settings or none. Keys besides format and version are optional, and an absent one stays
 * absent when written. The table fieldTexts ties the text keys to their members in both
 * directions.
 */
#include "settings/settings_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "foundation/message_text.h"

#include "platform/file_io.h"
#include "segmentation/number_text.h"

namespace settings {
namespace {

constexpr char formatKey[] = "format";
constexpr char versionKey[] = "version";
constexpr char objectColourKey[] = "object_colour";
constexpr char gridKey[] = "grid";
constexpr char pictureWidthKey[] = "picture_width";
constexpr char pictureHeightKey[] = "picture_height";

// Since it never returns, callers may dereference an optional right after the check that refuses
// an empty one.
[[noreturn]] void refuse(const QString& message) { throw SettingsError(message.toStdString()); }

QString quoted(const QString& text) { return QString::fromStdString(foundation::quoted(text.toStdString())); }

// Qt's JSON reader takes control characters inside strings as they stand and
// keeps the last of two values under one key; neither is JSON. The document
// has passed that reader, so its strings and nesting can be followed byte by
// byte here.
void refuseWhatQtLetsThrough(const QByteArray& json) {
  struct Open {
    bool object;
    std::set<QString> keys;
  };
  // The containers around the current byte, innermost last. Each object has its own key set, so
  // the same key may appear in two different objects.
  std::vector<Open> open;
  bool keyNext = false;  // the next string is an object's key
  for (qsizetype at = 0; at < json.size(); ++at) {
    switch (json[at]) {
      case '{': open.push_back({true, {}}); keyNext = true; break;
      case '[': open.push_back({false, {}}); keyNext = false; break;
      case '}':
      // The reader has matched the brackets, so there is an entry to pop. A following comma sets
      // keyNext again from the enclosing container: in {"a":[1,2],"b":3} the comma inside the
      // array leaves it false, the one after the bracket makes it true for "b".
      case ']': open.pop_back(); keyNext = false; break;
      case ',': keyNext = !open.empty() && open.back().object; break;
      case '"': {
        const qsizetype start = at;
        for (++at; json[at] != '"'; ++at) {
          // Bytes of non-ASCII text are 0x80 and up; as a signed char they would be negative and
          // pass for control characters.
          const auto byte = static_cast<unsigned char>(json[at]);
          if (byte < 0x20) {
            refuse(QStringLiteral("Settings are not valid JSON: control character %1 inside a string at byte %2")
                       .arg(QString::fromStdString(foundation::escapeControls(std::string(1, json[at]))))
                       .arg(at));
          }
          // Steps over the escaped character, so that in "a\"b" the inner quote does not end the
          // string.
          if (byte == '\\') ++at;
        }
        if (!keyNext) break;
        // The string after the colon is a value and must not be entered as a key.
        keyNext = false;
        // The key as the reader decodes it, escapes and all.
        const QString key =
            QJsonDocument::fromJson('[' + json.mid(start, at - start + 1) + ']').array().first().toString();
        if (!open.back().keys.insert(key).second) {
          refuse(QStringLiteral("Settings are not valid JSON: key %1 given twice, again at byte %2")
                     .arg(quoted(key))
                     .arg(start));
        }
        break;
      }
      default: break;
    }
  }
}

// A JSON number that is an integer within the 32-bit signed range.
std::optional<std::int32_t> int32Of(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  // Judges the value, not the spelling: 3.0 and 1e2 pass as 3 and 100, while 2.5 is refused.
  if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
  // Must come before the cast, which is undefined for a double outside the target's range.
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

// The size of a picture: an integer from 1 up.
std::int32_t pictureSizeOf(const QString& key, const QJsonValue& value) {
  const auto size = int32Of(value);
  if (!size || *size < 1) refuse(QStringLiteral("\"%1\" must be a whole number of pixels, 1 or more").arg(key));
  return *size;
}

// A field's text: a string as it stands, an integer as its decimal text.
std::optional<std::string> fieldTextOf(const QJsonValue& value) {
  // The text is not checked for being a number here, so "abc" passes as it stands.
  if (value.isString()) return value.toString().toStdString();
  if (const auto number = int32Of(value)) return segmentation::writeInteger(*number);
  return std::nullopt;
}

GridTexts gridOf(const QJsonValue& value) {
  const QString shape = QStringLiteral("\"grid\" must be 9 rows of 9 strings or 32-bit integers");
  if (!value.isArray() || value.toArray().size() != 9) refuse(shape);
  GridTexts grid;
  const QJsonArray rows = value.toArray();
  for (int r = 0; r < 9; ++r) {
    if (!rows[r].isArray() || rows[r].toArray().size() != 9) refuse(shape);
    const QJsonArray cells = rows[r].toArray();
    for (int c = 0; c < 9; ++c) {
      const auto text = fieldTextOf(cells[c]);
      if (!text) {
        refuse(QStringLiteral("\"grid\" row %1, column %2 must be a string or a 32-bit integer").arg(r + 1).arg(c + 1));
      }
      grid[r][c] = *text;
    }
  }
  return grid;
}

}  // namespace

Settings parseSettings(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) {
    refuse(QStringLiteral("Settings are not valid JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
  }
  // Has to follow the reader's own check, because the scan relies on closed strings and matched
  // brackets to stay within its bounds.
  refuseWhatQtLetsThrough(json);
  if (!document.isObject()) refuse(QStringLiteral("Settings must be a JSON object"));
  const QJsonObject object = document.object();

  // A missing key gives an undefined value, which equals no string, so it is refused like a wrong
  // one.
  if (object.value(QLatin1String(formatKey)) != QJsonValue(QLatin1String(formatName))) {
    refuse(QStringLiteral("\"format\" must be \"%1\"").arg(QLatin1String(formatName)));
  }
  const QJsonValue version = object.value(QLatin1String(versionKey));
  if (int32Of(version) != currentVersion) {
    // An empty optional compares as less than any number, so a missing or non-integer version
    // takes the second message, and only a real number is dereferenced in the first.
    refuse(int32Of(version) > currentVersion
               ? QStringLiteral("\"version\" %1 is newer than this program reads (%2)")
                     .arg(*int32Of(version))
                     .arg(currentVersion)
               : QStringLiteral("\"version\" must be %1").arg(currentVersion));
  }

  Settings settings;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QString key = it.key();
    if (key == QLatin1String(formatKey) || key == QLatin1String(versionKey)) continue;
    if (key == QLatin1String(objectColourKey)) {
      const auto colour = int32Of(it.value());
      // An empty optional differs from both numbers, so the string "0" is refused just as 127 is.
      if (colour != 0 && colour != 255) refuse(QStringLiteral("\"object_colour\" must be 0 or 255"));
      settings.objectColour = colour;
      continue;
    }
    if (key == QLatin1String(gridKey)) {
      settings.grid = gridOf(it.value());
      continue;
    }
    if (key == QLatin1String(pictureWidthKey)) {
      settings.pictureWidth = pictureSizeOf(key, it.value());
      continue;
    }
    if (key == QLatin1String(pictureHeightKey)) {
      settings.pictureHeight = pictureSizeOf(key, it.value());
      continue;
    }
    bool known = false;
    for (const FieldText& field : fieldTexts) {
      if (key != QLatin1String(field.key)) continue;
      known = true;
      const auto text = fieldTextOf(it.value());
      if (!text) refuse(QStringLiteral("\"%1\" must be a string or a 32-bit integer").arg(key));
      settings.*field.member = *text;
    }
    // A misspelt key is thus an error and not a setting silently lost.
    if (!known) refuse(QStringLiteral("Unknown key %1").arg(quoted(key)));
  }
  return settings;
}

Settings readSettingsFile(const QString& fileName) {
  // Far above any settings file the window writes, and small enough to read whole.
  constexpr qint64 maxFileBytes = qint64{1} << 20;
  return parseSettings(platform::readFileBytes(fileName, maxFileBytes));
}

QByteArray formatSettings(const Settings& settings) {
  QJsonObject object;
  object.insert(QLatin1String(formatKey), QLatin1String(formatName));
  object.insert(QLatin1String(versionKey), currentVersion);
  for (const FieldText& field : fieldTexts) {
    // Always written as a string: a field read as the number 5 comes back out as "5", which reads
    // to the same text.
    if (const auto& text = settings.*field.member) object.insert(QLatin1String(field.key), QString::fromStdString(*text));
  }
  if (settings.objectColour) object.insert(QLatin1String(objectColourKey), *settings.objectColour);
  if (settings.grid) {
    QJsonArray rows;
    for (const auto& row : *settings.grid) {
      QJsonArray cells;
      for (const std::string& text : row) cells.append(QString::fromStdString(text));
      rows.append(cells);
    }
    object.insert(QLatin1String(gridKey), rows);
  }
  if (settings.pictureWidth) object.insert(QLatin1String(pictureWidthKey), *settings.pictureWidth);
  if (settings.pictureHeight) object.insert(QLatin1String(pictureHeightKey), *settings.pictureHeight);
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

}  // namespace settings
