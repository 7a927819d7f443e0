#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace batch {

// One picture to do: the input as the command line gave it (a folder's
// pictures as FOLDER/NAME), and where its result goes.
struct Job {
  QString input;
  QString output;
};

// A file's identity: device and inode.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

struct Plan {
  std::vector<Job> jobs;
  std::set<FileIdentity> inputFiles;  // never written over
};

// The jobs for the command line's inputs: folders stand for their .bmp files
// (any letter case, not recursively, by name), a file named twice is done
// once, each result goes into `outFolder` under its input's name. Throws
// UsageError for a folder that cannot be read and for two inputs whose
// results would have the same name.
Plan planJobs(const QStringList& inputs, const QString& outFolder);

// The identity of an existing file; none for a path that names nothing.
std::optional<FileIdentity> identityOf(const QString& path);

}  // namespace batch
