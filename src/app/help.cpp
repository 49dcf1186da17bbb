/*
 * Prints the command help on standard output from a fixed table of entries. printHelp upper-cases
 * its search text, prints the usage block only when that text is empty, then walks the entries in
 * table order and hands each match to printEntry, which prints the title, the header and each
 * parameter line through printLine. The table is a function-local static, built on the first call
 * and shared by every later one.
 */
#include "app/help.h"

#include <cstdio>
#include <vector>

namespace {

// How a parameter line of an entry is indented.
enum class LineKind {
  Mandatory,  // "2  [name] ..." under the header
  Optional,   // "(1) [name] ...", one column further left so the names align
  Continued,  // continues the line before it
  Tabbed,     // a mandatory line written with a tab after the indent
};

// One parameter line: its kind picks only the indent that printLine writes, while the text carries
// its own number and brackets.
struct HelpLine {
  LineKind kind;
  const char* text;
};

struct HelpEntry {
  const char* keyword;  // the only text the filter searches
  const char* title;
  const char* header;   // "Parameters:" or "Parameter:"
  std::vector<HelpLine> lines;
};

// Shared header texts. printEntry writes whichever one an entry points to, indented like a
// mandatory line.
constexpr const char* kPlural = "Parameters:";
constexpr const char* kSingular = "Parameter:";

// The entries in the order they are printed. Some headers are singular
// although several parameters follow; users know the help in this form.
const std::vector<HelpEntry>& helpEntries() {
  using K = LineKind;
  // These four lines are shared by MCMC and MCMC_HAARIO, so both entries print the same text. MCMC
  // then adds a fifth line after them.
  static const HelpLine mcmcSample{K::Mandatory, "1  [output_filename] output file for sample"};
  static const HelpLine mcmcTotal{K::Mandatory, "2  [totallength] total number of rounds"};
  static const HelpLine mcmcBurnIn{K::Mandatory, "3  [burninlength] number of rounds for burn-in"};
  static const HelpLine mcmcStart{K::Optional,
                                  "(4) [parameter_filename] starting parameter values (optional)"};
  // The table is initialised once, on the first call, and returned by reference afterwards, so
  // printHelp never copies it.
  static const std::vector<HelpEntry> entries = {
      {"RUN", "RUN - Run the model.", kPlural,
       {{K::Optional, "(1) [parfile] initial parameter file"},
        {K::Continued, "(optional, default=layout parameters)"},
        {K::Mandatory, "2  [output_filename] output filename for results"}}},
      {"RUN_VESTRA", "RUN_VESTRA - Run the model with VESTRA I/O format.", kPlural,
       {{K::Mandatory, "1  [parfile] initial parameter file in VESTRA format"},
        {K::Mandatory, "2  [output_filename] output filename for results"},
        {K::Continued, "(as VESTRA model layout)"}}},
      {"CAL", "CAL - Optimize parameters against the evaluation function.", kPlural,
       {{K::Optional, "(1) [parfile] initial parameter file"},
        {K::Continued, "(optional, default=layout parameters)"},
        {K::Mandatory, "2  [output_filename] output filename for result parameters"}}},
      {"EVAL", "EVAL - Evaluate parameter set.", kSingular,
       {{K::Optional, "(1) [parfile] parameter file (optional, default=layout parameters)"}}},
      {"SENS_LOC", "SENS_LOC - Local sensitivity analysis.", kPlural,
       {{K::Mandatory, "1  [target] name of the target variable"},
        {K::Optional, "(2) [factor] perturbation factor (optional, default=0.1)"},
        {K::Mandatory, "3  [output_filename] output filename for results"}}},
      {"SENS_REG", "SENS_REG - Variance-based regional sensitivity analysis.", kPlural,
       {{K::Mandatory, "1  [target] name of the target variable"},
        {K::Mandatory, "2  [factor] perturbation factor"},
        {K::Mandatory, "3  [output_filename] output filename for results"},
        {K::Optional, "(4) [numrounds] number of simulations (optional, default=500)"}}},
      {"CONF_VESTRA", "CONF_VESTRA - Translate layout to VESTRA configuration.", kSingular,
       {{K::Mandatory, "1  [output_dir] directory name for output files"}}},
      {"INFO", "INFO - Get model information.", kSingular,
       {{K::Mandatory, "1  [name] Identifier of a model instance or a type"}}},
      {"MCMC", "MCMC - Run Markov chain Monte Carlo sampling.", kPlural,
       {mcmcSample, mcmcTotal, mcmcBurnIn, mcmcStart,
        {K::Optional, "(5) [1/0] load proposal matrix? (optional)"}}},
      {"MCMC_HAARIO", "MCMC_HAARIO - Run Markov chain Monte Carlo sampling (Haario's method).",
       kPlural,
       {mcmcSample, mcmcTotal, mcmcBurnIn, mcmcStart}},
      {"SAMPLE_HIST", "SAMPLE_HIST - Create parameter distributions from MCMC samples.", kPlural,
       {{K::Mandatory, "1  [sample_filename] MCMC sample file."},
        {K::Mandatory, "2  [output_filename] output file"},
        {K::Mandatory, "3  [burninlength] number of rounds for burn-in"}}},
      {"RUN_SAMPLE", "RUN_SAMPLE - Run on a parameter sample.", kPlural,
       {{K::Mandatory, "1  [sample_filename] MCMC sample file."},
        {K::Mandatory, "2  [output_filename] output file"}}},
      {"HELP", "HELP - Prints the above information.", kSingular,
       {{K::Optional, "(1) [search_string] A string to find in commands"},
        {K::Continued, "(optional, default prints everything)."}}},
      {"SEQ_CAL", "SEQ_CAL - Sequential parameter calibration procedure.", kSingular,
       {{K::Mandatory, "1  [event_flag] Data field to separate events"},
        {K::Mandatory, "2  [output_filename] output file"}}},
      {"SEQ_INP", "SEQ_INP - Sequential input adjustment procedure.", kSingular,
       {{K::Mandatory, "1  [event_flag] Data field to separate events"},
        {K::Mandatory, "2  [input] Data field to calibrate"},
        {K::Mandatory, "3  [output_filename] output file"},
        {K::Optional, "(4) [priorname] prior for input (optional)"}}},
      {"DO_SERIES", "DO_SERIES - Generate model and error series from an MCMC sample.", kSingular,
       {{K::Tabbed, "1  [sample_filename] MCMC sample file."},
        {K::Mandatory, "2  Number of rounds to simulate from the sample."}}},
      {"DO_PRED_SERIES",
       "DO_PRED_SERIES - Generate model and error series from an MCMC sample (predictive mode "
       "only).",
       kSingular,
       {{K::Tabbed, "1  [sample_filename] MCMC sample file."},
        {K::Mandatory, "2  Number of rounds to simulate from the sample."}}},
      {"DO_BEST_SERIES",
       "DO_BEST_SERIES - Generate model and error series for a ML parameter file.", kSingular,
       {{K::Tabbed, "1  [parameter_filename] parameter file."}}},
  };
  return entries;
}

void printLine(const HelpLine& line) {
  switch (line.kind) {
    case LineKind::Mandatory: printf("            %s\n", line.text); break;
    case LineKind::Optional: printf("           %s\n", line.text); break;
    case LineKind::Continued: printf("               %s\n", line.text); break;
    case LineKind::Tabbed: printf("           \t%s\n", line.text); break;
  }
}

// Each entry ends with an empty line, which separates consecutive entries in the full listing.
void printEntry(const HelpEntry& entry) {
  printf("%s\n", entry.title);
  printf("            %s\n", entry.header);
  for (const HelpLine& line : entry.lines) printLine(line);
  printf("\n");
}

}  // namespace

void printHelp(std::string search) {
  // Only ASCII letters are folded: the keywords are ASCII, and other bytes
  // (UTF-8 included) must reach the "not found" line unchanged.
  for (char& c : search) {
    // For example, "seq" becomes "SEQ", which then matches SEQ_CAL and SEQ_INP.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }

  // The usage block belongs to the full listing only. A search prints just its matching entries.
  if (search.empty()) {
    printf("\nUsage:\n");
    printf("     - to run as a server, specify a valid layout filename.\n");
    printf("     - to execute a single command, supply a layout and the command with its "
           "parameters.\n");
    printf("\nAvailable commands:\n\n");
  }

  // Records whether any entry matched, so the not-found line appears only for a search that
  // matched nothing.
  bool printed = false;
  for (const HelpEntry& entry : helpEntries()) {
    // This is a substring match anywhere in the keyword. "RUN" prints RUN, RUN_VESTRA and
    // RUN_SAMPLE, and "SERIES" prints the three DO_ entries.
    if (search.empty() || std::string(entry.keyword).find(search) != std::string::npos) {
      printEntry(entry);
      printed = true;
    }
  }

  // The search is reported in its folded form, so "xyz" gives "No command found with "XYZ".".
  if (!printed && !search.empty()) printf("No command found with \"%s\".\n", search.c_str());
}
