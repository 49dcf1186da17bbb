// An external shell command run before or after a simulation. It exchanges
// data with the simulation through files: before the command the data table
// and the parameter values are written out, after it the table is read back,
// so the command can prepare input columns or derive result columns.
//
// A value type: the layout keeps its scripts by value and the evaluator keeps
// copies, each with its own return status. `execute` prints nothing of its
// own; the callers report a failed script with its command and status.
#pragma once

#include <string>
#include <vector>

class kOSDataTable;
class kOSParameterManager;

class kOSScript {
public:
  kOSScript() = default;

  void setCommandString(std::string command);
  void setExportTableName(std::string name);
  void setImportTableName(std::string name);
  void setExportParametersName(std::string name);
  void setOrder(unsigned int order);
  void setDataTable(kOSDataTable* table);
  void setParameterManager(kOSParameterManager* manager);
  void setExportTabDelimitedParameters(bool tabDelimited);

  std::string commandString() const { return command; }
  std::string exportTableNameString() const { return exportTableName; }
  std::string importTableNameString() const { return importTableName; }
  std::string exportParametersNameString() const { return exportParametersName; }
  unsigned int orderValue() const { return order; }
  bool exportsTabDelimitedParameters() const { return tabDelimitedParameters; }

  // The result of the last execute: -9 never executed; -6 no data table;
  // -5 no parameter manager; -4 empty command; -3 empty export table name;
  // -2 empty import table name; -1 empty export parameters name; otherwise
  // the shell call's raw result (0 success, else the wait status, e.g. 768
  // for "exit 3", or -1 when no shell could be started).
  int returnStatus() const { return status; }

  // Sort key of the scripts of one phase, compared as unsigned numbers.
  bool operator<(const kOSScript& other) const { return order < other.order; }

  // Writes the table and the parameter file, runs the command through the
  // shell, and reloads the table from the import file whatever the command
  // returned. True when the command returned 0. A missing piece of
  // configuration sets its status code and does nothing else.
  bool execute();

private:
  std::string command = "echo Hello World!";
  std::string exportTableName = "_data.dat";
  std::string importTableName = "_data.dat";
  std::string exportParametersName = "_pars.dat";
  unsigned int order = 999;
  int status = -9;
  kOSDataTable* dataTable = nullptr;
  kOSParameterManager* parameterManager = nullptr;
  bool tabDelimitedParameters = false;
};

// Executes the scripts in their order, each even after an earlier one failed,
// and reports every failure as
//   [Error]: Script "<command>" failed to run correctly (return code=<status>).
// True when all of them ran correctly. The one way a simulation runs its pre-
// and post-run scripts.
bool executeScripts(std::vector<kOSScript>& scripts);
