/*
 * Builds a bilevel TIFF in memory, one Group 4 page for each addPage call. The constructor opens
 * libtiff over bytes_ through channel_, addPage sets the tags, writes the packed rows and ends the
 * directory, and finish closes the handle and moves the bytes out. libtiff holds the address of
 * channel_, which points to bytes_, so both must stay in place while the handle is open.
 */
#include "codecs/tiff_writer.h"

#include <stdexcept>
#include <string>

#include "codecs/errors.h"

namespace codecs {
namespace {

[[noreturn]] void fail(const tiff_io::Channel& channel) {
  throw EWriteError("TIFF image cannot be written: " + channel.firstError);
}

// Sets a tag of the page being written; libtiff's refusal ends the file.
template <typename... Values>
void set(TIFF* tiff, const tiff_io::Channel& channel, std::uint32_t tag, Values... values) {
  // The values pass through C varargs unchecked, so each must have the type libtiff reads for its
  // tag: hence the casts to 32 bits for the sizes.
  if (TIFFSetField(tiff, tag, values...) == 1) return;
  if (!channel.firstError.empty()) fail(channel);
  throw EWriteError("TIFF image cannot be written: libtiff refused the value of tag " + std::to_string(tag));
}

}  // namespace

G4TiffWriter::G4TiffWriter() : tiff_(nullptr, nullptr) {
  // Set before opening, since libtiff writes the file header while it opens.
  channel_.output = &bytes_;
  tiff_ = tiff_io::openForWriting(channel_);
  if (!tiff_) fail(channel_);
}

void G4TiffWriter::addPage(const foundation::ConstSurface& picture, const InkRule& rule,
                           const std::optional<Resolution>& resolution, const PackedRowSeen& seen) {
  if (!tiff_) throw std::logic_error("TIFF writer already finished");
  TIFF* tiff = tiff_.get();
  const auto field = [&](std::uint32_t tag, auto... values) { set(tiff, channel_, tag, values...); };
  field(TIFFTAG_SUBFILETYPE, std::uint32_t{FILETYPE_PAGE});
  field(TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.width));
  field(TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height));
  field(TIFFTAG_BITSPERSAMPLE, 1);
  field(TIFFTAG_SAMPLESPERPIXEL, 1);
  field(TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // Here 1 is black, which matches the rows packed below with ink as one.
  field(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  field(TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  field(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // One strip a page, as readers of fax pages expect.
  field(TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(picture.height));
  if (resolution) {
    const Resolution written = resolutionToWrite(*resolution);
    field(TIFFTAG_XRESOLUTION, written.x);  // a double, as the varargs promote a float
    field(TIFFTAG_YRESOLUTION, written.y);
    field(TIFFTAG_RESOLUTIONUNIT, written.unit == ResolutionUnit::Inch ? RESUNIT_INCH : RESUNIT_CENTIMETER);
  }
  packRows(picture, rule, /*inkIsOne=*/true, [&](std::int32_t y, const unsigned char* bits, bool inkIsOne) {
    if (seen) seen(y, bits, inkIsOne);
    // The Group 4 coder only reads the row.
    if (TIFFWriteScanline(tiff, const_cast<unsigned char*>(bits), static_cast<std::uint32_t>(y), 0) < 0) fail(channel_);
  });
  // Flushes the strip, writes the tags and starts an empty directory, so the next page has to set
  // every tag again.
  if (!TIFFWriteDirectory(tiff)) fail(channel_);
}

std::vector<unsigned char> G4TiffWriter::finish() {
  if (!tiff_) throw std::logic_error("TIFF writer already finished");
  tiff_.reset();  // writes what is left
  // Closing returns no status, so a failed last write shows only here.
  if (!channel_.firstError.empty()) fail(channel_);
  return std::move(bytes_);
}

}  // namespace codecs
