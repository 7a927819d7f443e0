#include "batch/job_plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "batch/batch_options.h"
#include "codecs/scan_file.h"
#include "codecs/scan_reader.h"
#include "foundation/message_text.h"

namespace batch {
namespace {

std::string systemReason(int error) { return std::strerror(error); }

bool isFolderPicture(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // the bytes of any other stay as they are
  }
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
std::optional<std::string> picturesIn(const std::string& folder, const std::string& below, FolderWalk& walk,
                                      std::vector<std::string>& pictures) {
  const std::string here = below.empty() ? folder : joinedPath(folder, below);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(here.c_str()), closedir);
  if (!dir) return systemReason(errno);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  if (errno != 0) return systemReason(errno);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string relative = below.empty() ? name : joinedPath(below, name);
    const std::string path = joinedPath(folder, relative);
    struct stat status {};
    const bool subfolder = fstatat(dirfd(dir.get()), name.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
    if (!subfolder) {
      if (isFolderPicture(name)) {
        pictures.push_back(relative);
      } else {
        walk.plan.leftOut.push_back(path);
      }
      continue;
    }
    // A link to a folder could lead back up: only real folders are read.
    struct stat own {};
    const bool link = fstatat(dirfd(dir.get()), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    const bool results = walk.outFolder == FileIdentity{status.st_dev, status.st_ino};
    if (!walk.recursive || link || results) {
      walk.plan.subfolders.push_back(path);
      continue;
    }
    if (const auto reason = picturesIn(folder, relative, walk, pictures)) walk.plan.unlisted.push_back({path + '/', *reason});
  }
  return std::nullopt;
}

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string extensionOf(ResultFormat format) {
  const std::optional<codecs::BilevelFormat> bilevel = bilevelFormatOf(format);
  return bilevel ? codecs::bilevelExtension(*bilevel) : ".bmp";
}

// The pages of a TIFF file: one for any other file, and for one that cannot
// be read, which then fails as it is done.
int pagesOf(const std::string& input) {
  const std::optional<codecs::ScanKind> kind = codecs::scanKindOfExtension(codecs::extensionOf(input));
  if (kind != codecs::ScanKind::Tiff) return 1;
  try {
    return codecs::ScanFile(input).pageCount();
  } catch (const std::exception&) {
    return 1;
  }
}

// The results of an input: its name with the format's extension in place of
// its own, and for a TIFF of several pages NAME-N unless the result is a
// TIFF. In BMP any file but a scan of another kind keeps its name, as results
// always did.
std::vector<Job> jobsOf(const std::string& input, const std::string& outFolder, ResultFormat format) {
  const std::string name = fileNameOf(input);
  const bool scan = codecs::scanKindOfExtension(codecs::extensionOf(name)).has_value();
  if (format == ResultFormat::Bmp && !scan) return {{input, joinedPath(outFolder, name)}};
  const std::size_t dot = name.rfind('.');
  const std::string base = dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
  const std::string extension = extensionOf(format);
  const int pages = pagesOf(input);
  if (pages <= 1 || format == ResultFormat::Tiff) return {{input, joinedPath(outFolder, base + extension), -1, pages}};
  const std::size_t digits = std::to_string(pages).size();
  std::vector<Job> jobs;
  for (int page = 0; page < pages; ++page) {
    std::string number = std::to_string(page + 1);
    number.insert(0, digits - number.size(), '0');
    jobs.push_back({input, joinedPath(outFolder, base + '-' + number + extension), page});
  }
  return jobs;
}

// Whether a job's result is its input itself (not following a link at the
// name).
bool savedAsItself(const Job& job) {
  const std::optional<FileIdentity> result = identityOf(job.output, false);
  return result && result == identityOf(job.input, false);
}

// An input file and the folder its results go into.
struct Listed {
  std::string input;
  std::string resultFolder;
};

// Keeps the shard's share of the files and of the inputs that give none:
// all of them sorted by their names' bytes, every count-th from the
// index-th, so that each name falls to one shard whatever the order given.
void takeShare(std::vector<Listed>& listed, std::vector<Unlisted>& unlisted, Shard shard) {
  std::vector<std::pair<std::string_view, std::size_t>> names;  // name, place: listed ones first
  names.reserve(listed.size() + unlisted.size());
  for (std::size_t i = 0; i < listed.size(); ++i) names.emplace_back(listed[i].input, i);
  for (std::size_t i = 0; i < unlisted.size(); ++i) names.emplace_back(unlisted[i].input, listed.size() + i);
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Listed> keptListed;
  std::vector<Unlisted> keptUnlisted;
  for (auto i = static_cast<std::size_t>(shard.index - 1); i < names.size(); i += static_cast<std::size_t>(shard.count)) {
    const std::size_t place = names[i].second;
    if (place < listed.size()) {
      keptListed.push_back(std::move(listed[place]));
    } else {
      keptUnlisted.push_back(std::move(unlisted[place - listed.size()]));
    }
  }
  listed = std::move(keptListed);
  unlisted = std::move(keptUnlisted);
}

}  // namespace

std::optional<codecs::BilevelFormat> bilevelFormatOf(ResultFormat format) {
  switch (format) {
    case ResultFormat::Bmp: return std::nullopt;
    case ResultFormat::Tiff: return codecs::BilevelFormat::Tiff;
    case ResultFormat::Png: return codecs::BilevelFormat::Png;
  }
  return std::nullopt;
}

std::string joinedPath(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string cleanAbsolutePath(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path.front() != '/') {
    std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
    absolute = joinedPath(here ? std::string(here.get()) : std::string("/"), path);
  }
  std::vector<std::string_view> parts;
  const std::string_view whole = absolute;
  for (std::size_t start = 0; start <= whole.size();) {
    const std::size_t end = std::min(whole.find('/', start), whole.size());
    const std::string_view part = whole.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string clean;
  for (const std::string_view part : parts) (clean += '/') += part;
  return clean.empty() ? "/" : clean;
}

std::optional<FileIdentity> identityOf(const std::string& path, bool followLinks) {
  struct stat status {};
  if ((followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

Plan planJobs(const std::vector<std::string>& inputs, const std::string& outFolder, ResultFormat format,
              bool recursive, Shard shard) {
  Plan plan;
  FolderWalk walk{recursive, identityOf(outFolder), plan};
  std::set<std::string> named;                     // inputs done, by clean absolute path
  std::map<std::string, std::size_t> jobByName;  // result's path -> the job that takes it
  std::set<std::string> outSubfolders;
  std::vector<Listed> listed;
  for (const std::string& argument : inputs) {
    struct stat status {};
    const bool found = ::stat(argument.c_str(), &status) == 0;
    std::vector<std::pair<std::string, std::string>> files;  // the input, the folder of its result
    if (found && S_ISDIR(status.st_mode)) {
      std::vector<std::string> pictures;
      if (const auto reason = picturesIn(argument, {}, walk, pictures)) {
        plan.unlisted.push_back({argument, *reason});
        continue;
      }
      for (const std::string& picture : pictures) {
        const std::size_t slash = picture.rfind('/');
        const std::string below = slash == std::string::npos ? std::string() : picture.substr(0, slash);
        // The folders the result goes into, each after the one it is in.
        for (std::size_t end = below.find('/'); !below.empty(); end = below.find('/', end + 1)) {
          const std::string folder = joinedPath(outFolder, end == std::string::npos ? below : below.substr(0, end));
          if (outSubfolders.insert(folder).second) plan.outSubfolders.push_back(folder);
          if (end == std::string::npos) break;
        }
        files.emplace_back(joinedPath(argument, picture), below.empty() ? outFolder : joinedPath(outFolder, below));
      }
    } else if (!argument.empty() && argument.back() == '/') {
      // A name that ends in a slash asks for a folder.
      plan.unlisted.push_back({argument, systemReason(found ? ENOTDIR : errno)});
      continue;
    } else {
      files.emplace_back(argument, outFolder);
    }
    for (auto& [input, resultFolder] : files) {
      if (!named.insert(cleanAbsolutePath(input)).second) continue;
      for (const bool follow : {true, false}) {
        if (const auto identity = identityOf(input, follow)) plan.inputFiles.insert(*identity);
      }
      listed.push_back({std::move(input), std::move(resultFolder)});
    }
  }
  if (shard.count > 1) takeShare(listed, plan.unlisted, shard);
  std::vector<bool> dropped;  // by job
  for (const auto& [input, resultFolder] : listed) {
    for (Job& job : jobsOf(input, resultFolder, format)) {
      const auto [taken, fresh] = jobByName.emplace(job.output, plan.jobs.size());
      if (!fresh) {
        // A file that would be saved as itself is never done, as no input is
        // written over: when another input is saved under its name, it is
        // that input's result of an earlier run into the folder of the
        // inputs, and no input of this one.
        const std::size_t earlier = taken->second;
        if (savedAsItself(job)) continue;
        if (!savedAsItself(plan.jobs[earlier]))
          throw UsageError(plan.jobs[earlier].input + " and " + input + " would both be saved as " + job.output);
        dropped[earlier] = true;
        taken->second = plan.jobs.size();
      }
      plan.jobs.push_back(std::move(job));
      dropped.push_back(false);
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) plan.jobs[kept] = std::move(plan.jobs[i]);
    ++kept;
  }
  plan.jobs.resize(kept);
  return plan;
}

std::string namesLine(const std::string& what, const std::vector<std::string>& names, int shown) {
  std::string line = what + ": ";
  const std::size_t listed = std::min(names.size(), static_cast<std::size_t>(std::max(shown, 0)));
  for (std::size_t i = 0; i < listed; ++i) line += (i > 0 ? ", " : "") + names[i];
  if (names.size() > listed) {
    line += " and " + std::to_string(names.size() - listed) + " more (" + std::to_string(names.size()) + " in all)";
  }
  return foundation::escapeControls(line);
}

}  // namespace batch
