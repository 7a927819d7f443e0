#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/job_plan.h"
#include "codecs/bitmap.h"
#include "codecs/ink.h"
#include "codecs/file_io.h"
#include "codecs/scan_file.h"
#include "codecs/scan_reader.h"
#include "segmentation/field_form.h"
#include "settings/replay.h"
#include "settings/settings_file.h"

namespace batch {

// The window's fields, tags and pictures for one picture of a batch, without
// a display: the source and work pictures of the window, its fields with their
// initial texts and their change handlers, and no view picture.
//
// Pictures come in through open(), before any command runs. Its level grid
// has cellsPerSide fields a side: 9 as in the window, or a finer grid of the
// batch's own.
class BatchInput;
class BatchForm : public segmentation::FieldForm {
 public:
  explicit BatchForm(int cellsPerSide = 9);

  // As the open command: source := the picture, work := a copy of it, then x2
  // and y2 := its width and height. The source's rows go to `sourceRowCopied`,
  // if given, as they are copied.
  void open(codecs::Bitmap picture, const foundation::RowCopied& sourceRowCopied = {});
  // The same with the input's first page.
  void open(BatchInput& input);
  // As the save command, by the rules of a batch's results: the work picture
  // in its own kind's format as a new file, given its name only when whole
  // and on the disk; false when the name is taken and Existing::Keep.
  bool save(const std::string& path, codecs::Existing existing) const;
  const codecs::Bitmap& work() const { return work_; }

  std::int32_t armedFlag() const override { return armed_; }
  void setArmedFlag(std::int32_t flag) override { armed_ = flag; }
  std::int32_t objectColour() const override { return object_; }
  void setObjectColour(std::int32_t colour) override { object_ = colour; }
  foundation::ConstSurface sourcePixels() override;
  foundation::Surface workPixels() override;
  // No view: the commands copy nothing to it and frame nothing on it.
  std::optional<foundation::ViewCopy> viewCopy() override { return std::nullopt; }

  // A finer grid's texts are the batch's own; the window's 9 x 9 are the
  // field form's.
  std::string cellText(int row, int column) const override;
  void setCellText(int row, int column, const std::string& text) override;

 private:
  std::size_t finerIndex(int row, int column) const;

  int cellsPerSide_;
  std::vector<std::string> finerGrid_;  // row by row; empty for 9 x 9
  std::int32_t armed_ = 0;
  std::int32_t object_ = 0;
  codecs::Bitmap source_;
  codecs::Bitmap work_;
};

// A picture file of a batch, opened and checked before anything of it is
// decoded, with the loader's messages: its kind from its extension, a regular
// file (opened without blocking, so a pipe or a device cannot hang the
// batch), a bitmap or a scan (PNG, TIFF, JPEG; an icon or a metafile, which
// "уровень" cannot binarize, is refused here with the message the analysis
// gives, before its content is read), and the size of its page `page` from
// its headers, so that its memory is known before it is taken.
class BatchInput {
 public:
  // `path`: the system's bytes, whatever their encoding.
  explicit BatchInput(const std::string& path, int page = 0);
  ~BatchInput();
  std::int32_t width() const { return page_.width; }
  std::int32_t height() const { return page_.height; }
  int pageCount() const;
  // The pixels of page `index` as its headers say, before any is decoded.
  std::int64_t pagePixels(int index);
  // A page as a bitmap, with the file's resolution.
  codecs::Bitmap page(int index);

 private:
  std::unique_ptr<codecs::InputFile> file_;
  std::unique_ptr<codecs::FileSource> source_;
  std::unique_ptr<codecs::ScanReader> reader_;  // a bitmap's once its pixels are asked for
  bool bitmap_ = false;
  codecs::PageInfo page_;
};

enum class Done { Written, NameTaken, Stopped };

// How a batch's pictures are analysed: which grid levels they keep, the
// cells a side, and whether the levels are then interpolated pixel by pixel.
struct Analysis {
  settings::GridUse grid = settings::GridUse::Fixed;
  int cellsPerSide = 9;
  bool smooth = false;
};

// ---- A picture already in memory ----------------------------------------
// The steps of one page on a fresh `form`: open `picture`, apply the
// settings, press "уровень" (as processPicture below), and binarize with the
// smooth threshold if asked. False when `stop` was set after the opening; the
// caller checks it again after the analysis. For callers that have the
// pixels already, and for each page of processPicture. With --grid otsu and
// the smooth threshold, the automatic levels it took go to `automaticLevels`
// if given (cell by cell; the grid keeps the analysis's levels then); in the
// other modes it is left empty. The source's rows go to `sourceRowCopied`,
// if given, as the opening copies them.
bool processPage(BatchForm& form, codecs::Bitmap picture, const settings::Settings& settings,
                 const Analysis& analysis, const std::atomic<bool>& stop,
                 std::optional<std::vector<std::int32_t>>* automaticLevels = nullptr,
                 const foundation::RowCopied& sourceRowCopied = {});

// The pixels of the largest page that processPicture does for `page` in the
// format, as the headers say: the pages are done one at a time.
std::int64_t largestPagePixels(BatchInput& input, int page, ResultFormat format);

// Page `page` of the input on a fresh form: open it, apply the settings,
// press "уровень" (keeping the settings' grid with GridUse::Fixed, typing the
// automatic levels with GridUse::Otsu), binarize the region with the smooth
// threshold if asked, save the result under `output` in the format (see
// BatchForm::save); with page -1 and the TIFF format, every page, each on a
// fresh form, into one TIFF result. Throws with the failing step's message;
// nothing is written then. Writes nothing either when the name is taken
// (Existing::Keep) or `stop` is set before the save. Each page's form goes
// to `pageDone`, if given, once its work picture is final and before it is
// saved, with the automatic levels the smooth threshold took (none in the
// other modes, whose levels are the grid's). What it returns, if anything,
// is handed the result's rows as they are packed (a BMP result packs none:
// they are packed for it alone). Before each page is opened, `pageOpening`,
// if given, is told its size, and what it returns is handed the source's
// rows as the opening copies them.
using PageDone =
    std::function<codecs::PackedRowSeen(BatchForm& form, const std::vector<std::int32_t>* automaticLevels)>;
using PageOpening = std::function<foundation::RowCopied(std::int32_t width, std::int32_t height)>;
Done processPicture(BatchInput& input, int page, ResultFormat format, const std::string& output,
                    const settings::Settings& settings, const Analysis& analysis, codecs::Existing existing,
                    const std::atomic<bool>& stop, const PageDone& pageDone = {},
                    const PageOpening& pageOpening = {});

}  // namespace batch
