#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace batch {

// Names are the system's bytes, whatever their encoding: every file of a
// folder is read and written under its own name.

// One picture to do: the input as the command line gave it (a folder's
// pictures as FOLDER/NAME), and where its result goes.
struct Job {
  QByteArray input;
  QByteArray output;
};

// An input that gives no picture to do, and why: a folder that cannot be
// read, a name that asks for a folder and names none.
struct Unlisted {
  QByteArray input;
  QString reason;
};

// A file's identity: device and inode.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

struct Plan {
  std::vector<Job> jobs;
  std::vector<Unlisted> unlisted;     // each a failed picture
  std::set<FileIdentity> inputFiles;  // never written over: the inputs and the links named as inputs
};

// The file name endings a folder stands for, in lower case; names are
// compared in any letter case.
inline constexpr const char* folderPictureEndings[] = {".bmp"};

// The jobs for the command line's inputs: folders stand for their files that
// end in one of folderPictureEndings (in any letter case, not recursively,
// sorted by name), every name is done once however many other names (hard or
// symbolic links) its file has, and a name given twice (the same path once
// made absolute and cleaned of "." and "..") is done once. Each result goes
// into `outFolder` under its input's name. Throws UsageError for two inputs
// whose results would have the same name.
Plan planJobs(const QList<QByteArray>& inputs, const QByteArray& outFolder);

// The same path made absolute and cleaned of ".", ".." and repeated slashes,
// by its text alone (links are not followed).
QByteArray cleanAbsolutePath(const QByteArray& path);

// The identity of what a path names, following links or not; none for a path
// that names nothing.
std::optional<FileIdentity> identityOf(const QByteArray& path, bool followLinks = true);

// FOLDER/NAME, with one slash between them.
QByteArray joinedPath(const QByteArray& folder, const QByteArray& name);

}  // namespace batch
