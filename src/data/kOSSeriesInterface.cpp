#include "data/kOSSeriesInterface.h"

#include "data/Tokenize.h"
#include "data/kOSDataTable.h"
#include "kernel/kOSLineReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>

namespace {

// std::getline, but a line longer than any input line may be (as from
// /dev/zero) fails the stream for good instead of filling the memory. Read
// in pieces; gcount, not the text, tells the length (zero bytes stay).
bool readLimitedLine(std::istream& stream, std::string& line) {
  char piece[4096];
  for (;;) {
    stream.getline(piece, sizeof piece);
    const size_t got = static_cast<size_t>(stream.gcount());
    if (stream.eof()) {
      // The last line, without line feed; nothing at all at the end.
      line.append(piece, got);
      return !line.empty();
    }
    if (!stream.fail()) {
      line.append(piece, got - 1);  // gcount counts the line feed
      return true;
    }
    // The piece is full and the line goes on.
    line.append(piece, got);
    if (line.size() > kOSLineReader::kMaxLineLength) return false;
    stream.clear();
  }
}

// Device and inode of a file by name; false when it cannot be examined.
bool fileIdentity(const std::string& name, unsigned long long& device, unsigned long long& inode,
                  bool& regular) {
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return false;
  device = static_cast<unsigned long long>(info.st_dev);
  inode = static_cast<unsigned long long>(info.st_ino);
  regular = S_ISREG(info.st_mode);
  return true;
}

}  // namespace

kOSSeriesInterface::kOSSeriesInterface(kOSDataTable* table) : dataTable(table) {}

kOSSeriesInterface::~kOSSeriesInterface() { removeSeriesLinks(); }

void kOSSeriesInterface::removeSeriesLinks() {
  for (kOSSeriesMap& link : links) link.stream = nullptr;
  for (OpenFile& file : files) {
    if (file.stream) file.stream->close();
  }
  files.clear();
  links.clear();
}

kOSSeriesInterface::OpenFile* kOSSeriesInterface::openFileFor(const std::fstream* stream) {
  for (OpenFile& file : files) {
    if (file.stream.get() == stream) return &file;
  }
  return nullptr;
}

bool kOSSeriesInterface::addSeriesLink(std::string column, std::string file, bool output) {
  if (!dataTable) {
    std::printf("[Error]: Cannot create series link to \"%s\" without a valid data table.\n",
                column.c_str());
    return false;
  }
  if (!dataTable->portForColumn(column)) {
    std::printf("[Error]: Series link refers to an invalid column \"%s\".\n", column.c_str());
    return false;
  }
  for (const kOSSeriesMap& link : links) {
    if (link.column == column && link.file == file && link.output == output) {
      std::printf("[Warning]: series link already defined between data column \"%s\" and file "
                  "\"%s\". Redefinition ignored.\n",
                  column.c_str(), file.c_str());
      return true;
    }
  }

  kOSSeriesMap link;
  link.column = column;
  link.file = file;
  link.output = output;

  // Output links on one file share its stream: separate streams would each
  // empty the file before their first line and overwrite each other's lines.
  // A file is the same when its name is byte-equal or, for another spelling of
  // the path, when it is the same file on disk.
  if (output) {
    unsigned long long device = 0, inode = 0;
    bool regular = false;
    const bool identified = fileIdentity(file, device, inode, regular);
    for (OpenFile& open : files) {
      if (!open.output) continue;
      if (open.name == file ||
          (identified && open.identified && open.device == device && open.inode == inode)) {
        link.stream = open.stream.get();
        links.push_back(link);
        return true;
      }
    }
  }

  // An input that is a device (/dev/urandom, a terminal) is refused with its
  // own message: every sample run would read on from it.
  if (!output && kOSLineReader::refusesDevice(file)) return false;

  // Inputs read from the start of their own stream, so several input links on
  // one file each see line n on run n. Outputs are opened for appending: an
  // existing file keeps its contents until the first line is written.
  OpenFile open;
  open.stream = std::make_unique<std::fstream>();
  open.stream->open(file, output ? (std::ios::out | std::ios::app) : std::ios::in);
  if (!open.stream->is_open()) {
    std::printf("[Error]: failed to open series file \"%s\" for data column \"%s\".\n",
                file.c_str(), column.c_str());
    return false;
  }
  open.stream->imbue(std::locale::classic());
  open.name = file;
  open.output = output;
  bool regular = false;
  open.identified = fileIdentity(file, open.device, open.inode, regular);
  link.stream = open.stream.get();
  files.push_back(std::move(open));
  links.push_back(link);
  return true;
}

std::vector<double> kOSSeriesInterface::readALine(std::istream* stream) {
  std::vector<double> values;
  if (!stream || !stream->good()) return values;
  std::string line;
  if (!readLimitedLine(*stream, line)) return values;
  // A carriage return before the line end (a file written on Windows) is not
  // a field of its own.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return values;
  std::vector<std::string> fields;
  Tokenize(line, fields, " \t");
  values.reserve(fields.size());
  for (const std::string& field : fields) {
    const char* start = field.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    values.push_back(end == start ? std::numeric_limits<double>::quiet_NaN() : value);
  }
  return values;
}

void kOSSeriesInterface::writeALine(std::ostream* stream, const std::vector<double>* values) {
  if (!stream || !values || values->empty() || !stream->good()) return;
  *stream << (*values)[0];
  for (size_t i = 1; i < values->size(); ++i) *stream << '\t' << (*values)[i];
  *stream << '\n';
  stream->flush();
}

void kOSSeriesInterface::refreshInputs() {
  if (!dataTable) return;
  const int rows = dataTable->numRows();
  for (kOSSeriesMap& link : links) {
    if (link.output) continue;
    double* port = dataTable->portForColumn(link.column);
    if (!port) continue;  // the column was deleted after the link was made
    const std::vector<double> values = readALine(link.stream);
    if (values.empty()) {
      std::printf("[Warning]: Series file \"%s\" has no values for data column \"%s\"; column "
                  "left unchanged.\n",
                  link.file.c_str(), link.column.c_str());
      continue;
    }
    const size_t count = values.size();
    for (int r = 0; r < rows; ++r) {
      dataTable->setRow(r);
      *port = values[static_cast<size_t>(r) % count];
    }
    dataTable->commit();
  }
}

void kOSSeriesInterface::beginOutput(OpenFile& file) {
  file.started = true;
  unsigned long long device = 0, inode = 0;
  bool regular = false;
  // Only a regular file that is still the one opened is emptied; the stream
  // appends, so after emptying its next line is line 1. Devices and pipes are
  // left alone.
  if (!fileIdentity(file.name, device, inode, regular) || !regular) return;
  if (file.identified && (device != file.device || inode != file.inode)) return;
  file.stream->flush();
  if (::truncate(file.name.c_str(), 0) != 0) {
    std::printf("[Error]: failed to empty series file \"%s\".\n", file.name.c_str());
  }
}

void kOSSeriesInterface::refreshOutputs() {
  if (!dataTable) return;
  for (kOSSeriesMap& link : links) {
    if (!link.output) continue;
    const std::vector<double>* column = dataTable->vectorForColumn(link.column);
    if (!column) continue;  // the column was deleted after the link was made
    if (column->empty() || !link.stream || !link.stream->good()) continue;
    OpenFile* file = openFileFor(link.stream);
    if (file && !file->started) beginOutput(*file);
    writeALine(link.stream, column);
  }
}
