#include "kernel/kOSLineReader.h"

#include <sys/stat.h>

#include <cstring>

namespace {

// Bytes read from the file at a time.
const size_t kChunk = 64 * 1024;

}  // namespace

kOSLineReader::kOSLineReader(const std::string& path, size_t maxLineLength)
    : maxLineLength_(maxLineLength) {
  file_ = std::fopen(path.c_str(), "r");
  struct stat info;
  if (file_ != nullptr && fstat(fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

kOSLineReader::~kOSLineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool kOSLineReader::isOpen() const { return file_ != nullptr; }

bool kOSLineReader::failed() const { return failed_; }

bool kOSLineReader::refill() {
  if (buffer_.empty()) buffer_.resize(kChunk);
  position_ = 0;
  end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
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
    const char* start = buffer_.data() + position_;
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

void kOSLineReader::readRest(std::string& rest) {
  rest.clear();
  if (file_ == nullptr || failed_ || finished_) return;
  size_t lineStart = 0;  // where the line being read began
  for (;;) {
    if (position_ == end_ && !refill()) {
      finished_ = true;
      // A read error cuts the last line: next() would not give it.
      if (failed_) rest.resize(lineStart);
      return;
    }
    const size_t from = rest.size();
    rest.append(buffer_.data() + position_, end_ - position_);
    position_ = end_;
    // Every line completed by these bytes, and the one still open, must keep
    // to the limit.
    const char* const text = rest.data();
    size_t at = from;
    for (;;) {
      const void* feed = std::memchr(text + at, '\n', rest.size() - at);
      const size_t stop = feed ? static_cast<size_t>(static_cast<const char*>(feed) - text) : rest.size();
      if (stop - lineStart > maxLineLength_) {
        failed_ = true;
        rest.resize(lineStart);
        return;
      }
      if (!feed) break;
      lineStart = stop + 1;
      at = lineStart;
    }
  }
}
