#include "batch/batch_form.h"

#include "platform/bitmap_decoder.h"
#include "platform/exceptions.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"
#include "segmentation/number_text.h"

namespace batch {
namespace {

const platform::TPicture& bitmapOf(const platform::TPicture& picture) {
  if (picture.Kind() != platform::GraphicKind::Bitmap) throw platform::EInvalidOperation(platform::messages::notABitmap);
  return picture;
}

}  // namespace

BatchInput::BatchInput(const QByteArray& path) : file_(QFile::decodeName(path)) {
  const platform::GraphicKind kind = platform::TPicture::KindOfFile(file_.fileName());
  platform::openForReading(file_, path);
  if (kind != platform::GraphicKind::Bitmap) throw platform::EInvalidOperation(platform::messages::notABitmap);
  size_ = platform::bitmapSizeOf(file_);
  file_.seek(0);
}

void BatchForm::open(BatchInput& input) {
  source_.LoadFromOpenFile(input.file(), platform::GraphicKind::Bitmap);
  work_ = source_;
  setText(segmentation::Field::X2, segmentation::writeInteger(source_.Width()));
  setText(segmentation::Field::Y2, segmentation::writeInteger(source_.Height()));
}

bool BatchForm::save(const QByteArray& path, platform::Existing existing) const {
  return work_.SaveAsNewFile(path, existing);
}

foundation::ConstSurface BatchForm::sourcePixels() { return platform::pixelsOf(bitmapOf(source_).Bitmap()); }

foundation::Surface BatchForm::workPixels() {
  bitmapOf(work_);
  return platform::pixelsOf(work_.MutableBitmap());
}

void BatchForm::refuseUnlessBitmap() const { bitmapOf(work_); }

Done processPicture(BatchInput& input, const QByteArray& output, const settings::Settings& settings,
                    settings::GridUse grid, platform::Existing existing, const std::atomic<bool>& stop) {
  BatchForm form;
  form.open(input);
  if (stop) return Done::Stopped;
  settings::applyFields(form, settings);
  form.refuseUnlessBitmap();
  settings::applyAnalysis(form, settings, grid);
  if (stop) return Done::Stopped;
  return form.save(output, existing) ? Done::Written : Done::NameTaken;
}

}  // namespace batch
