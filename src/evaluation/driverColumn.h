// The driver column of the error models whose variances grow with an input
// series (the input-dependent bias models): finding its port, and what a
// missing column means.
#pragma once

#include <string>

class kOSDataTable;

// The table's port of the column named driver, or null when the table has no
// such column. A missing driver counts as an input of 0 on every row, so the
// model still scores (with the default kappa of 0 the driver does not matter).
// A driver that was named but is missing is most likely misspelt: the first
// time (*warned false) this prints "[Warning]: Driver column \"<driver>\" for
// <column> does not exist; its values are taken as 0." and sets *warned. The
// default empty name means no driver and prints nothing.
double* findDriverPort(kOSDataTable* table, const std::string& driver, const std::string& column, bool* warned);

// The driver value of the current row: *port, or 0 without a port.
inline double driverValue(const double* port) { return port != nullptr ? *port : 0.0; }
