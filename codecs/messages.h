#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The texts of the picture files' errors, used exactly as they stand. %1 / %2
// are filled in with fillIn (or QString::arg in Qt code).
namespace codecs::messages {

inline constexpr char bitmapNotValid[] = "Bitmap image is not valid";
inline constexpr char streamReadError[] = "Stream read error";
inline constexpr char streamWriteError[] = "Stream write error";
// %1 width, %2 height.
inline constexpr char pictureTooLarge[] = "Picture of %1 x %2 pixels is too large to hold in memory";
// %1 the file's full path, %2 the system's reason.
inline constexpr char cannotOpenFile[] = "Cannot open file \"%1\". %2";
inline constexpr char cannotCreateFile[] = "Cannot create file \"%1\". %2";
// %1 the file's full path.
inline constexpr char fileTooLarge[] = "File \"%1\" is too large to hold in memory";
// %1 the file's full path.
inline constexpr char fileTooLargeToRead[] = "File \"%1\" is too large to read";
// Pixels asked of a picture that holds none: an icon or a metafile.
inline constexpr char notABitmap[] = "Can only modify an image if it contains a bitmap";
// %1 the extension.
inline constexpr char unknownExtension[] = "Unknown picture file extension (.%1)";

// `text` with %1, %2, ... replaced by the values in their order.
inline std::string fillIn(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool marker = text[i] == '%' && i + 1 < text.size();
    const std::size_t number = marker ? static_cast<std::size_t>(text[i + 1] - '1') : values.size();
    if (number < values.size()) {
      filled += values.begin()[number];
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

// An error's message as the error box shows it: with a full stop appended when
// its last character's code is above the point's (the last byte of a UTF-8
// sequence always is).
inline std::string errorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace codecs::messages
