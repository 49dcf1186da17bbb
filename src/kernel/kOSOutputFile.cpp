#include "kernel/kOSOutputFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// Links followed before a path counts as a loop (the kernel's own limit).
const int kMaxLinkHops = 40;
// Room for the temporary file's prefix and suffix within one name of at most
// NAME_MAX bytes.
const size_t kNameKept = 200;
// Names tried before giving up on creating the temporary file.
const int kCreateAttempts = 100;

// The directory part of a path including its final slash ("" for a bare
// name), and the name after it.
std::string directoryPrefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string lastName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the folder that holds a path is part of /proc, where a link names
// a file a process has open rather than a path.
bool heldByProc(const std::string& path) {
  const std::string folder = directoryPrefix(path);
  struct statfs info;
  return ::statfs(folder.empty() ? "." : folder.c_str(), &info) == 0 &&
         info.f_type == PROC_SUPER_MAGIC;
}

// The path that writing to `path` reaches: every symbolic link followed, also
// a last one that points to nothing yet (writing creates its target). Empty
// for a loop of links, which writing could not pass either. `throughProc`
// tells whether the way leads through /proc, as /dev/stdout and /dev/fd/N
// do: such a path names a file that the process has open, not a name in a
// folder.
std::string followLinks(std::string path, bool& throughProc) {
  throughProc = false;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (heldByProc(path)) throughProc = true;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof link) return std::string();
    const std::string content(link, static_cast<size_t>(length));
    // A relative link is relative to the directory that holds it.
    path = content[0] == '/' ? content : directoryPrefix(path) + content;
  }
  return std::string();
}

// A name no other writer of this process uses; across processes (and files
// left behind by killed runs) the exclusive creation decides.
std::string uniqueSuffix() {
  static unsigned long counter = 0;
  return ".tmp-" + std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(counter++);
}

}  // namespace

kOSOutputFile::kOSOutputFile(const std::string& target) : target_(target) {}

kOSOutputFile::~kOSOutputFile() { discard(); }

std::FILE* kOSOutputFile::stream() const { return stream_; }

bool kOSOutputFile::open() {
  if (stream_ != nullptr) return false;
  bool throughProc = false;
  destination_ = followLinks(target_, throughProc);
  if (destination_.empty()) return false;

  struct stat info;
  const bool exists = ::stat(target_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return false;
  if ((exists && !S_ISREG(info.st_mode)) || throughProc) {
    // Renaming a file over /dev/null or a pipe would replace the device
    // itself, and one over the file behind /dev/stdout would leave the
    // process writing its console into a deleted file: such a target only
    // ever takes the text as it comes.
    stream_ = std::fopen(target_.c_str(), "w");
    return stream_ != nullptr;
  }
  // A file the user may not write (write-protected to keep it) stays, as it
  // would with writing in place.
  if (exists && ::access(destination_.c_str(), W_OK) != 0) return false;

  const std::string name = lastName(destination_);
  if (name.empty()) return false;
  // Hidden, and named after the target, so that a file left by a killed run
  // is recognised and does not match a pattern like *.txt.
  const std::string stem = directoryPrefix(destination_) + "." + name.substr(0, kNameKept);
  int fd = -1;
  for (int attempt = 0; attempt < kCreateAttempts && fd < 0; ++attempt) {
    temporary_ = stem + uniqueSuffix();
    // Mode 0666 under the umask (and a directory's default ACL), exactly as
    // creating the target directly would give it.
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    temporary_.clear();
    return false;
  }
  // The replaced file keeps its permissions. A file system that keeps none
  // (FAT) refuses this; the text matters more, so that is no failure.
  if (exists) (void)::fchmod(fd, info.st_mode & 07777);
  stream_ = ::fdopen(fd, "w");
  if (stream_ == nullptr) {
    ::close(fd);
    discard();
    return false;
  }
  return true;
}

bool kOSOutputFile::commit() {
  if (stream_ == nullptr) return false;
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  // On the disk before the rename: otherwise a power cut soon after could
  // leave the new name on an empty file, losing old and new text alike.
  if (ok && !temporary_.empty()) ok = ::fsync(fileno(stream_)) == 0;
  if (std::fclose(stream_) != 0) ok = false;
  stream_ = nullptr;
  if (ok && !temporary_.empty()) {
    ok = std::rename(temporary_.c_str(), destination_.c_str()) == 0;
    if (ok) temporary_.clear();
  }
  discard();
  return ok;
}

void kOSOutputFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}
