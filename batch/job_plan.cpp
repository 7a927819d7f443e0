#include "batch/job_plan.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "batch/batch_options.h"

namespace batch {
namespace {

QString joined(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QStringList picturesIn(const QString& folder) {
  const QDir dir(folder);
  if (!dir.isReadable()) throw UsageError(QStringLiteral("cannot read folder %1").arg(folder).toStdString());
  QStringList files;
  for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name))
    files << joined(folder, name);
  return files;
}

}  // namespace

std::optional<FileIdentity> identityOf(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

Plan planJobs(const QStringList& inputs, const QString& outFolder) {
  Plan plan;
  std::set<QString> missingDone;           // inputs that name no file, by absolute path
  std::map<QString, QString> inputByName;  // result's name -> the input that takes it
  for (const QString& argument : inputs) {
    const QStringList files = QFileInfo(argument).isDir() ? picturesIn(argument) : QStringList{argument};
    for (const QString& input : files) {
      if (const auto identity = identityOf(input)) {
        if (!plan.inputFiles.insert(*identity).second) continue;
      } else if (!missingDone.insert(QFileInfo(input).absoluteFilePath()).second) {
        continue;
      }
      const QString name = QFileInfo(input).fileName();
      const auto [taken, fresh] = inputByName.emplace(name, input);
      if (!fresh) {
        throw UsageError(QStringLiteral("%1 and %2 would both be saved as %3")
                             .arg(taken->second, input, joined(outFolder, name))
                             .toStdString());
      }
      plan.jobs.push_back({input, joined(outFolder, name)});
    }
  }
  return plan;
}

}  // namespace batch
