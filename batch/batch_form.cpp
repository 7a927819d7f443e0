#include "batch/batch_form.h"

#include <algorithm>
#include <optional>

#include "platform/bilevel_file.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/pixels_of.h"
#include "platform/scan_file.h"
#include "segmentation/number_text.h"

namespace batch {
namespace {

const platform::TPicture& bitmapOf(const platform::TPicture& picture) {
  if (picture.Kind() != platform::GraphicKind::Bitmap) throw platform::EInvalidOperation(platform::messages::notABitmap);
  return picture;
}

}  // namespace

void BatchForm::open(const QString& fileName) { open(platform::ScanFile(fileName).Page(0)); }

void BatchForm::open(platform::TPicture picture) {
  source_ = std::move(picture);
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

bool processPicture(const Job& job, ResultFormat format, const settings::Settings& settings, settings::GridUse grid,
                    const std::atomic<bool>& stop) {
  platform::ScanFile scan(job.input);
  const int first = std::max(job.page, 0);
  const int last = job.page < 0 && format == ResultFormat::Tiff ? scan.PageCount() - 1 : first;
  std::optional<platform::BilevelFile> bilevel;
  if (format != ResultFormat::Bmp)
    bilevel.emplace(format == ResultFormat::Tiff ? platform::BilevelFormat::Tiff : platform::BilevelFormat::Png);
  for (int page = first; page <= last; ++page) {
    BatchForm form;
    form.open(scan.Page(page));
    if (stop) return false;
    settings::applyFields(form, settings);
    form.refuseUnlessBitmap();
    settings::applyAnalysis(form, settings, grid);
    if (stop) return false;
    if (!bilevel) {
      form.save(job.output);
      return true;
    }
    bilevel->AddPage(form.work(), form.objectColour());
  }
  bilevel->Save(job.output, platform::SaveSync::Later);
  return true;
}

bool processPicture(const QString& input, const QString& output, const settings::Settings& settings,
                    settings::GridUse grid, const std::atomic<bool>& stop) {
  return processPicture(Job{input, output}, ResultFormat::Bmp, settings, grid, stop);
}

}  // namespace batch
