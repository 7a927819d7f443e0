#include "batch/job_plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "batch/batch_options.h"

namespace batch {
namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool isFolderPicture(const QByteArray& name) {
  const QByteArray lower = name.toLower();  // ASCII letters: the bytes of any other stay as they are
  return std::any_of(std::begin(folderPictureEndings), std::end(folderPictureEndings),
                     [&](const char* ending) { return lower.endsWith(ending); });
}

// The folder's picture names, sorted, or the system's reason why it cannot be
// read. Everything but a subfolder counts, hidden files, links and pipes
// included: what cannot be read as a picture fails with its own message, not
// in silence.
std::optional<QString> picturesIn(const QByteArray& folder, QList<QByteArray>& names) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.constData()), closedir);
  if (!dir) return systemReason(errno);
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const QByteArray name(entry->d_name);
    struct stat status {};
    const bool subfolder = fstatat(dirfd(dir.get()), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    if (!subfolder && isFolderPicture(name)) names << name;
    errno = 0;
  }
  if (errno != 0) return systemReason(errno);
  std::sort(names.begin(), names.end());
  return std::nullopt;
}

QByteArray fileNameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

}  // namespace

QByteArray joinedPath(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray cleanAbsolutePath(const QByteArray& path) {
  QByteArray absolute = path;
  if (!path.startsWith('/')) {
    std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
    absolute = joinedPath(here ? QByteArray(here.get()) : QByteArray("/"), path);
  }
  QList<QByteArray> parts;
  for (const QByteArray& part : absolute.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts << part;
  }
  return '/' + parts.join('/');
}

std::optional<FileIdentity> identityOf(const QByteArray& path, bool followLinks) {
  struct stat status {};
  if ((followLinks ? ::stat(path.constData(), &status) : ::lstat(path.constData(), &status)) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

Plan planJobs(const QList<QByteArray>& inputs, const QByteArray& outFolder) {
  Plan plan;
  std::set<QByteArray> named;                    // inputs done, by clean absolute path
  std::map<QByteArray, QByteArray> inputByName;  // result's name -> the input that takes it
  for (const QByteArray& argument : inputs) {
    struct stat status {};
    const bool found = ::stat(argument.constData(), &status) == 0;
    QList<QByteArray> files;
    if (found && S_ISDIR(status.st_mode)) {
      QList<QByteArray> names;
      if (const auto reason = picturesIn(argument, names)) {
        plan.unlisted.push_back({argument, *reason});
        continue;
      }
      for (const QByteArray& name : names) files << joinedPath(argument, name);
    } else if (argument.endsWith('/')) {
      // A name that ends in a slash asks for a folder.
      plan.unlisted.push_back({argument, systemReason(found ? ENOTDIR : errno)});
      continue;
    } else {
      files << argument;
    }
    for (const QByteArray& input : files) {
      if (!named.insert(cleanAbsolutePath(input)).second) continue;
      for (const bool follow : {true, false}) {
        if (const auto identity = identityOf(input, follow)) plan.inputFiles.insert(*identity);
      }
      const QByteArray name = fileNameOf(input);
      const auto [taken, fresh] = inputByName.emplace(name, input);
      if (!fresh) {
        throw UsageError(QStringLiteral("%1 and %2 would both be saved as %3")
                             .arg(QFile::decodeName(taken->second), QFile::decodeName(input),
                                  QFile::decodeName(joinedPath(outFolder, name)))
                             .toStdString());
      }
      plan.jobs.push_back({input, joinedPath(outFolder, name)});
    }
  }
  return plan;
}

}  // namespace batch
