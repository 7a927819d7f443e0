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

// The folder's picture names, sorted, or the system's reason why it cannot be
// read. Everything but a subfolder counts, hidden files, links and pipes
// included: what cannot be read as a picture fails with its own message, not
// in silence.
std::optional<QString> picturesIn(const QByteArray& folder, QList<QByteArray>& names, int& leftOut) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.constData()), closedir);
  if (!dir) return systemReason(errno);
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const QByteArray name(entry->d_name);
    struct stat status {};
    const bool subfolder = fstatat(dirfd(dir.get()), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    if (!subfolder && isFolderPicture(name)) {
      names << name;
    } else if (!subfolder) {
      ++leftOut;
    }
    errno = 0;
  }
  if (errno != 0) return systemReason(errno);
  std::sort(names.begin(), names.end());
  return std::nullopt;
}

QByteArray fileNameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray extensionOf(ResultFormat format) {
  const std::optional<platform::BilevelFormat> bilevel = bilevelFormatOf(format);
  return bilevel ? platform::bilevelExtension(*bilevel).toLatin1() : QByteArrayLiteral(".bmp");
}

// The pages of a TIFF file that go into files of their own: one for any
// other file, and for one that cannot be read, which then fails as it is done.
int separatePages(const QByteArray& input, ResultFormat format) {
  const std::optional<codecs::ScanKind> kind = codecs::scanKindOfExtension(QFileInfo(QFile::decodeName(input)).suffix().toStdString());
  if (format == ResultFormat::Tiff || kind != codecs::ScanKind::Tiff) return 1;
  try {
    return platform::ScanFile(QFile::decodeName(input)).PageCount();
  } catch (const std::exception&) {
    return 1;
  }
}

// The results of an input: its name with the format's extension in place of
// its own, and for a TIFF of several pages NAME-N. In BMP any file but a
// scan of another kind keeps its name, as results always did.
std::vector<Job> jobsOf(const QByteArray& input, const QByteArray& outFolder, ResultFormat format) {
  const QByteArray name = fileNameOf(input);
  const bool scan = codecs::scanKindOfExtension(QFileInfo(QFile::decodeName(name)).suffix().toStdString()).has_value();
  if (format == ResultFormat::Bmp && !scan) return {{input, joinedPath(outFolder, name)}};
  const qsizetype dot = name.lastIndexOf('.');
  const QByteArray base = dot > 0 ? name.left(dot) : name;
  const QByteArray extension = extensionOf(format);
  const int pages = separatePages(input, format);
  if (pages <= 1) return {{input, joinedPath(outFolder, base + extension)}};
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

Plan planJobs(const QList<QByteArray>& inputs, const QByteArray& outFolder, ResultFormat format) {
  Plan plan;
  std::set<QByteArray> named;                    // inputs done, by clean absolute path
  std::map<QByteArray, QByteArray> inputByName;  // result's name -> the input that takes it
  for (const QByteArray& argument : inputs) {
    struct stat status {};
    const bool found = ::stat(argument.constData(), &status) == 0;
    QList<QByteArray> files;
    if (found && S_ISDIR(status.st_mode)) {
      QList<QByteArray> names;
      if (const auto reason = picturesIn(argument, names, plan.leftOut)) {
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
      for (Job& job : jobsOf(input, outFolder, format)) {
        const auto [taken, fresh] = inputByName.emplace(fileNameOf(job.output), input);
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

}  // namespace batch
