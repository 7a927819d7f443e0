/*
 * Turns Qt names into byte strings and work pictures into pixel views, and leaves page handling
 * and writing to the codecs.
 */
#include "platform/bilevel_file.h"

#include <QFile>

#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"

namespace platform {

std::optional<BilevelFormat> bilevelFormatOfName(const QString& fileName) {
  return codecs::bilevelFormatOfName(QFile::encodeName(fileName).toStdString());
}

QString bilevelExtension(BilevelFormat format) { return QString::fromLatin1(codecs::bilevelExtension(format)); }

void BilevelFile::AddPage(const TPicture& work, std::int32_t objectColour) {
  // Checked before the pixels are taken, so a refused picture never reaches file_.
  if (work.Kind() != GraphicKind::Bitmap) throw EInvalidOperation(messages::notABitmap);
  file_.addPage(pixelsOf(work.Bitmap()), objectColour, work.Resolution());
}

void BilevelFile::Save(const QString& fileName) { file_.save(QFile::encodeName(fileName).toStdString()); }

// The path already holds the system's bytes, so nothing is encoded here, unlike in Save.
bool BilevelFile::SaveAsNewFile(const QByteArray& path, Existing existing) {
  return file_.saveAsNewFile(path.toStdString(), existing);
}

}  // namespace platform
