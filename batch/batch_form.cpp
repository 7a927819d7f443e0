#include "batch/batch_form.h"

#include "platform/exceptions.h"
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

void BatchForm::open(const QString& fileName) {
  source_.LoadFromFile(fileName);
  work_ = source_;
  setText(segmentation::Field::X2, segmentation::writeInteger(source_.Width()));
  setText(segmentation::Field::Y2, segmentation::writeInteger(source_.Height()));
}

void BatchForm::save(const QString& fileName) const { work_.SaveToFile(fileName, platform::SaveSync::Later); }

foundation::ConstSurface BatchForm::sourcePixels() { return platform::pixelsOf(bitmapOf(source_).Bitmap()); }

foundation::Surface BatchForm::workPixels() {
  bitmapOf(work_);
  return platform::pixelsOf(work_.MutableBitmap());
}

void BatchForm::refuseUnlessBitmap() const { bitmapOf(work_); }

bool processPicture(const QString& input, const QString& output, const settings::Settings& settings,
                    settings::GridUse grid, const std::atomic<bool>& stop) {
  BatchForm form;
  form.open(input);
  if (stop) return false;
  settings::applyFields(form, settings);
  form.refuseUnlessBitmap();
  settings::applyAnalysis(form, settings, grid);
  if (stop) return false;
  form.save(output);
  return true;
}

}  // namespace batch
