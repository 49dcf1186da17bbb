// Series links: a data-table column paired with a series file, one line per
// sample run. An input link fills its column from the next line of its file
// before a run; an output link appends the whole column as one line after a
// run. The analyses that run a layout on parameter samples drive the two
// refresh operations; nothing else reads or writes series files.
//
// Output files are created when a link is added but keep their contents until
// this process writes its first line to them: loading a layout (every offline
// command does) must not wipe the lines that earlier sample runs left. Output
// links naming one file share one stream, so their lines interleave in link
// order instead of overwriting each other.
#pragma once

#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class kOSDataTable;

// One series link. A value type: copies share the stream, which belongs to
// the series interface and is never closed through a link.
struct kOSSeriesMap {
  std::string column;             // data-table column name
  std::string file;               // series file name as given
  std::fstream* stream = nullptr; // read-only for input, write-only for output
  bool output = false;            // true: written after runs; false: read before runs
};

class kOSSeriesInterface {
public:
  // The table is not owned; a null table gives an interface that refuses
  // every link and whose refreshes do nothing.
  explicit kOSSeriesInterface(kOSDataTable* table);
  ~kOSSeriesInterface();
  kOSSeriesInterface(const kOSSeriesInterface&) = delete;
  kOSSeriesInterface& operator=(const kOSSeriesInterface&) = delete;

  // Closes every series file and forgets every link.
  void removeSeriesLinks();

  // Adds a link between a column and a series file. Refusals (no table,
  // unknown column, a link defined twice, a file that cannot be opened, an
  // input file that is a device) print their own message and add nothing.
  // Whether the column has the link afterwards: false after an error, true
  // for a link defined twice.
  bool addSeriesLink(std::string column, std::string file, bool output);

  // The numbers of the next line of the stream: fields split at blanks and
  // tabs, each read by its longest numeric prefix (NaN when none). Empty for
  // an empty line or a stream that is exhausted or failed.
  static std::vector<double> readALine(std::istream* stream);
  // Writes the values as one tab-separated line in the stream's default
  // number format and flushes. Writes nothing for a null or empty vector or a
  // stream that is not in a good state.
  static void writeALine(std::ostream* stream, const std::vector<double>* values);

  // Fills every input link's column from the next line of its file, value
  // r mod k into row r for a line of k values. The table ends at its last row,
  // committed. A line without values leaves its column unchanged (warning).
  void refreshInputs();
  // Appends every output link's stored column (all rows) to its file; a column
  // without rows writes no line. The caller commits the table first.
  void refreshOutputs();

  const std::vector<kOSSeriesMap>& seriesLinks() const { return links; }

private:
  // One open series file. Output files are shared between links naming the
  // same file and are emptied just before their first line is written.
  struct OpenFile {
    std::unique_ptr<std::fstream> stream;
    std::string name;
    bool output = false;
    bool started = false;  // output: this process has emptied the file already
    bool identified = false;
    unsigned long long device = 0, inode = 0;  // file identity, when known
  };

  OpenFile* openFileFor(const std::fstream* stream);
  void beginOutput(OpenFile& file);

  kOSDataTable* dataTable;
  std::vector<kOSSeriesMap> links;
  std::vector<OpenFile> files;
};
