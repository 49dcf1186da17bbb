// The column-oriented table of doubles through which every part of a layout
// reads its input series and stores its results.
//
// Each column has a name, a value vector of numRows() values and a port: a
// double cell holding the column's value at the current row. Links, filters,
// series links, comparisons and the run loop resolve a port (or a whole value
// vector) once by name and from then on read and write the plain double; moving
// the row cursor stores the ports into the row being left and loads the new
// row into them. Ports and value vectors keep their addresses for as long as
// their column exists, whatever columns are added or deleted around them.
//
// The table is read from a whitespace-separated text file at construction,
// reloaded from such a file after an external script ran, and written as a
// tab-separated table or in the VESTRA data format. Problems are reported on
// standard output; no operation returns a status. For the exchange of whole
// series across sample runs use the series links instead.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class kOSDataTable {
public:
  // Reads the table from a text file: the first line names the columns, every
  // later non-empty line is one row. A file that cannot be read, or a device,
  // leaves a table without columns or rows (after an error message); the
  // caller decides whether that is acceptable. No row is current and no time
  // column is set. With warnTextAfterNumbers, fields whose number is followed
  // by text that is not read ("1,5" reads as 1) get one warning naming the
  // first of them and their count; a sample file, whose "acception" column
  // reads "9%", is read without it.
  explicit kOSDataTable(const std::string& fileName, bool warnTextAfterNumbers = false);
  ~kOSDataTable();
  kOSDataTable(const kOSDataTable&) = delete;
  kOSDataTable& operator=(const kOSDataTable&) = delete;

  int numRows() const { return rowCount; }

  // ---- Row cursor -------------------------------------------------------
  // For the current row the ports hold the working values; the stored values
  // of that row are brought up to date by commit() or by leaving the row.

  // The current row, -1 when there is none.
  int pos() const { return currentRow; }
  // Moves to `row`: nothing at all when `row` is the current row; otherwise
  // commits the current row, then loads `row` into the ports, or, for a row
  // outside 0 .. numRows()-1, sets every port to 0.0 and leaves no row current.
  void setRow(int row);
  // setRow(0).
  void rewind() { setRow(0); }
  // Moves to the next row; from the last row, or with no row current, behaves
  // as setRow(-1). Returns the new current row (-1 when the table was left).
  int stepRow();
  // Stores every port into the current row; nothing when no row is current.
  void commit();

  // ---- Columns ------------------------------------------------------------
  // Lookups never print: an unknown name gives -1, null, "", false or 0.0.

  int getColIndex(const std::string& name) const;
  bool hasColumnWithName(const std::string& name) const;
  // The port of the named column, valid until that column is deleted.
  double* portForColumn(const std::string& name);
  // The name of the column whose port `port` is; "" for any other pointer.
  std::string columnForPort(const double* port) const;
  // The first name, in ascending name order, that maps to `index`; "" when none.
  std::string colNameForIndex(int index) const;
  // The live stored values of the named column (not the uncommitted port of
  // the current row), valid until that column is deleted.
  std::vector<double>* vectorForColumn(const std::string& name);
  // The stored value (not the port) of the named column at `row`; 0.0 when
  // the name is unknown or the row lies outside the table.
  double valueForColumn(const std::string& name, int row) const;

  // Appends a column of numRows() zeros with a port holding 0.0. An existing
  // name with `warn` prints a warning and adds nothing; without `warn` the name
  // moves to the new column and the old one keeps its values but no name.
  void addColumn(const std::string& name, bool warn);
  // Copies the stored values of `source` into `destination`, appending the
  // destination when it does not exist; an existing destination keeps its
  // index and port (and warns first when `warn` is set).
  void copyColumn(const std::string& source, const std::string& destination, bool warn);
  // Removes the named column; later columns move down one index. The time
  // column is refused with an error message; an unknown name does nothing.
  void deleteColumn(const std::string& name);

  // 0, 1, ..., column count - 1.
  std::vector<int> getAllIndexes() const;
  // The time column's index first (when set), then the index of each known
  // name in the given order, the time column's name excepted.
  std::vector<int> getIndexesForColNames(const std::vector<std::string>& names) const;

  // ---- Time column --------------------------------------------------------
  // By name: an unknown name clears the time column.
  void setTField(const std::string& name);
  // By index: an index outside the columns changes nothing.
  void setTField(int index);
  // The time column's port; null when there is no time column.
  double* timePort();
  // The time column's name; "" when there is none.
  std::string timeColumn() const;

  // ---- Files --------------------------------------------------------------
  // Replaces the stored values of the existing columns by those of a text
  // file, matching fields to columns by header name. Columns, names, ports and
  // the time column stay; afterwards no row is current and the ports keep what
  // they held (nothing is committed). A header line that contains a tab is
  // split at tabs alone, so names with blanks and empty names, as written by
  // writeToFile, read back; its last name is dropped when it is empty (the
  // header ends in a tab) and no column has the empty name, and then a
  // carriage return alone after a row's last field ends the row (CRLF lines
  // that end in a tab). Any other header is split at white space. A header
  // name matches the column of its name as written, or else of its name
  // without the white space around it. A name that matches no column drops
  // its field, and a column the header does not name holds NaN in every row.
  // Names that match no column and fields with text after their number are
  // warned about once per file until clearReloadWarnings. A file that cannot
  // be opened, or a device, leaves the table unchanged; one that cannot be
  // read to its end (a read error, a line longer than 64 MiB) leaves it
  // without rows, after the same message.
  void reloadFromFile(const std::string& fileName);
  // Lets the next reload of every file warn again; the layout calls it as
  // each command starts, so that a script's table warns once per command.
  void clearReloadWarnings() { warnedReloads.clear(); }
  // Commits the current row, then writes every column as a tab-separated table
  // ("%0.9lg", "NaN" for NaN), replacing the file. False, after the error
  // line, when the file could not be written whole (the old file then stays).
  bool writeToFile(const std::string& fileName);
  // The same for the listed columns in the listed order.
  bool writeToFile(const std::string& fileName, const std::vector<int>& indexes);

  // VESTRA data file: one line "name_row<TAB>value" per non-NaN value of each
  // listed column but the time column. Needs a time column. False, after the
  // error line, when there is none or the file could not be written whole.
  bool saveVESTRAFormatToFile(const std::string& fileName);
  bool saveVESTRAFormatToFile(const std::string& fileName, const std::vector<int>& indexes);
  bool saveVESTRAFormatToFile(const std::string& fileName, const std::vector<std::string>& names);
  // The VESTRA lines (without line ends) of the named column's stored values,
  // coded with `label`, or with the column's name when `label` is empty. Empty
  // for an unknown name or the time column.
  std::vector<std::string> VESTRAdata(const std::string& column, const std::string& label) const;

private:
  // One heap allocation per column, so that the port cell and the value
  // vector never move while the set of columns grows or shrinks.
  struct Column {
    std::vector<double> values;
    double port = 0.0;
  };

  void initFromFile(const std::string& fileName, bool warnTextAfterNumbers);
  // The stored values that the VESTRA lines of the named column code, for
  // VESTRAdata and the VESTRA data file alike; null for an unknown name or
  // the time column.
  const std::vector<double>* VESTRAValues(const std::string& column) const;
  // The name of every column by index, as colNameForIndex gives it, in one
  // walk of the name map.
  std::vector<std::string> namesByIndex() const;
  bool validIndex(int index) const { return index >= 0 && index < columnCount(); }
  int columnCount() const { return static_cast<int>(columns.size()); }

  std::map<std::string, int> columnIndexes;
  std::vector<std::unique_ptr<Column>> columns;
  int rowCount = 0;
  int currentRow = -1;
  int tField = -1;
  // The files whose reload has warned since the last clearReloadWarnings.
  std::set<std::string> warnedReloads;
};
