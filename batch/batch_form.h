#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "batch/job_plan.h"
#include "platform/picture.h"
#include "segmentation/field_form.h"
#include "settings/replay.h"
#include "settings/settings_file.h"

namespace batch {

// The window's fields, tags and pictures for one picture of a batch, without
// a display: the source and work pictures of the window, its fields with their
// initial texts and their change handlers, and no view picture.
//
// Pictures come in through open(), before any command runs.
class BatchForm : public segmentation::FieldForm {
 public:

  // As the open command: source := the picture, work := a copy of it, then x2
  // and y2 := its width and height.
  void open(platform::TPicture picture);
  // As the open command: source := the file (the platform's loader and its
  // messages), work := a copy of it, then x2 and y2 := its width and height.
  void open(const QString& fileName);
  // As the save command: the work picture written atomically in its own kind's
  // format, without waiting for the disk (the batch syncs all its results at
  // the end).
  void save(const QString& fileName) const;
  const platform::TPicture& work() const { return work_; }

  std::int32_t armedFlag() const override { return armed_; }
  void setArmedFlag(std::int32_t flag) override { armed_ = flag; }
  std::int32_t objectColour() const override { return object_; }
  void setObjectColour(std::int32_t colour) override { object_ = colour; }
  foundation::ConstSurface sourcePixels() override;
  foundation::Surface workPixels() override;
  // No view: the commands copy nothing to it and frame nothing on it.
  std::optional<foundation::ViewCopy> viewCopy() override { return std::nullopt; }
  // Throws unless the work picture is a bitmap: the analysis, which ends by
  // framing its region on the view's copy of it, refuses any other kind in
  // the window whatever the region.
  void refuseUnlessBitmap() const;

 private:
  std::int32_t armed_ = 0;
  std::int32_t object_ = 0;
  platform::TPicture source_;
  platform::TPicture work_;
};

// One job of a batch, each page on a fresh form: open it, apply the settings,
// press "уровень" (keeping the settings' grid with GridUse::Fixed), and save
// the result in the format (a TIFF result of every page for a job of every
// page). Throws with the failing step's message; nothing is written then.
// Returns false, having written nothing, when `stop` is set before the save.
bool processPicture(const Job& job, ResultFormat format, const settings::Settings& settings, settings::GridUse grid,
                    const std::atomic<bool>& stop);
// One picture of a batch on a fresh form: open it, apply the settings, press
// "уровень" (keeping the settings' grid with GridUse::Fixed), save the result.
// Throws with the failing step's message; nothing is written then. Returns
// false, having written nothing, when `stop` is set before the save.
bool processPicture(const QString& input, const QString& output, const settings::Settings& settings,
                    settings::GridUse grid, const std::atomic<bool>& stop);

}  // namespace batch
