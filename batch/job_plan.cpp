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

#include <QFileInfo>

#include "batch/batch_options.h"
#include "codecs/scan_reader.h"
#include "foundation/message_text.h"
#include "platform/scan_file.h"

namespace batch {
namespace {

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool isFolderPicture(const QByteArray& name) {
  const QByteArray lower = name.toLower();  // ASCII letters: the bytes of any other stay as they are
  const qsizetype dot = lower.lastIndexOf('.');
  if (dot < 0) return false;
  const QByteArray extension = lower.mid(dot + 1);
  return std::any_of(std::begin(codecs::scanFileExtensions), std::end(codecs::scanFileExtensions),
                     [&](const codecs::ScanExtension& kind) { return extension == kind.extension; });
}

// What a folder holds for a batch, its subfolders' too when recursive.
struct FolderWalk {
  bool recursive = false;
  std::optional<FileIdentity> outFolder;  // never read as pictures
  Plan& plan;
};

// The folder's pictures as paths below it, sorted by name, a subfolder's
// among them where its name falls; or the system's reason why the folder
// cannot be read. Everything but a subfolder counts, hidden files, links and
// pipes included: what cannot be read as a picture fails with its own
// message, not in silence. A subfolder that cannot be read fails as a
// picture does.
std::optional<QString> picturesIn(const QByteArray& folder, const QByteArray& below, FolderWalk& walk,
                                  QList<QByteArray>& pictures) {
  const QByteArray here = below.isEmpty() ? folder : joinedPath(folder, below);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(here.constData()), closedir);
  if (!dir) return systemReason(errno);
  QList<QByteArray> names;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names << name;
    errno = 0;
  }
  if (errno != 0) return systemReason(errno);
  std::sort(names.begin(), names.end());
  for (const QByteArray& name : names) {
    const QByteArray relative = below.isEmpty() ? name : joinedPath(below, name);
    const QByteArray path = joinedPath(folder, relative);
    struct stat status {};
    const bool subfolder = fstatat(dirfd(dir.get()), name.constData(), &status, 0) == 0 && S_ISDIR(status.st_mode);
    if (!subfolder) {
      if (isFolderPicture(name)) {
        pictures << relative;
      } else {
        walk.plan.leftOut << path;
      }
      continue;
    }
    // A link to a folder could lead back up: only real folders are read.
    struct stat own {};
    const bool link = fstatat(dirfd(dir.get()), name.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    const bool results = walk.outFolder == FileIdentity{status.st_dev, status.st_ino};
    if (!walk.recursive || link || results) {
      walk.plan.subfolders << path;
      continue;
    }
    if (const auto reason = picturesIn(folder, relative, walk, pictures)) walk.plan.unlisted.push_back({path + '/', *reason});
  }
  return std::nullopt;
}

QByteArray fileNameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray extensionOf(ResultFormat format) {
  const std::optional<platform::BilevelFormat> bilevel = bilevelFormatOf(format);
  return bilevel ? platform::bilevelExtension(*bilevel).toLatin1() : QByteArrayLiteral(".bmp");
}

// The pages of a TIFF file: one for any other file, and for one that cannot
// be read, which then fails as it is done.
int pagesOf(const QByteArray& input) {
  const std::optional<codecs::ScanKind> kind = codecs::scanKindOfExtension(QFileInfo(QFile::decodeName(input)).suffix().toStdString());
  if (kind != codecs::ScanKind::Tiff) return 1;
  try {
    return platform::ScanFile(QFile::decodeName(input)).PageCount();
  } catch (const std::exception&) {
    return 1;
  }
}

// The results of an input: its name with the format's extension in place of
// its own, and for a TIFF of several pages NAME-N unless the result is a
// TIFF. In BMP any file but a scan of another kind keeps its name, as results
// always did.
std::vector<Job> jobsOf(const QByteArray& input, const QByteArray& outFolder, ResultFormat format) {
  const QByteArray name = fileNameOf(input);
  const bool scan = codecs::scanKindOfExtension(QFileInfo(QFile::decodeName(name)).suffix().toStdString()).has_value();
  if (format == ResultFormat::Bmp && !scan) return {{input, joinedPath(outFolder, name)}};
  const qsizetype dot = name.lastIndexOf('.');
  const QByteArray base = dot > 0 ? name.left(dot) : name;
  const QByteArray extension = extensionOf(format);
  const int pages = pagesOf(input);
  if (pages <= 1 || format == ResultFormat::Tiff) return {{input, joinedPath(outFolder, base + extension), -1, pages}};
  const qsizetype digits = QByteArray::number(pages).size();
  std::vector<Job> jobs;
  for (int page = 0; page < pages; ++page) {
    const QByteArray number = QByteArray::number(page + 1).rightJustified(digits, '0');
    jobs.push_back({input, joinedPath(outFolder, base + '-' + number + extension), page});
  }
  return jobs;
}

}  // namespace

std::optional<platform::BilevelFormat> bilevelFormatOf(ResultFormat format) {
  switch (format) {
    case ResultFormat::Bmp: return std::nullopt;
    case ResultFormat::Tiff: return platform::BilevelFormat::Tiff;
    case ResultFormat::Png: return platform::BilevelFormat::Png;
  }
  return std::nullopt;
}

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

Plan planJobs(const QList<QByteArray>& inputs, const QByteArray& outFolder, ResultFormat format, bool recursive) {
  Plan plan;
  FolderWalk walk{recursive, identityOf(outFolder), plan};
  std::set<QByteArray> named;                    // inputs done, by clean absolute path
  std::map<QByteArray, QByteArray> inputByName;  // result's path -> the input that takes it
  std::set<QByteArray> outSubfolders;
  for (const QByteArray& argument : inputs) {
    struct stat status {};
    const bool found = ::stat(argument.constData(), &status) == 0;
    QList<std::pair<QByteArray, QByteArray>> files;  // the input, the folder of its result
    if (found && S_ISDIR(status.st_mode)) {
      QList<QByteArray> pictures;
      if (const auto reason = picturesIn(argument, {}, walk, pictures)) {
        plan.unlisted.push_back({argument, *reason});
        continue;
      }
      for (const QByteArray& picture : pictures) {
        const qsizetype slash = picture.lastIndexOf('/');
        const QByteArray below = slash < 0 ? QByteArray() : picture.left(slash);
        // The folders the result goes into, each after the one it is in.
        for (qsizetype end = below.indexOf('/'); !below.isEmpty(); end = below.indexOf('/', end + 1)) {
          const QByteArray folder = joinedPath(outFolder, end < 0 ? below : below.left(end));
          if (outSubfolders.insert(folder).second) plan.outSubfolders << folder;
          if (end < 0) break;
        }
        files.append({joinedPath(argument, picture), below.isEmpty() ? outFolder : joinedPath(outFolder, below)});
      }
    } else if (argument.endsWith('/')) {
      // A name that ends in a slash asks for a folder.
      plan.unlisted.push_back({argument, systemReason(found ? ENOTDIR : errno)});
      continue;
    } else {
      files.append({argument, outFolder});
    }
    for (const auto& [input, resultFolder] : files) {
      if (!named.insert(cleanAbsolutePath(input)).second) continue;
      for (const bool follow : {true, false}) {
        if (const auto identity = identityOf(input, follow)) plan.inputFiles.insert(*identity);
      }
      for (Job& job : jobsOf(input, resultFolder, format)) {
        const auto [taken, fresh] = inputByName.emplace(job.output, input);
        if (!fresh) {
          throw UsageError(QStringLiteral("%1 and %2 would both be saved as %3")
                               .arg(QFile::decodeName(taken->second), QFile::decodeName(input),
                                    QFile::decodeName(job.output))
                               .toStdString());
        }
        plan.jobs.push_back(std::move(job));
      }
    }
  }
  return plan;
}

QByteArray namesLine(const QByteArray& what, const QList<QByteArray>& names, int shown) {
  QByteArray line = what + ": " + names.mid(0, shown).join(", ");
  if (names.size() > shown) line += " and " + QByteArray::number(names.size() - shown) + " more (" + QByteArray::number(names.size()) + " in all)";
  return QByteArray::fromStdString(foundation::escapeControls(line.toStdString()));
}

}  // namespace batch
