#pragma once

// The platform's own texts, used exactly as they stand. %1 / %2 are filled in
// with QString::arg.
namespace platform::messages {

inline constexpr char notABitmap[] = "Can only modify an image if it contains a bitmap";
inline constexpr char unknownExtension[] = "Unknown picture file extension (.%1)";
inline constexpr char cannotOpenFile[] = "Cannot open file \"%1\". %2";
inline constexpr char bitmapNotValid[] = "Bitmap image is not valid";
inline constexpr char iconNotValid[] = "Icon image is not valid";
inline constexpr char metafileNotValid[] = "Metafile is not valid";
inline constexpr char streamReadError[] = "Stream read error";
inline constexpr char cannotCreateFile[] = "Cannot create file \"%1\". %2";
inline constexpr char streamWriteError[] = "Stream write error";
// %1 the file's full path.
inline constexpr char fileTooLarge[] = "File \"%1\" is too large to hold in memory";
// %1 the file's full path.
inline constexpr char fileTooLargeToRead[] = "File \"%1\" is too large to read";
// %1 width, %2 height.
inline constexpr char pictureTooLarge[] = "Picture of %1 x %2 pixels is too large to hold in memory";

}  // namespace platform::messages
