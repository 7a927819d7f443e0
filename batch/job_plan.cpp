#include "batch/job_plan.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "batch/batch_options.h"
#include "platform/scan_file.h"

namespace batch {
namespace {

QString joined(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A folder's scans; the files of other kinds are counted in `leftOut`.
QStringList picturesIn(const QString& folder, int& leftOut) {
  const QDir dir(folder);
  if (!dir.isReadable()) throw UsageError(QStringLiteral("cannot read folder %1").arg(folder).toStdString());
  QStringList patterns;
  for (const char* extension : platform::scanFileExtensions) patterns << QStringLiteral("*.") + QLatin1String(extension);
  QStringList files;
  for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name)) files << joined(folder, name);
  leftOut += static_cast<int>(dir.entryList(QDir::Files).size() - files.size());
  return files;
}

QString extensionOf(ResultFormat format) {
  switch (format) {
    case ResultFormat::Bmp: return QStringLiteral(".bmp");
    case ResultFormat::Tiff: return QStringLiteral(".tif");
    case ResultFormat::Png: return QStringLiteral(".png");
  }
  return {};
}

// The pages of a TIFF file that go into files of their own: one for any
// other file, and for one that cannot be read, which then fails as it is done.
int separatePages(const QString& input, ResultFormat format) {
  const QString extension = QFileInfo(input).suffix().toLower();
  if (format == ResultFormat::Tiff || (extension != QLatin1String("tif") && extension != QLatin1String("tiff")))
    return 1;
  try {
    return platform::ScanFile(input).PageCount();
  } catch (const std::exception&) {
    return 1;
  }
}

// The results of an input: its name with the format's extension, and for a
// TIFF of several pages NAME-N, N the page from 1 with as many digits as the
// last page has. In BMP any file but a scan of another kind keeps its name,
// as results always did.
std::vector<Job> jobsOf(const QString& input, const QString& outFolder, ResultFormat format) {
  const QFileInfo info(input);
  const bool keepsItsName = format == ResultFormat::Bmp && !codecs::scanKindOfExtension(info.suffix().toStdString());
  if (keepsItsName) return {{input, joined(outFolder, info.fileName())}};
  const QString base = info.completeBaseName();
  const QString extension = extensionOf(format);
  const int pages = separatePages(input, format);
  if (pages <= 1) return {{input, joined(outFolder, base + extension)}};
  const int digits = static_cast<int>(QString::number(pages).size());
  std::vector<Job> jobs;
  for (int page = 0; page < pages; ++page) {
    const QString number = QStringLiteral("%1").arg(page + 1, digits, 10, QLatin1Char('0'));
    jobs.push_back({input, joined(outFolder, base + QLatin1Char('-') + number + extension), page});
  }
  return jobs;
}

}  // namespace

std::optional<FileIdentity> identityOf(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

Plan planJobs(const QStringList& inputs, const QString& outFolder, ResultFormat format) {
  Plan plan;
  std::set<QString> missingDone;           // inputs that name no file, by absolute path
  std::map<QString, QString> inputByName;  // result's name -> the input that takes it
  for (const QString& argument : inputs) {
    const QStringList files = QFileInfo(argument).isDir() ? picturesIn(argument, plan.leftOut) : QStringList{argument};
    for (const QString& input : files) {
      if (const auto identity = identityOf(input)) {
        if (!plan.inputFiles.insert(*identity).second) continue;
      } else if (!missingDone.insert(QFileInfo(input).absoluteFilePath()).second) {
        continue;
      }
      for (Job& job : jobsOf(input, outFolder, format)) {
        const QString name = QFileInfo(job.output).fileName();
        const auto [taken, fresh] = inputByName.emplace(name, input);
        if (!fresh) {
          throw UsageError(
              QStringLiteral("%1 and %2 would both be saved as %3").arg(taken->second, input, job.output).toStdString());
        }
        plan.jobs.push_back(std::move(job));
      }
    }
  }
  return plan;
}

}  // namespace batch
