#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codecs/bilevel_file.h"

namespace batch {

// Names are the system's bytes, whatever their encoding: every file of a
// folder is read and written under its own name.

// The kinds of file a result is: BMP as the window's "записать" writes it,
// 1-bit TIFF with Group 4, 1-bit PNG.
enum class ResultFormat { Bmp, Tiff, Png };

// The 1-bit file kind of a TIFF or PNG result; none for BMP.
std::optional<codecs::BilevelFormat> bilevelFormatOf(ResultFormat format);

// One picture to do: the input as the command line gave it (a folder's
// pictures as FOLDER/NAME), and where its result goes. `page` is the page of
// a TIFF file of several that goes into a file of its own; -1 for the only
// page, or for every page into one TIFF result. `pages` is how many pages the
// result holds, as the file's headers say (1 for a file that cannot be read,
// which then fails as it is done).
struct Job {
  std::string input;
  std::string output;
  int page = -1;
  int pages = 1;
};

// An input that gives no picture to do, and why: a folder that cannot be
// read, a name that asks for a folder and names none.
struct Unlisted {
  std::string input;
  std::string reason;
};

// A file's identity: device and inode.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

struct Plan {
  std::vector<Job> jobs;
  std::vector<Unlisted> unlisted;     // each a failed picture
  std::set<FileIdentity> inputFiles;  // never written over: the inputs and the links named as inputs
  std::vector<std::string> leftOut;     // files in the folders that are not pictures of these kinds
  std::vector<std::string> subfolders;  // folders in the folders that were not read
  // The folders under outFolder that the results go into, parents first.
  std::vector<std::string> outSubfolders;
};

// The jobs for the command line's inputs: folders stand for their files whose
// extension is one of codecs::scanFileExtensions (in any letter case,
// sorted by name; the other files are left out); with `recursive` their
// subfolders too (not links to folders, nor the results' folder), whose
// results go into the same subfolders of `outFolder`, and without it the
// subfolders are noted as not read,
// every name is done once however many other names (hard or symbolic links)
// its file has, and a name given twice (the same path once made absolute and
// cleaned of "." and "..") is done once. Each result goes into `outFolder`
// under its input's name with the format's extension (in BMP only a PNG, TIFF
// or JPEG input changes its name); the pages of a TIFF file of several go
// into NAME-N files of one page each, N from 1 with as many digits as the
// last page's, unless the format is TIFF. With a shard of several, only its
// share of the files so found, and of the inputs that give no file (a
// missing name, a folder that cannot be read): all of them sorted by their
// names' bytes, every count-th from the index-th, the shard's jobs in that
// order. Throws UsageError for two results of the same name (with a shard,
// in its share), but where one input would be saved as itself (never done:
// no input is written over): it is the other's result of an earlier run
// into the inputs' folder, and has no job; it stays in inputFiles.
// One of `count` runs that share the inputs out: the index-th, from 1.
struct Shard {
  int index = 1;
  int count = 1;
};

Plan planJobs(const std::vector<std::string>& inputs, const std::string& outFolder,
              ResultFormat format = ResultFormat::Bmp, bool recursive = false, Shard shard = {});

// "WHAT: A, B, C, D, E and 7 more (12 in all)": a list of names on one line,
// cut short after `shown` names, control characters escaped.
std::string namesLine(const std::string& what, const std::vector<std::string>& names, int shown = 5);

// The same path made absolute and cleaned of ".", ".." and repeated slashes,
// by its text alone (links are not followed).
std::string cleanAbsolutePath(const std::string& path);

// The identity of what a path names, following links or not; none for a path
// that names nothing.
std::optional<FileIdentity> identityOf(const std::string& path, bool followLinks = true);

// FOLDER/NAME, with one slash between them.
std::string joinedPath(const std::string& folder, const std::string& name);

}  // namespace batch
