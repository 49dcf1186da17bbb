/*
 * Implements the script setters, the checks and steps of one script run, and the batch runner.
 * execute either stops at the first missing piece of configuration, leaving its code in status, or
 * goes through export, shell call and reload in that order. executeScripts walks the vector in the
 * order it is stored and keeps one overall result.
 */
#include "data/kOSScript.h"

#include "data/kOSDataTable.h"
#include "kernel/kOSParameterManager.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

void kOSScript::setCommandString(std::string value) { command = std::move(value); }
void kOSScript::setExportTableName(std::string name) { exportTableName = std::move(name); }
void kOSScript::setImportTableName(std::string name) { importTableName = std::move(name); }
void kOSScript::setExportParametersName(std::string name) { exportParametersName = std::move(name); }
void kOSScript::setOrder(unsigned int value) { order = value; }
void kOSScript::setDataTable(kOSDataTable* table) { dataTable = table; }
void kOSScript::setParameterManager(kOSParameterManager* manager) { parameterManager = manager; }
void kOSScript::setExportTabDelimitedParameters(bool tabDelimited) {
  tabDelimitedParameters = tabDelimited;
}

bool kOSScript::execute() {
  // The checks run in this order and stop at the first hit, so a script with no table and an empty
  // command reports -6, not -4.
  if (!dataTable) status = -6;
  else if (!parameterManager) status = -5;
  else if (command.empty()) status = -4;
  else if (exportTableName.empty()) status = -3;
  else if (importTableName.empty()) status = -2;
  else if (exportParametersName.empty()) status = -1;
  else {
    dataTable->writeToFile(exportTableName);
    parameterManager->saveToFile(exportParametersName, tabDelimitedParameters);
    // The command writes to the same standard output: everything printed so
    // far must come before it.
    std::cout.flush();
    std::fflush(stdout);
    // Only the layout's command line goes to the shell; no file or column
    // name is ever added to it.
    status = std::system(command.c_str());
    // Both file names default to "_data.dat", so a command that leaves that file alone gives back
    // the table just as it was written.
    dataTable->reloadFromFile(importTableName);
    return status == 0;
  }
  // Reached only after a configuration check failed; status then holds that negative code.
  return false;
}

bool executeScripts(std::vector<kOSScript>& scripts) {
  bool allRan = true;
  for (kOSScript& script : scripts) {
    if (script.execute()) continue;
    printf("[Error]: Script \"%s\" failed to run correctly (return code=%d).\n",
           script.commandString().c_str(), script.returnStatus());
    // Once a script fails the result stays false, but the loop still runs every later script.
    allRan = false;
  }
  return allRan;
}
