#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace batch {

// The kinds of file a result is: BMP as the window's "записать" writes it,
// 1-bit TIFF with Group 4, 1-bit PNG.
enum class ResultFormat { Bmp, Tiff, Png };

// One picture to do: the input as the command line gave it (a folder's
// pictures as FOLDER/NAME), and where its result goes. `page` is the page of
// a TIFF file of several that goes into a file of its own; -1 for the only
// page, or for every page into one TIFF result.
struct Job {
  QString input;
  QString output;
  int page = -1;
};

// A file's identity: device and inode.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

struct Plan {
  std::vector<Job> jobs;
  std::set<FileIdentity> inputFiles;  // never written over
  int leftOut = 0;                    // files in the folders that are not scans
};

// The jobs for the command line's inputs: folders stand for their .bmp,
// .png, .tif, .tiff, .jpg and .jpeg files (any letter case, not recursively,
// by name), a file named twice is done once, each result goes into
// `outFolder` under its input's name with the format's extension (in BMP
// only a PNG, TIFF or JPEG input changes its name); the pages of a TIFF file of several go into
// NAME-N files of one page each, unless the format is TIFF. Throws UsageError
// for a folder that cannot be read and for two results of the same name.
Plan planJobs(const QStringList& inputs, const QString& outFolder, ResultFormat format = ResultFormat::Bmp);

// The identity of an existing file; none for a path that names nothing.
std::optional<FileIdentity> identityOf(const QString& path);

}  // namespace batch
