// A whole RUN against the integration it rests on: a RUN of 50,001 rows of
// oecd_308_A (accuracy 1e-6, one simulated column: load the layout, self-test,
// run, write the result table), in this process, against deSolve's compiled
// LSODA (dlsoda_ from the Debian package r-cran-desolve, loaded with dlopen)
// integrating the same model's equations from row to row, restarted at every
// row as our model step is. The two sides alternate, seven times each; the
// best time of each side counts, and the ratio RUN / deSolve is printed.
//
// Also the phases of a RUN (reading the data file, the rest of the set-up,
// the model steps alone, the rest of the run, writing the result table), the
// steps and derivative evaluations of both integrators, and EVAL calls per
// second on the shipped example examples/oecd_308_A.xml.
//
// Times are CPU time of this process (user and system), so that other load on
// the machine counts as little as possible.
//
// Usage, from the project root after scripts/build.sh release:
//   build/release/bench/whole_run [models directory] [examples directory]
// (defaults "models" and "examples"). Without deSolve's library that side is
// skipped with a message.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "Quiet.h"
#include "data/kOSDataTable.h"
#include "engine/kOSModelFactory.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSModel.h"
#include "layout/kOSModelLayout.h"
#include "numerics/kOSLSODAIntegrator.h"

namespace {

const char kDeSolveLibrary[] = "/usr/lib/R/site-library/deSolve/libs/deSolve.so";
const int kRows = 50001;
const double kRowStep = 0.002;  // days: rows from 0 to 100
const double kAccuracy = 1e-6;
const int kRepetitions = 7;

// The shipped example's study with one simulated column.
const char kLayout[] =
    "<?xml version=\"1.0\"?>\n"
    "<layout version=\"1.0\">\n"
    "  <data src=\"data.txt\" timecol=\"time\"><column>Pw_sim</column></data>\n"
    "  <model type=\"oecd_308_A\" id=\"system\">\n"
    "    <parameter name=\"kspn\" value=\"0.01\"/><parameter name=\"ksmn\" value=\"0.005\"/>\n"
    "    <parameter name=\"Koc\" value=\"50\"/><parameter name=\"dKoc\" value=\"0.5\"/>\n"
    "    <parameter name=\"focsed\" value=\"2\"/><parameter name=\"theta\" value=\"0.6\"/>\n"
    "    <parameter name=\"Zwc\" value=\"6\"/><parameter name=\"Zs\" value=\"2.5\"/>\n"
    "  </model>\n"
    "  <parameters>\n"
    "    <parameter name=\"kwpm\" value=\"0.05\"/><parameter name=\"kspm\" value=\"0.03\"/>\n"
    "    <parameter name=\"kwmc\" value=\"0.04\"/><parameter name=\"ksmc\" value=\"0.02\"/>\n"
    "    <parameter name=\"D_p\" value=\"0.005\"/><parameter name=\"D_m\" value=\"0.005\"/>\n"
    "  </parameters>\n"
    "  <initials><initial variable=\"Pw\" value=\"100\"/></initials>\n"
    "  <connection sourceobj=\"system\" sourceport=\"Pw\" destdata=\"Pw_sim\"/>\n"
    "  <solver accuracy=\"1e-6\"/>\n"
    "</layout>\n";

double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// --- deSolve's LSODA ------------------------------------------------------------
// The Fortran interface of its DLSODA (arguments by reference, arrays 1-based
// in Fortran and passed as plain C arrays), with the two user arrays that its
// version passes on to the right-hand side.
typedef void (*FortranRhs)(int* neq, double* t, double* y, double* ydot, double* rpar, int* ipar);
typedef void (*FortranJacobian)(int*, double*, double*, int*, int*, double*, int*, double*, int*);
typedef void (*Dlsoda)(FortranRhs f, int* neq, double* y, double* t, double* tout, int* itol,
                       double* rtol, double* atol, int* itask, int* istate, int* iopt,
                       double* rwork, int* lrw, int* iwork, int* liw, FortranJacobian jac, int* jt,
                       double* rpar, int* ipar);

kOSModel* fortranModel = nullptr;

// The same bridge into the model as our integrator's derivative callback.
void fortranRhs(int* neq, double* t, double* y, double* ydot, double*, int*) {
  fortranModel->readVariables(y, *neq);
  fortranModel->modelFunction(*t);
  fortranModel->copyDerivatives(ydot, *neq);
}

void noJacobian(int*, double*, double*, int*, int*, double*, int*, double*, int*) {}

struct Counts {
  long steps = 0, evaluations = 0;
  double last = 0.0;  // Pw at the last row
  bool ok = true;
};

// Every row a fresh integration from the previous row's state, as RUN's model
// steps are: itol 2 with relative tolerance 0 and absolute kAccuracy, itask 1,
// no optional inputs, internally generated full Jacobian.
Counts runDeSolve(Dlsoda dlsoda, kOSModel* model) {
  fortranModel = model;
  int neq = model->numStateVariables();
  std::vector<double> y(static_cast<size_t>(neq), 0.0);
  y[0] = 100.0;
  std::vector<double> rtol(static_cast<size_t>(neq), 0.0), atol(static_cast<size_t>(neq), kAccuracy);
  int lrw = 22 + neq * std::max(16, neq + 9), liw = 20 + neq;
  std::vector<double> rwork(static_cast<size_t>(lrw), 0.0);
  std::vector<int> iwork(static_cast<size_t>(liw), 0);
  int itol = 2, itask = 1, iopt = 0, jt = 2, ipar = 0;
  double rpar = 0.0;
  Counts counts;
  for (int row = 1; row < kRows; ++row) {
    double t = (row - 1) * kRowStep, tout = row * kRowStep;
    int istate = 1;
    dlsoda(fortranRhs, &neq, y.data(), &t, &tout, &itol, rtol.data(), atol.data(), &itask, &istate,
           &iopt, rwork.data(), &lrw, iwork.data(), &liw, noJacobian, &jt, &rpar, &ipar);
    if (istate < 1) counts.ok = false;
    counts.steps += iwork[10];        // IWORK(11): steps taken
    counts.evaluations += iwork[11];  // IWORK(12): derivative evaluations
  }
  counts.last = y[0];
  return counts;
}

// Our integrator on the same rows, for its counts (a model step hides them).
Counts runOurs(kOSModel* model) {
  for (int i = 0; i < model->numStateVariables(); ++i) model->setStateVariableValue(i, 0.0);
  model->setStateVariableValue(0, 100.0);
  kOSLSODAWorkspace work{};
  Counts counts;
  for (int row = 1; row < kRows; ++row) {
    kOSLSODAIntegrator lsoda{};
    lsoda.useWorkspace(&work);
    if (!lsoda.solve1Step(model, (row - 1) * kRowStep, row * kRowStep, kAccuracy)) counts.ok = false;
    counts.steps += lsoda.nst;
    counts.evaluations += lsoda.nfe;
  }
  kOSLSODAIntegrator::release(work);
  counts.last = model->stateVariableValue(0);
  return counts;
}

// The model steps of a RUN alone: the model's own step from row to row, the
// initial values with the first.
double modelSteps(kOSModel* model, kOSInitialValues* initials) {
  const double start = cpuSeconds();
  for (int row = 1; row < kRows; ++row) {
    model->solve1Step((row - 1) * kRowStep, row * kRowStep, row == 1 ? initials : nullptr,
                      1.0 / 1440, kAccuracy);
  }
  return cpuSeconds() - start;
}

struct RunPhases {
  double load = 0, run = 0, write = 0;
  double total() const { return load + run + write; }
};

// One RUN as the command does it, in phases.
RunPhases wholeRun() {
  RunPhases phases;
  Quiet quiet;
  double start = cpuSeconds();
  kOSModelLayout* layout = new kOSModelLayout("layout.xml");
  double now = cpuSeconds();
  phases.load = now - start;
  start = now;
  layout->run();
  now = cpuSeconds();
  phases.run = now - start;
  start = now;
  layout->saveResults("result.txt");
  phases.write = cpuSeconds() - start;
  delete layout;
  return phases;
}

double best(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

}  // namespace

int main(int argc, char** argv) {
  char models[4096], examples[4096];
  if (realpath(argc > 1 ? argv[1] : "models", models) == nullptr ||
      realpath(argc > 2 ? argv[2] : "examples", examples) == nullptr) {
    std::fprintf(stderr, "run from the project root after scripts/build.sh release\n");
    return 1;
  }
  char directory[] = "/tmp/whole_run_XXXXXX";
  if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
    std::perror("temporary directory");
    return 1;
  }
  if (symlink(models, "models") != 0) {
    std::perror("models link");
    return 1;
  }
  {
    std::ofstream("layout.xml") << kLayout;
    std::ofstream data("data.txt");
    data << "time\n";
    char text[32];
    for (int row = 0; row < kRows; ++row) {
      std::snprintf(text, sizeof text, "%g\n", row * kRowStep);
      data << text;
    }
  }

  int status = 0;
  kOSModelLayout* probe;
  {
    Quiet quiet;
    probe = new kOSModelLayout("layout.xml");
  }
  if (probe->validity() < 1 || probe->models.size() != 1) {
    std::fprintf(stderr, "the layout did not load: are the plug-ins built into %s?\n", models);
    return 1;
  }
  kOSModel* model = probe->models[0];

  void* library = dlopen(kDeSolveLibrary, RTLD_NOW | RTLD_LOCAL);
  Dlsoda dlsoda = library ? reinterpret_cast<Dlsoda>(dlsym(library, "dlsoda_")) : nullptr;
  if (dlsoda == nullptr) {
    std::printf("deSolve's LSODA is not available (%s): its side is skipped\n",
                library ? "no dlsoda_" : dlerror());
  }

  std::printf("RUN of %d rows of oecd_308_A (accuracy %g, one simulated column), best of %d,\n"
              "CPU time, alternating with deSolve's dlsoda_ restarted at every row\n\n",
              kRows, kAccuracy, kRepetitions);
  std::vector<double> runTimes, deSolveTimes, loadTimes, runPhaseTimes, writeTimes, readTimes, stepTimes;
  Counts ours = runOurs(model), theirs;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    const RunPhases phases = wholeRun();
    runTimes.push_back(phases.total());
    loadTimes.push_back(phases.load);
    runPhaseTimes.push_back(phases.run);
    writeTimes.push_back(phases.write);
    if (dlsoda) {
      const double start = cpuSeconds();
      theirs = runDeSolve(dlsoda, model);
      deSolveTimes.push_back(cpuSeconds() - start);
    }
    double start = cpuSeconds();
    { kOSDataTable table("data.txt"); }
    readTimes.push_back(cpuSeconds() - start);
    stepTimes.push_back(modelSteps(model, probe->initialValues));
  }

  std::printf("whole RUN (load, self-test, run, write)   %8.2f ms\n", 1e3 * best(runTimes));
  if (dlsoda) {
    std::printf("deSolve's LSODA, restarted per row        %8.2f ms\n", 1e3 * best(deSolveTimes));
    std::printf("ratio RUN / deSolve                       %8.3f\n\n", best(runTimes) / best(deSolveTimes));
  }
  std::printf("phases of the RUN (best of each):\n");
  std::printf("  reading the data file                   %8.2f ms\n", 1e3 * best(readTimes));
  std::printf("  rest of the set-up (XML, plug-ins)      %8.2f ms\n",
              1e3 * (best(loadTimes) - best(readTimes)));
  std::printf("  model steps (integration)               %8.2f ms\n", 1e3 * best(stepTimes));
  std::printf("  rest of the run (self-test, rows, links)%8.2f ms\n",
              1e3 * (best(runPhaseTimes) - best(stepTimes)));
  std::printf("  writing the result table                %8.2f ms\n\n", 1e3 * best(writeTimes));
  std::printf("steps and derivative evaluations: ours %ld and %ld", ours.steps, ours.evaluations);
  if (dlsoda) std::printf(", deSolve %ld and %ld", theirs.steps, theirs.evaluations);
  std::printf("\nPw at day 100: ours %.9g%s", ours.last, ours.ok ? "" : " (a step failed)");
  if (dlsoda) std::printf(", deSolve %.9g%s", theirs.last, theirs.ok ? "" : " (a step failed)");
  std::printf("\n\n");

  // EVAL calls per second on the shipped example, from its own folder.
  if (chdir(examples) != 0) {
    std::perror(examples);
    status = 1;
  } else {
    kOSModelLayout* example;
    {
      Quiet quiet;
      example = new kOSModelLayout("oecd_308_A.xml");
    }
    if (example->validity() < 2) {
      std::fprintf(stderr, "the shipped example did not load for EVAL\n");
      status = 1;
    } else {
      std::vector<double> rates;
      double score = 0.0;
      for (int rep = 0; rep < kRepetitions; ++rep) {
        Quiet quiet;
        const int calls = 500;
        const double start = cpuSeconds();
        for (int i = 0; i < calls; ++i) score = example->evaluate();
        rates.push_back(calls / (cpuSeconds() - start));
      }
      std::printf("EVAL of examples/oecd_308_A.xml: %.0f calls per second (best of %d; score %.9g)\n",
                  *std::max_element(rates.begin(), rates.end()), kRepetitions, score);
    }
  }

  std::string cleanup = std::string("rm -rf ") + directory;
  if (system(cleanup.c_str()) != 0) status = 1;
  return status;
}
