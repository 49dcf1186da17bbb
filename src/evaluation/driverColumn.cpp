/*
 * Resolves a named driver column to its port in the table.
 */
#include "evaluation/driverColumn.h"

#include <cstdio>

#include "data/kOSDataTable.h"

double* findDriverPort(kOSDataTable* table, const std::string& driver, const std::string& column, bool* warned) {
  double* port = table->portForColumn(driver);
  // The lookup repeats on every call and may return null each time; only the printed warning is
  // limited by the caller's flag.
  if (port == nullptr && !driver.empty() && !*warned) {
    printf("[Warning]: Driver column \"%s\" for %s does not exist; its values are taken as 0.\n", driver.c_str(),
           column.c_str());
    *warned = true;
  }
  return port;
}
