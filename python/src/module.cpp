// The Python module: the batch's steps for one page on a NumPy array, and the
// picture files through the codecs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_form.h"
#include "batch/batch_options.h"
#include "codecs/bilevel_file.h"
#include "codecs/bmp_reader.h"
#include "codecs/errors.h"
#include "codecs/file_io.h"
#include "codecs/ink.h"
#include "codecs/picture_limits.h"
#include "codecs/scan_file.h"
#include "codecs/scan_reader.h"
#include "foundation/message_text.h"
#include "python/src/array_picture.h"

namespace py = pybind11;

namespace {

// Turns dots per centimetre into dots per inch by multiplication: 100 a centimetre are 254 an
// inch.
constexpr double centimetresPerInch = 2.54;

// A path as the system's bytes: str, bytes or os.PathLike, as os.fsencode
// takes it (and with its TypeError for anything else).
std::string systemPath(const py::object& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

std::string typeName(const py::handle& value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// A field's text as typed into the window: an int as its digits, a str as it is.
std::string fieldText(const py::handle& value, const char* what) {
  // Python's bool is a subclass of int, so it is ruled out by name; otherwise True would pass as a
  // number and reach the option parser as the text "True".
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) return py::str(value);
  throw py::type_error(std::string(what) + " must be an int or a str, not " + typeName(value));
}

// Takes a list, a tuple or an array and returns its items as owned references, so they outlive the
// temporary list that tolist() makes. The caller names the value in `what` for the error texts.
std::vector<py::object> sequenceOf(const py::object& value, std::size_t count, const char* what) {
  // Python counts str and bytes as sequences. Without this test the text "1234" would pass for a
  // region of four corners, one character each.
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || !py::isinstance<py::sequence>(value)) {
    if (!py::hasattr(value, "tolist")) throw py::type_error(std::string(what) + " must be a sequence, not " + typeName(value));
  }
  // tolist() also turns NumPy's scalars into plain Python numbers, which fieldText needs: a
  // numpy.int64 is not a Python int and would be refused there.
  const py::object items = py::hasattr(value, "tolist") ? value.attr("tolist")() : value;
  std::vector<py::object> list;
  for (const py::handle item : items) list.push_back(py::reinterpret_borrow<py::object>(item));
  if (list.size() != count) {
    throw py::value_error(std::string(what) + " must have " + std::to_string(count) + " items, not " +
                          std::to_string(list.size()));
  }
  return list;
}

// The 9 x 9 cell levels, row by row from the top, as the settings' grid.
settings::GridTexts gridTexts(const py::object& levels) {
  settings::GridTexts grid;
  // For a 9 x 9 NumPy array the outer tolist() already yields nested lists, so each row then goes
  // through sequenceOf as a plain list. A row of 8 items raises ValueError.
  const std::vector<py::object> rows = sequenceOf(levels, 9, "levels");
  for (std::size_t r = 0; r < 9; ++r) {
    const std::vector<py::object> row = sequenceOf(rows[r], 9, "a row of levels");
    for (std::size_t c = 0; c < 9; ++c) grid[r][c] = fieldText(row[c], "a level");
  }
  return grid;
}

// The batch's own options, as its command line would give them, so that they
// are checked by its rules with its messages.
struct Request {
  // Filled by position in request's return statement, so the two fields must keep this order.
  settings::Settings settings;
  batch::Analysis analysis;
};

// Turns the Python arguments into a command line, lets batch::parseOptions judge it, and combines
// the outcome with the given levels. An argument left at None adds no option, so the parser sees
// it as not given.
Request request(const std::string& grid, int cells, bool smooth, const std::string& paper, const py::object& region,
                const py::object& levels, const py::object& level1, const py::object& level2,
                const py::object& perMille, bool wholePicture) {
  std::vector<std::string> arguments{"--grid", grid, "--cells", std::to_string(cells), "--paper", paper};
  if (smooth) arguments.push_back("--smooth");
  if (wholePicture) arguments.push_back("--whole-picture");
  if (!region.is_none()) {
    std::string corners;
    // Joins the four corners with commas: (1, 1, 200, 300) becomes "1,1,200,300". The corners stay
    // texts here; reading them as numbers is left to the batch's code.
    for (const py::object& corner : sequenceOf(region, 4, "region")) {
      if (!corners.empty()) corners += ',';
      corners += fieldText(corner, "a corner of the region");
    }
    arguments.insert(arguments.end(), {"--region", corners});
  }
  // Pairs the option's spelling with the Python argument's name, so that a wrong type is reported
  // as per_mille and not as --per-mille. The value is a reference to request's own parameter,
  // valid throughout the loop.
  struct Text {
    const char* option;
    const char* name;
    const py::object& value;
  };
  for (const Text& text : {Text{"--level1", "level1", level1}, Text{"--level2", "level2", level2},
                           Text{"--per-mille", "per_mille", perMille}}) {
    if (!text.value.is_none()) arguments.insert(arguments.end(), {text.option, fieldText(text.value, text.name)});
  }
  // Stays default-constructed when no levels are given, and is then the base that
  // effectiveSettings starts from.
  settings::Settings fromLevels;
  if (!levels.is_none()) {
    fromLevels.grid = gridTexts(levels);
    // The levels stand where a settings file's grid would.
    arguments.insert(arguments.end(), {"--settings", "levels"});
  }
  // The batch's command line names its results' folder and its pictures: here
  // the result is the array returned, the picture the array given.
  arguments.insert(arguments.end(), {"--out", ".", "--", "array"});
  // Throws on options the batch refuses; the module's exception translator turns batch::UsageError
  // into ValueError.
  const batch::Options options = batch::parseOptions(arguments);
  return {batch::effectiveSettings(std::move(fromLevels), options), {options.grid, options.cells, options.smooth}};
}

// Describes the array's memory without copying it. The result holds a bare pointer, so the array
// must stay alive for as long as the pixels are read.
morvask55_python::ArrayPixels pixelsOf(const py::array& array) {
  morvask55_python::ArrayPixels pixels;
  // The comparison includes the byte order, so an array of byte-swapped uint16 ends in the
  // TypeError below. The samples can therefore be read later as native 16-bit numbers.
  if (array.dtype().equal(py::dtype::of<std::uint8_t>())) {
    pixels.sampleBytes = 1;
  } else if (array.dtype().equal(py::dtype::of<std::uint16_t>())) {
    pixels.sampleBytes = 2;
  } else {
    throw py::type_error("binarize takes uint8 or uint16 pixels, not " + std::string(py::str(array.dtype())));
  }
  // The number of dimensions decides before the channel count does: shape (300, 4) is a grey
  // picture four pixels wide, (300, 200, 4) is RGBA, and (300, 200, 1) is refused.
  const bool colour = array.ndim() == 3 && (array.shape(2) == 3 || array.shape(2) == 4);
  if (array.ndim() != 2 && !colour) {
    throw py::value_error("binarize takes an H x W grey, H x W x 3 RGB or H x W x 4 RGBA array, not one of shape " +
                          std::string(py::str(array.attr("shape"))));
  }
  // This is the address of element [0, 0], also in a flipped view, where the negative strides then
  // lead back from it.
  pixels.data = static_cast<const unsigned char*>(array.data());
  pixels.height = array.shape(0);
  pixels.width = array.shape(1);
  pixels.rowStride = array.strides(0);
  pixels.columnStride = array.strides(1);
  pixels.channels = colour ? static_cast<int>(array.shape(2)) : 1;
  // A grey pixel has a single sample, so pictureOfArray does not step by this stride.
  pixels.channelStride = colour ? array.strides(2) : 0;
  return pixels;
}

// The 1-bit result's pixels by the ink rule, as bytes: 255 or true for
// paper, 0 for ink.
template <typename Sample>
void writeResult(const foundation::ConstSurface& work, std::int32_t objectColour, Sample paper, Sample* out) {
  // With inkIsOne false a set bit means paper. Each packed row is unpacked again from the highest
  // bit down: pixel 10 is in byte 10 >> 3 = 1, shifted right by 7 - 2 = 5. The output has no gaps
  // between rows, so row y starts at y * work.width.
  codecs::packRows(work, codecs::InkRule(objectColour), /*inkIsOne=*/false,
                   [&](std::int32_t y, const unsigned char* bits, bool) {
                     Sample* row = out + static_cast<std::ptrdiff_t>(y) * work.width;
                     for (std::int32_t x = 0; x < work.width; ++x)
                       row[x] = (bits[x >> 3] >> (7 - (x & 7)) & 1) ? paper : Sample{};
                   });
}

// Works in three stages: everything that touches Python objects is checked or created first, then
// the page is processed without the GIL, and the finished array is returned once the GIL is held
// again.
py::array binarize(const py::array& array, const std::string& grid, int cells, bool smooth, const std::string& paper,
                   const py::object& region, const py::object& levels, const py::object& level1,
                   const py::object& level2, const py::object& perMille, bool wholePicture, bool boolean) {
  const morvask55_python::ArrayPixels pixels = pixelsOf(array);
  // Comes after pixelsOf, so an unsuitable array is reported before a bad option.
  const Request asked = request(grid, cells, smooth, paper, region, levels, level1, level2, perMille, wholePicture);
  for (const std::string& line : batch::notNumbers(asked.settings, asked.analysis.grid)) {
    // A non-zero return means that Python's warning filters turned the warning into an exception,
    // which is already set and has to be passed on. This needs the GIL, so it happens before the
    // release below.
    if (PyErr_WarnEx(PyExc_UserWarning, line.c_str(), 1) != 0) throw py::error_already_set();
  }
  // Allocated while the GIL is held, since creating a Python object requires it. A new array_t is
  // contiguous in C order, which is the layout writeResult fills.
  py::array result = boolean ? py::array(py::array_t<bool>({pixels.height, pixels.width}))
                             : py::array(py::array_t<std::uint8_t>({pixels.height, pixels.width}));
  void* out = result.mutable_data();
  {
    // Until the end of this block no Python object may be created or touched; the work uses
    // `pixels`, `asked` and `out`, which are plain C++ values. If something throws, the destructor
    // takes the GIL back before the exception reaches pybind11.
    py::gil_scoped_release released;
    // A form for each call keeps the work picture apart from that of calls running in other
    // threads. It must outlive `work`, which views its pixels.
    batch::BatchForm form(asked.analysis.cellsPerSide);
    // processPage expects a stop flag. Nothing here sets it, so a single constant one serves all
    // calls.
    static const std::atomic<bool> notStopped{false};
    batch::processPage(form, morvask55_python::pictureOfArray(pixels), asked.settings, asked.analysis, notStopped);
    const foundation::ConstSurface work = form.workPixels();
    if (boolean) {
      // The cast must agree with the dtype chosen for `result`, so both follow the same `boolean`
      // flag.
      writeResult(work, form.objectColour(), true, static_cast<bool*>(out));
    } else {
      writeResult(work, form.objectColour(), std::uint8_t{255}, static_cast<std::uint8_t*>(out));
    }
  }
  return result;
}

std::string lower(std::string text) {
  // Taking the character as unsigned matters: std::tolower is undefined for negative values other
  // than EOF, which bytes above 127 would become where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Picks the reader by the file's extension, decodes the page into plain memory without the GIL,
// then builds the Python results from it. An unlisted extension is refused before the file is
// opened.
py::tuple readPicture(const py::object& path, int page) {
  const std::string name = systemPath(path);
  const std::string extension = lower(codecs::extensionOf(name));
  const auto known = std::find_if(std::begin(codecs::scanFileExtensions), std::end(codecs::scanFileExtensions),
                                  [&](const codecs::ScanExtension& entry) { return extension == entry.extension; });
  if (known == std::end(codecs::scanFileExtensions)) {
    throw py::value_error("read takes .png, .tif, .tiff, .jpg, .jpeg and .bmp files, not " + foundation::quoted(name));
  }
  // Declared outside the block so that the decoded page outlives the reader and can be copied once
  // the GIL is held again.
  std::vector<foundation::PixelWord> words;
  codecs::PageInfo info;
  int pages = 0;
  {
    py::gil_scoped_release released;
    // Each of the next objects uses the one before it: the source reads the file's descriptor and
    // the reader reads the source. Their order makes destruction run the other way, reader first.
    codecs::InputFile file(name);
    codecs::FileSource source(file.descriptor());
    // An entry without a kind stands for the bitmap format, which has its own opener.
    const std::unique_ptr<codecs::ScanReader> reader =
        known->kind ? codecs::openScan(*known->kind, source, codecs::Limits{.maxPixels = codecs::maxPicturePixels()})
                    : codecs::openBitmap(source);
    pages = reader->pageCount();
    // An index outside the file skips decoding and is reported after the block as IndexError.
    // Negative indices do not count from the end, so -1 is refused too.
    if (page >= 0 && page < pages) {
      info = reader->page(page);
      // Both sides are widened before the multiplication, so the product is formed in std::size_t.
      words.resize(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height));
      // The last value is the distance between rows in words; equal to the width, it leaves no
      // gaps, and the copy below can run through the words in one pass.
      reader->decode(page, foundation::Surface{words.data(), info.width, info.height, info.width});
    }
  }
  if (page < 0 || page >= pages) {
    throw py::index_error("page " + std::to_string(page) + " of a file of " + std::to_string(pages) + " page(s)");
  }
  py::array_t<std::uint8_t> rgb({static_cast<py::ssize_t>(info.height), static_cast<py::ssize_t>(info.width),
                                 py::ssize_t{3}});
  std::uint8_t* out = rgb.mutable_data();
  // Copies the three lower bytes and drops the opacity: 0xFF030201 becomes the samples 1, 2, 3 for
  // red, green and blue.
  for (const foundation::PixelWord word : words) {
    *out++ = static_cast<std::uint8_t>(word);
    *out++ = static_cast<std::uint8_t>(word >> 8);
    *out++ = static_cast<std::uint8_t>(word >> 16);
  }
  py::object resolution = py::none();
  // A file that gives no resolution leaves None in the tuple, so a caller can tell it apart from a
  // real value.
  if (info.resolution) {
    const double perInch = info.resolution->unit == codecs::ResolutionUnit::Inch ? 1 : centimetresPerInch;
    resolution = py::make_tuple(info.resolution->x * perInch, info.resolution->y * perInch);
  }
  return py::make_tuple(rgb, resolution, pages);
}

// A single number serves for both directions: 300 gives 300 x 300 dots per inch. None gives an
// empty optional, with which no resolution is written.
std::optional<codecs::Resolution> resolutionOf(const py::object& resolution) {
  if (resolution.is_none()) return std::nullopt;
  double xy[2];
  if (py::isinstance<py::float_>(resolution) || py::isinstance<py::int_>(resolution)) {
    xy[0] = xy[1] = resolution.cast<double>();
  } else {
    const std::vector<py::object> pair = sequenceOf(resolution, 2, "resolution");
    for (int i = 0; i < 2; ++i) {
      if (!py::isinstance<py::float_>(pair[i]) && !py::isinstance<py::int_>(pair[i]))
        throw py::type_error("resolution must hold numbers, not " + typeName(pair[i]));
      xy[i] = pair[i].cast<double>();
    }
  }
  // Written as a negated conjunction, so NaN and infinity fail on isfinite, and zero and negative
  // values on the comparisons.
  if (!(std::isfinite(xy[0]) && std::isfinite(xy[1]) && xy[0] > 0 && xy[1] > 0))
    throw py::value_error("resolution must be more than 0 dots per inch");
  return codecs::Resolution{xy[0], xy[1], codecs::ResolutionUnit::Inch};
}

// A given kind takes precedence over the name, so kind="png" with a name ending in .tif writes PNG
// data. The kind is compared exactly: "PNG" is refused.
codecs::BilevelFormat formatOf(const std::string& name, const py::object& kind) {
  if (kind.is_none()) {
    if (const auto format = codecs::bilevelFormatOfName(name)) return *format;
    throw py::value_error("write names no kind: give kind=\"tiff\" or \"png\", or a name ending in .tif, .tiff or .png");
  }
  const std::string text = kind.cast<std::string>();
  if (text == "tiff") return codecs::BilevelFormat::Tiff;
  if (text == "png") return codecs::BilevelFormat::Png;
  throw py::value_error("kind is tiff or png, not " + foundation::quoted(text));
}

// Path, format, resolution and array shape are settled while the GIL is held; the pixels are then
// converted and saved without it. The file is saved last, so an argument that is refused leaves
// nothing written.
void writePicture(const py::object& path, const py::array& array, const py::object& resolution, const py::object& kind) {
  const std::string name = systemPath(path);
  const codecs::BilevelFormat format = formatOf(name, kind);
  const std::optional<codecs::Resolution> dpi = resolutionOf(resolution);
  const bool boolean = array.dtype().equal(py::dtype::of<bool>());
  if (!boolean && !array.dtype().equal(py::dtype::of<std::uint8_t>()))
    throw py::type_error("write takes a bool or uint8 array, not " + std::string(py::str(array.dtype())));
  if (array.ndim() != 2) throw py::value_error("write takes an H x W array, not one of " + std::to_string(array.ndim()) + " dimensions");
  const std::int64_t height = array.shape(0);
  const std::int64_t width = array.shape(1);
  // NumPy stores a bool in one byte, so both accepted types are read through the same pointer, one
  // byte a sample.
  const auto* data = static_cast<const unsigned char*>(array.data());
  const std::ptrdiff_t rowStride = array.strides(0);
  const std::ptrdiff_t columnStride = array.strides(1);
  // Carries the finding out of the block, so that the ValueError is raised after the file objects
  // are gone and the GIL is back.
  bool notBlackOrWhite = false;
  {
    py::gil_scoped_release released;
    // Has to come before the vector: it bounds width * height, which sizes the allocation, and
    // both sides, which are later cast to 32 bits.
    codecs::checkDimensions(width, height, codecs::Limits{.maxPixels = codecs::maxPicturePixels()}, "Array");
    // Black and white pixels of a work picture, which the ink rule takes as they are.
    std::vector<foundation::PixelWord> words(static_cast<std::size_t>(width * height));
    // Ends after the first row that holds another value; the rest of the picture no longer
    // matters, since nothing will be saved.
    for (std::int64_t y = 0; y < height && !notBlackOrWhite; ++y) {
      const unsigned char* sample = data + y * rowStride;
      foundation::PixelWord* row = words.data() + y * width;
      for (std::int64_t x = 0; x < width; ++x, sample += columnStride) {
        // In a uint8 array 0 and 255 pass and a 1 is refused, so a mask of 0 and 1 has to be given
        // as bool. For bool arrays the test is skipped.
        notBlackOrWhite = notBlackOrWhite || (!boolean && *sample != 0 && *sample != 255);
        row[x] = *sample != 0 ? foundation::wordOf(0xFFFFFF) : foundation::wordOf(0);
      }
    }
    if (!notBlackOrWhite) {
      codecs::BilevelFile file(format);
      // The surface views `words`, which is declared earlier and so is still there when the file
      // is saved and destroyed.
      file.addPage(foundation::ConstSurface(words.data(), static_cast<std::int32_t>(width),
                                            static_cast<std::int32_t>(height), width),
                   batch::whitePaper, dpi);
      file.save(name);
    }
  }
  if (notBlackOrWhite) throw py::value_error("write takes black and white pixels: a uint8 array of 0 and 255 only");
}

}  // namespace

// Python looks up the init function by this name, so it must match the name of the built extension
// module.
PYBIND11_MODULE(_morvask55, module) {
  module.doc() = "Binarization by a threshold per cell of a grid, as morvask55-batch does it, on NumPy arrays.";

  // The narrower codecs errors stand ahead of codecs::Exception, whose handler would catch any of
  // them derived from it. An exception that matches no handler leaves the lambda, and pybind11
  // tries its other translators.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const codecs::EOutOfResources& error) {
      PyErr_SetString(PyExc_MemoryError, error.what());
    } catch (const codecs::EFOpenError& error) {
      PyErr_SetString(PyExc_OSError, error.what());
    } catch (const codecs::EFCreateError& error) {
      PyErr_SetString(PyExc_OSError, error.what());
    } catch (const codecs::EReadError& error) {
      PyErr_SetString(PyExc_OSError, error.what());
    } catch (const codecs::EWriteError& error) {
      PyErr_SetString(PyExc_OSError, error.what());
    } catch (const codecs::Exception& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const batch::UsageError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    }
  });

  // Each docstring begins with the signature as Python writes it, which
  // help() shows in place of pybind11's own with its C++ types.
  py::options options;
  // The setting lasts as long as `options` does, so the object must stay in scope until the last
  // def below.
  options.disable_function_signatures();
  using namespace py::literals;
  // The names bind to the C++ parameters by position, so both lists must change together. The
  // defaults are repeated by hand in the docstring's signature, which has to follow them. After
  // py::kw_only() an argument is accepted by name alone.
  module.def("binarize", &binarize, "array"_a, py::kw_only(), "grid"_a = "otsu", "cells"_a = 27, "smooth"_a = true,
             "paper"_a = "white", "region"_a = py::none(), "levels"_a = py::none(), "level1"_a = py::none(),
             "level2"_a = py::none(), "per_mille"_a = py::none(), "whole_picture"_a = false, "boolean"_a = false,
             R"(binarize(array, *, grid="otsu", cells=27, smooth=True, paper="white", region=None, levels=None, level1=None, level2=None, per_mille=None, whole_picture=False, boolean=False)
--

The picture in black and white, as morvask55-batch makes it with the same options.

array: H x W grey, H x W x 3 RGB or H x W x 4 RGBA, uint8 or uint16, any
    strides. It is opened as a scan of it would be: grey in all three
    components, 16 bits rounded to 8, alpha laid over white.
grid: "otsu" (each cell's own automatic level), "auto" (the analysis's
    grid, weak cells at level 2) or "fixed" (the 9 x 9 `levels`).
cells: cells a side, 1 to 99 (9 with grid="fixed").
smooth: each pixel's level interpolated between the four nearest cell
    centres', so that a cell's edge across a shadow leaves no step.
paper: "white" (dark ink on white paper) or "black".
region: (x1, y1, x2, y2), the corners as the window's fields take them;
    None: the fields' own, x2 and y2 the picture's width and height.
levels: 9 x 9 cell levels, row by row from the top, for grid="fixed".
level1, level2, per_mille: the fields' texts (an int, or a str read by the
    window's number rule: a text that is not a number warns and is read as
    the window reads it).
whole_picture: the region 1, 1, width, height (not with `region`).
boolean: a bool array (True for paper) instead of uint8 (255 for paper, 0
    for ink).

Returns an H x W array of the 1-bit result: the pixels that the region
leaves out (and row 0 and column 0) take the paper's colour. Bad options
raise ValueError (or TypeError) with morvask55-batch's own message. The GIL
is released while it runs.

>>> import numpy, morvask55
>>> page = numpy.full((300, 200), 230, numpy.uint8)
>>> page[100:110, 20:180] = 40
>>> ink = morvask55.binarize(page) == 0
>>> bool(ink[105, 100]), bool(ink[50, 100])
(True, False)
)");
  // Returns a tuple of three, so callers unpack it; the page count comes with every page, and page
  // 0 is enough to learn how many more to ask for.
  module.def("read", &readPicture, "path"_a, "page"_a = 0,
             R"(read(path, page=0)
--

A page of a picture file through the program's own readers.

path: str, bytes or os.PathLike naming a .png, .tif, .tiff, .jpg, .jpeg or
    .bmp file (any letter case).
page: the page's index, from 0 (a TIFF may hold several).

Returns (array, resolution, pages): the page as an H x W x 3 uint8 RGB array
as the window opens it (grey in all three components, alpha laid over
white, 16 bits rounded to 8), its resolution as (x, y) dots per inch or None
when the file gives none, and the file's number of pages. A broken file
raises ValueError with the library's reason, a missing one OSError.
)");
  // A None passes through as it is: resolutionOf then returns no resolution, and formatOf goes by
  // the file's name.
  module.def("write", &writePicture, "path"_a, "array"_a, "resolution"_a = py::none(), "kind"_a = py::none(),
             R"(write(path, array, resolution=None, kind=None)
--

A black and white array as a 1-bit file, as the batch writes its results.

path: str, bytes or os.PathLike; written whole or not at all.
array: H x W, bool (True for white) or uint8 of 0 (black) and 255 (white)
    only, as binarize returns it.
resolution: dots per inch, one number or (x, y); None writes none.
kind: "tiff" (CCITT Group 4, min-is-white) or "png" (1-bit grey); None:
    by the name's extension (.tif, .tiff or .png).
)");
}
