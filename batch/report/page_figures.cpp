#include "batch/report/page_figures.h"

#include <algorithm>

namespace report {
namespace {

using foundation::ConstSurface;

struct ThumbnailSize {
  std::int32_t width;
  std::int32_t height;
};

ThumbnailSize thumbnailSize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return {0, 0};
  double scale = std::min(1.0, static_cast<double>(thumbnailWidth) / width);
  scale = std::min(scale, static_cast<double>(maxThumbnailHeight) / height);
  const auto side = [scale](std::int32_t length) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(length * scale + 0.5));
  };
  return {side(width), side(height)};
}

// Block i of `count` over `length` pixels starts at start(i); start(count) is
// the length.
std::int64_t blockStart(std::int64_t i, std::int64_t count, std::int64_t length) { return i * length / count; }

// A thumbnail of the picture from `measure(y, starts, sums)`, which adds each
// block's value (0..255 a pixel) of row y into sums[0..width-1], the block
// columns starts[i]..starts[i+1]-1. Returns the sum over the rows read and
// their pixel count through `total` and `pixels`. On the calling thread: the
// rows read take less time than waking other threads would.
template <class RowMeasure>
Thumbnail averaged(const ConstSurface& picture, const RowMeasure& measure, double& total, double& pixels) {
  const ThumbnailSize size = thumbnailSize(picture.width, picture.height);
  Thumbnail thumbnail{size.width, size.height, {}};
  total = pixels = 0;
  if (size.width == 0) return thumbnail;
  thumbnail.grey.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  std::vector<std::int32_t> starts(static_cast<std::size_t>(size.width) + 1);
  for (std::int32_t i = 0; i <= size.width; ++i)
    starts[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(blockStart(i, size.width, picture.width));
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(size.width));
  for (std::int64_t ty = 0; ty < size.height; ++ty) {
    const std::int64_t top = blockStart(ty, size.height, picture.height);
    const std::int64_t height = blockStart(ty + 1, size.height, picture.height) - top;
    const std::int64_t taken = std::min<std::int64_t>(height, rowsPerThumbnailRow);
    std::fill(sums.begin(), sums.end(), 0);
    for (std::int64_t k = 0; k < taken; ++k) {
      // Rows spread evenly: the middle of each of `taken` equal parts.
      measure(static_cast<std::int32_t>(top + (2 * k + 1) * height / (2 * taken)), starts, sums);
    }
    std::uint8_t* out = thumbnail.grey.data() + ty * size.width;
    for (std::size_t tx = 0; tx < sums.size(); ++tx) {
      const auto count = static_cast<std::uint64_t>(taken * (starts[tx + 1] - starts[tx]));
      total += static_cast<double>(sums[tx]);
      pixels += static_cast<double>(count);
      out[tx] = static_cast<std::uint8_t>((sums[tx] + count / 2) / count);
    }
  }
  return thumbnail;
}

// Whether a pixel is paper in a 1-bit result, by the rule itself: for black,
// for white and for any other colour, which all take the object colour.
struct PaperVerdicts {
  std::uint32_t black, white, other;
};
PaperVerdicts paperVerdicts(const codecs::InkRule& rule) {
  const foundation::PixelWord probe[3] = {foundation::wordOf(0x000000), foundation::wordOf(0xFFFFFF),
                                          foundation::wordOf(0x808080)};
  unsigned char bits = 0;
  codecs::packInkRow(probe, 3, rule, /*inkIsOne=*/false, &bits);
  return {(bits >> 7) & 1u, (bits >> 6) & 1u, (bits >> 5) & 1u};
}

}  // namespace

Thumbnail sourceThumbnail(const ConstSurface& source) {
  double total = 0;
  double pixels = 0;
  return averaged(
      source,
      [&source](std::int32_t y, const std::vector<std::int32_t>& starts, std::vector<std::uint64_t>& sums) {
        const foundation::PixelWord* row = source.row(y);
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
          std::uint32_t sum = 0;  // a block is far narrower than 2^32 / 255 pixels
          for (std::int32_t x = starts[i]; x < starts[i + 1]; ++x) sum += row[x] & 0xFFu;
          sums[i] += sum;
        }
      },
      total, pixels);
}

ResultMeasure measureResult(const ConstSurface& work, const codecs::InkRule& rule) {
  const PaperVerdicts paper = paperVerdicts(rule);
  double total = 0;
  double pixels = 0;
  ResultMeasure measure;
  measure.thumbnail = averaged(
      work,
      [&work, paper](std::int32_t y, const std::vector<std::int32_t>& starts, std::vector<std::uint64_t>& sums) {
        const foundation::PixelWord* row = work.row(y);
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
          std::uint32_t count = 0;
          for (std::int32_t x = starts[i]; x < starts[i + 1]; ++x) {
            // Without branches, so that the loop runs on vectors.
            const std::uint32_t colour = row[x] & 0xFFFFFFu;
            const std::uint32_t isBlack = colour == 0, isWhite = colour == 0xFFFFFFu;
            count += isBlack * paper.black + isWhite * paper.white + (1 - isBlack - isWhite) * paper.other;
          }
          sums[i] += 255 * std::uint64_t{count};
        }
      },
      total, pixels);
  measure.inkShare = pixels > 0 ? 1 - total / (255 * pixels) : 0;
  return measure;
}

double regionShare(std::int32_t width, std::int32_t height, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                   std::int64_t y2) {
  if (width <= 0 || height <= 0) return 0;
  const foundation::Span columns = intersect(foundation::Span{std::min(x1, x2), std::max(x1, x2)}, {0, width - 1});
  const foundation::Span rows = intersect(foundation::Span{std::min(y1, y2), std::max(y1, y2)}, {0, height - 1});
  return static_cast<double>(columns.length()) * static_cast<double>(rows.length()) /
         (static_cast<double>(width) * height);
}

int cellsAtTheirDarkest(const ConstSurface& source, const std::vector<foundation::Span>& columns,
                        const std::vector<foundation::Span>& rows, const std::vector<std::int32_t>& levels) {
  const std::size_t n = columns.size();
  int count = 0;
  std::vector<std::uint32_t> darkest(n);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const foundation::Span cellRows = intersect(rows[r], {0, std::int64_t{source.height} - 1});
    std::fill(darkest.begin(), darkest.end(), 256u);  // 256: no pixel
    for (std::int64_t y = cellRows.first; y <= cellRows.last; ++y) {
      const foundation::PixelWord* row = source.row(static_cast<std::int32_t>(y));
      for (std::size_t c = 0; c < n; ++c) {
        const foundation::Span cellColumns = intersect(columns[c], {0, std::int64_t{source.width} - 1});
        std::uint32_t least = darkest[c];
        for (std::int64_t x = cellColumns.first; x <= cellColumns.last; ++x) least = std::min(least, row[x] & 0xFFu);
        darkest[c] = least;
      }
    }
    for (std::size_t c = 0; c < n; ++c) {
      const std::size_t index = r * n + c;
      if (index < levels.size() && (darkest[c] == 256u || static_cast<std::int64_t>(darkest[c]) == levels[index])) ++count;
    }
  }
  return count;
}

}  // namespace report
