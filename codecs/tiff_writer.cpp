/*
 * Builds a bilevel TIFF in memory, one directory for each addPage call, with libtiff writing into
 * bytes_ through channel_. finish() closes the file and hands the bytes over; from then on the
 * null tiff_ makes both methods throw.
 */
#include "codecs/tiff_writer.h"

#include <stdexcept>

#include "codecs/errors.h"

namespace codecs {
namespace {

[[noreturn]] void fail(const tiff_io::Channel& channel) {
  throw EWriteError("TIFF image cannot be written: " + channel.firstError);
}

}  // namespace

G4TiffWriter::G4TiffWriter() : tiff_(nullptr, nullptr) {
  channel_.output = &bytes_;
  tiff_ = tiff_io::openForWriting(channel_);
  if (!tiff_) fail(channel_);
}

void G4TiffWriter::addPage(const foundation::ConstSurface& picture, const InkRule& rule,
                           const std::optional<Resolution>& resolution) {
  if (!tiff_) throw std::logic_error("TIFF writer already finished");
  TIFF* tiff = tiff_.get();
  // The tags come before the first scanline, because libtiff sets up the strip and its encoder
  // from them.
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // One strip a page, as readers of fax pages expect.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(picture.height));
  if (resolution) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(resolution->x));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(resolution->y));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                 resolution->unit == ResolutionUnit::Inch ? RESUNIT_INCH : RESUNIT_CENTIMETER);
  }
  std::vector<unsigned char> row(static_cast<std::size_t>(packedRowBytes(picture.width)));
  for (std::int32_t y = 0; y < picture.height; ++y) {
    packInkRow(picture.row(y), picture.width, rule, true, row.data());
    // Rows go in from top to bottom: Group 4 codes each row against the one above it.
    if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0) fail(channel_);
  }
  // Ends the page and leaves libtiff with a fresh directory, so the next page's tags start anew.
  if (!TIFFWriteDirectory(tiff)) fail(channel_);
}

std::vector<unsigned char> G4TiffWriter::finish() {
  if (!tiff_) throw std::logic_error("TIFF writer already finished");
  // Closing can still write into bytes_, so it precedes the move. TIFFClose returns no status,
  // which leaves firstError as the only sign of a failure here.
  tiff_.reset();  // writes what is left
  if (!channel_.firstError.empty()) fail(channel_);
  return std::move(bytes_);
}

}  // namespace codecs
