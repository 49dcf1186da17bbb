// Row stepping of the data table: a simulation moves the cursor once per row,
// storing every port into the row left and loading the next row. Prints the
// time per row for 100,000 rows of 20 columns, and the time per row of reading
// such a table from its text file.
#include "data/kOSDataTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kRows = 100000;
const int kColumns = 20;
const int kPasses = 20;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char fileName[] = "/tmp/lr_table_stepping_XXXXXX";
  const int fd = mkstemp(fileName);
  if (fd < 0) {
    std::printf("cannot create a temporary file\n");
    return 1;
  }
  FILE* file = fdopen(fd, "w");
  std::fprintf(file, "time");
  for (int c = 1; c < kColumns; ++c) std::fprintf(file, " c%d", c);
  std::fprintf(file, "\n");
  for (int r = 0; r < kRows; ++r) {
    std::fprintf(file, "%d", r);
    for (int c = 1; c < kColumns; ++c) std::fprintf(file, " %.6g", r * 0.001 + c);
    std::fprintf(file, "\n");
  }
  std::fclose(file);

  const auto readStart = std::chrono::steady_clock::now();
  kOSDataTable table(fileName);
  const double readSeconds = secondsSince(readStart);
  unlink(fileName);
  if (table.numRows() != kRows) {
    std::printf("table has %d rows instead of %d\n", table.numRows(), kRows);
    return 1;
  }
  table.setTField("time");

  // What the run loop and one output link do per row: read the time, write a port.
  const double* time = table.timePort();
  double* output = table.portForColumn("c19");
  const double* input = table.portForColumn("c1");
  std::vector<double> perRow;
  double checksum = 0.0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    table.rewind();
    int rows = 1;
    do {
      checksum += *time;
      *output = *input * 2.0;
      ++rows;
    } while (table.stepRow() != -1);
    perRow.push_back(secondsSince(start) * 1e9 / (rows - 1));
  }
  std::sort(perRow.begin(), perRow.end());

  std::printf("table stepping: %d rows x %d columns, %d passes\n", kRows, kColumns, kPasses);
  std::printf("  step:   %.1f ns per row (median), %.1f ns per row (best)\n",
              perRow[perRow.size() / 2], perRow.front());
  std::printf("  read:   %.1f ns per row from the text file\n", readSeconds * 1e9 / kRows);
  std::printf("  checksum %.6g\n", checksum + table.valueForColumn("c19", kRows - 1));
  return 0;
}
