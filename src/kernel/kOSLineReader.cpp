#include "kernel/kOSLineReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

kOSLineReader::kOSLineReader(const std::string& path, size_t maxLineLength, size_t readSize)
    : maxLineLength_(maxLineLength),
      capacity_(std::max<size_t>(1, std::min(readSize, maxLineLength + 1))) {
  if (refusesDevice(path)) {
    refused_ = true;
    return;
  }
  file_ = std::fopen(path.c_str(), "r");
  struct stat info;
  if (file_ != nullptr && fstat(fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

bool kOSLineReader::refusesDevice(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
    return false;
  }
  std::printf("[Error]: \"%s\" is a device, not a file, and is not read.\n", path.c_str());
  return true;
}

kOSLineReader::~kOSLineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool kOSLineReader::isOpen() const { return file_ != nullptr; }

bool kOSLineReader::failed() const { return failed_; }

void kOSLineReader::allocate() {
  if (buffer_) return;
  buffer_.reset(new char[capacity_ + 1]);
  buffer_[capacity_] = '\0';
}

bool kOSLineReader::refill() {
  allocate();
  position_ = 0;
  end_ = std::fread(buffer_.get(), 1, capacity_, file_);
  if (end_ == 0 && std::ferror(file_)) failed_ = true;
  return end_ > 0;
}

bool kOSLineReader::next(std::string& line) {
  line.clear();
  if (file_ == nullptr || failed_ || finished_) return false;
  bool any = false;  // a byte of this line was read (the last line may lack its line feed)
  for (;;) {
    if (position_ == end_ && !refill()) {
      finished_ = true;
      return any && !failed_;
    }
    const char* start = buffer_.get() + position_;
    const size_t available = end_ - position_;
    const void* feed = std::memchr(start, '\n', available);
    const size_t taken = feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) : available;
    if (line.size() + taken > maxLineLength_) {
      failed_ = true;
      line.clear();
      return false;
    }
    line.append(start, taken);
    any = true;
    position_ += taken;
    if (feed) {
      ++position_;
      return true;
    }
  }
}

bool kOSLineReader::nextLines(char*& begin, char*& end) {
  if (file_ == nullptr || failed_ || finished_) return false;
  allocate();
  for (;;) {
    char* const data = buffer_.get();
    // The unread bytes up to their last line feed are whole lines; each
    // keeps to the limit, since the buffer holds at most one byte more.
    char* const feed =
        position_ < end_ ? static_cast<char*>(memrchr(data + position_, '\n', end_ - position_)) : nullptr;
    if (feed != nullptr) {
      begin = data + position_;
      end = feed + 1;
      position_ = static_cast<size_t>(end - data);
      return true;
    }
    // What is left is the start of a line: keep it at the front of the
    // buffer and read on behind it.
    end_ -= position_;
    std::memmove(data, data + position_, end_);
    position_ = 0;
    if (end_ == capacity_) {
      // The line fills the buffer: it is longer than the limit once the
      // buffer holds the byte beyond the limit; otherwise make room for it.
      if (capacity_ > maxLineLength_) {
        failed_ = true;
        return false;
      }
      capacity_ = std::min(2 * capacity_, maxLineLength_ + 1);
      std::unique_ptr<char[]> larger(new char[capacity_ + 1]);
      std::memcpy(larger.get(), data, end_);
      larger[capacity_] = '\0';
      buffer_ = std::move(larger);
    }
    const size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
    if (got == 0) {
      finished_ = true;
      // A read error cuts the last line: next() would not give it.
      if (std::ferror(file_)) failed_ = true;
      if (failed_ || end_ == 0) return false;
      begin = buffer_.get();
      end = begin + end_;
      position_ = end_;
      return true;
    }
    end_ += got;
  }
}
