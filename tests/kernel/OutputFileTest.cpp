// The writer of whole-file outputs: a target is either its old self or the
// new complete text, whatever happens while it is written.
#include "kernel/kOSOutputFile.h"

#include "support/FileSizeLimit.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using OutputFile = TempDirTest;

// The names in a directory, sorted.
std::vector<std::string> entries(const std::string& directory = ".") {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t permissions(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Writes text through the writer and commits it.
bool writeWhole(const std::string& target, const std::string& text) {
  kOSOutputFile out(target);
  if (!out.open()) return false;
  std::fputs(text.c_str(), out.stream());
  return out.commit();
}

// Sets the umask while alive.
class Umask {
public:
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }

private:
  mode_t saved_;
};

TEST_F(OutputFile, TargetChangesOnlyAtCommitAndNoOtherFileStays) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing target" : "new target");
    if (existed) writeFile("result.txt", "old\n");
    kOSOutputFile out("result.txt");
    ASSERT_TRUE(out.open());
    ASSERT_NE(out.stream(), nullptr);
    std::fputs("new text\n", out.stream());
    std::fflush(out.stream());
    // While it is written: the target as it was, one hidden file beside it.
    EXPECT_EQ(fileExists("result.txt"), existed);
    if (existed) {
      EXPECT_EQ(readFile("result.txt"), "old\n");
    }
    std::vector<std::string> during = entries();
    ASSERT_EQ(during.size(), existed ? 2u : 1u);
    EXPECT_EQ(during[0].rfind(".result.txt", 0), 0u) << during[0];

    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readFile("result.txt"), "new text\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"result.txt"});
    fs::remove("result.txt");
  }
}

TEST_F(OutputFile, UncommittedWriterLeavesTheTargetAsItWas) {
  writeFile("kept.txt", "old\n");
  {
    kOSOutputFile out("kept.txt");
    ASSERT_TRUE(out.open());
    std::fputs("half of the new", out.stream());
  }
  {
    kOSOutputFile out("never.txt");
    ASSERT_TRUE(out.open());
    std::fputs("half of the new", out.stream());
  }
  { kOSOutputFile unopened("kept.txt"); }
  EXPECT_EQ(readFile("kept.txt"), "old\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"kept.txt"});
}

TEST_F(OutputFile, FullDiskKeepsTheOldFileAndRemovesTheTemporaryOne) {
  // A new text of 64 KiB on a disk that takes 4 KiB of it: the writes fail
  // as on a full disk, whether they happen while writing or at commit.
  const std::string text(64 * 1024, 'x');
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing target" : "new target");
    if (existed) writeFile("result.txt", "old\n");
    bool committed;
    {
      kOSOutputFile out("result.txt");
      ASSERT_TRUE(out.open());
      FileSizeLimit full(4096);
      std::fwrite(text.data(), 1, text.size(), out.stream());
      committed = out.commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(fileExists("result.txt"), existed);
    if (existed) {
      EXPECT_EQ(readFile("result.txt"), "old\n");
    }
    EXPECT_EQ(entries().size(), existed ? 1u : 0u);
  }
}

TEST_F(OutputFile, PermissionsOfTheReplacedFileOrOfADirectCreation) {
  Umask mask(027);
  writeFile("shared.txt", "old\n");
  chmod("shared.txt", 0604);
  ASSERT_TRUE(writeWhole("shared.txt", "new\n"));
  EXPECT_EQ(permissions("shared.txt"), 0604u);
  ASSERT_TRUE(writeWhole("fresh.txt", "new\n"));
  EXPECT_EQ(permissions("fresh.txt"), 0640u);  // 0666 under the umask, as fopen gives it
}

TEST_F(OutputFile, SymbolicLinksAreFollowedAndStay) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link path, its content
    std::string target;                                      // the path written
    std::string reached;                                     // the file that takes the text
  };
  const std::vector<Case> cases = {
      {"relative link into a folder", {{"out.txt", "data/real.txt"}}, "out.txt", "data/real.txt"},
      {"link beside its target, written through a folder",
       {{"data/out.txt", "real.txt"}}, "data/out.txt", "data/real.txt"},
      {"absolute link", {{"out.txt", "ABS/data/real.txt"}}, "out.txt", "data/real.txt"},
      {"chain of two links",
       {{"out.txt", "data/middle.txt"}, {"data/middle.txt", "real.txt"}}, "out.txt",
       "data/real.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool targetExists : {true, false}) {
      fs::create_directories("data");
      if (targetExists) writeFile("data/real.txt", "old\n");
      for (const auto& link : c.links) {
        std::string content = link.second;
        if (content.rfind("ABS/", 0) == 0) content = dir() + content.substr(3);
        fs::create_symlink(content, link.first);
      }
      ASSERT_TRUE(writeWhole(c.target, "new\n"));
      EXPECT_EQ(readFile(c.reached), "new\n");
      for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(link.first)) << link.first;
      fs::remove_all("data");
      for (const auto& link : c.links) fs::remove(link.first);
      EXPECT_TRUE(entries().empty());
    }
  }
}

TEST_F(OutputFile, OpenFailsWithoutLeavingAnything) {
  fs::create_directories("folder");
  fs::create_symlink("loop2", "loop1");
  fs::create_symlink("loop1", "loop2");
  for (const char* target : {"missing/out.txt", "folder", "folder/", "loop1", ""}) {
    SCOPED_TRACE(target);
    kOSOutputFile out(target);
    EXPECT_FALSE(out.open());
    EXPECT_EQ(out.stream(), nullptr);
    EXPECT_FALSE(out.commit());
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "loop1", "loop2"}));
  EXPECT_TRUE(entries("folder").empty());
}

// The superuser may write any file, so as root (as the tests run in CI) the
// writing is done by a child process that gives up root for an ordinary user
// id, in a test folder made that user's.
TEST_F(OutputFile, WriteProtectedFileIsNotReplaced) {
  const bool root = geteuid() == 0;
  const uid_t user = 65534;  // nobody
  const gid_t group = 65534;
  if (root) {
    ASSERT_EQ(chown(".", user, group), 0);
  }

  // What the child found, as its exit status.
  enum Outcome { kRefused = 0, kReplaced = 1, kNoPrivilegeDrop = 2 };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group first: without root the group can no longer be changed.
    if (root && (setgid(group) != 0 || setuid(user) != 0 || geteuid() == 0)) _exit(kNoPrivilegeDrop);
    writeFile("protected.txt", "old\n");
    chmod("protected.txt", 0444);
    _exit(writeWhole("protected.txt", "new\n") ? kReplaced : kRefused);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoPrivilegeDrop) {
    GTEST_SKIP() << "this process may not switch to user " << user
                 << ", so a write-protected file cannot be tried as root";
  }
  EXPECT_EQ(WEXITSTATUS(status), kRefused);
  // Made by the ordinary user, not by root.
  struct stat info;
  ASSERT_EQ(stat("protected.txt", &info), 0);
  EXPECT_EQ(info.st_uid, root ? user : geteuid());
  EXPECT_EQ(readFile("protected.txt"), "old\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"protected.txt"});
}

TEST_F(OutputFile, DevicesAreWrittenDirectlyAndStayDevices) {
  struct Case {
    const char* device;
    bool written;  // whether commit succeeds
  };
  for (const Case& c : {Case{"/dev/null", true}, Case{"/dev/full", false}}) {
    SCOPED_TRACE(c.device);
    if (access(c.device, W_OK) != 0) continue;
    // Through a link in the working directory too: the link is followed to
    // the device, which takes the text directly.
    fs::create_symlink(c.device, "device");
    for (const std::string& target : {std::string(c.device), std::string("device")}) {
      EXPECT_EQ(writeWhole(target, "text\n"), c.written) << target;
      EXPECT_TRUE(fs::is_character_file(c.device));
    }
    EXPECT_TRUE(fs::is_symlink("device"));
    fs::remove("device");
    EXPECT_TRUE(entries().empty());
  }
}

// /dev/stdout and /dev/fd/N name files the process has open: they take the
// text directly, a pipe as much as a regular file, which is not replaced
// (the process would go on writing into the deleted old one).
TEST_F(OutputFile, FilesTheProcessHasOpenAreWrittenDirectly) {
  if (!fs::exists("/dev/fd/0")) GTEST_SKIP() << "no /dev/fd here";
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  writeFile("log.txt", "");
  const int logFd = ::open("log.txt", O_WRONLY);
  ASSERT_GE(logFd, 0);
  struct stat before;
  ASSERT_EQ(fstat(logFd, &before), 0);

  EXPECT_TRUE(writeWhole("/dev/fd/" + std::to_string(pipeFds[1]), "through the pipe\n"));
  EXPECT_TRUE(writeWhole("/dev/fd/" + std::to_string(logFd), "into the log\n"));
  close(pipeFds[1]);
  char buffer[64] = {};
  EXPECT_EQ(read(pipeFds[0], buffer, sizeof buffer - 1), 17);
  EXPECT_STREQ(buffer, "through the pipe\n");
  close(pipeFds[0]);
  struct stat after;
  ASSERT_EQ(stat("log.txt", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a new one
  EXPECT_EQ(readFile("log.txt"), "into the log\n");
  close(logFd);
  EXPECT_EQ(entries(), std::vector<std::string>{"log.txt"});
}

}  // namespace
