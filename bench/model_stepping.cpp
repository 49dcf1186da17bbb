// Stepping sediment-type models: linear water-sediment systems of 8 states
// (one sediment layer) and 14 states (four layers), parent degrading to a
// metabolite that mineralises, both forming bound residues and diffusing
// between water and sediment. Each model step runs a fresh integrator, so the
// figures per step are what a simulation pays per row and per model.
//
// Prints, per system, accuracy and step schedule: derivative evaluations per
// step, heap allocations per step, heap allocations made between the first and
// the last derivative evaluation of a step (the hot path: must be 0), and the
// time per step.
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSModel.h"

#include "allocationCounter.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

// Counts derivative evaluations and the allocations between the first and the
// last evaluation of one step.
class EvaluationProbe {
public:
  void startStep() { first = true; }
  void evaluated() {
    ++evaluations;
    if (first) atFirst = heapAllocations();
    first = false;
    atLast = heapAllocations();
  }
  size_t allocationsBetweenEvaluations() const { return atLast - atFirst; }
  size_t evaluations = 0;

private:
  bool first = true;
  size_t atFirst = 0, atLast = 0;
};

// Rates per day, a sediment with 2 % organic carbon and porosity 0.6.
struct SedimentParameters {
  double kwpm = 0.12, kspm = 0.05, kspn = 0.02, ksmn = 0.01, kwmc = 0.03, ksmc = 0.015;
  double Koc = 120.0, dKoc = 0.8, focsed = 2.0, D_p = 0.4, D_m = 0.5, theta = 0.6;
  double Zwc = 6.0, Zs = 2.5;

  double sorption() const {
    const double Kd = Koc * focsed / 100.0, rhoB = (1.0 - theta) * 2.5;
    return Kd * rhoB / theta;
  }
};

// The reactions in the water and in the top sediment layer, and the rows that
// every layout of the sediment shares: CO2, NER and the sediment totals.
// Jin and Jout are the parent's (p) and metabolite's (m) fluxes into and out
// of the sediment.
template <class Model>
void assignSharedRows(Model& model, const SedimentParameters& p, double* s, double Ps0, double Ms0,
                      double JinP, double JoutP, double JinM, double JoutM) {
  const double Pw = s[0], Mw = s[1];
  const double Rwp = p.kwpm * Pw, Rwm = p.kwmc * Mw;
  const double Rspm = p.kspm * Ps0, Rspn = p.kspn * Ps0;
  const double Rsmc = p.ksmc * Ms0, Rsmn = p.ksmn * Ms0;
  model.d(s[0]) = -Rwp - JinP + JoutP;
  model.d(s[1]) = Rwp - Rwm - JinM + JoutM;
  model.d(s[4]) = Rwm + Rsmc;
  model.d(s[5]) = Rspn + Rsmn;
  model.d(s[2]) = JinP - JoutP - Rspn - Rspm;
  model.d(s[3]) = JinM - JoutM + Rspm - Rsmc - Rsmn;
}

// Water over one sediment layer: Pw, Mw, Ps, Ms, CO2, NER, Ps0, Ms0.
class OneLayerSediment : public kOSModel {
public:
  OneLayerSediment() : kOSModel("one_layer") {
    const char* names[8] = {"Pw", "Mw", "Ps", "Ms", "CO2", "NER", "Ps0", "Ms0"};
    for (int i = 0; i < 8; ++i) defineVariable(&s[i], names[i], false);
  }
  void modelFunction(double) override {
    const SedimentParameters& p = par;
    const double a = p.sorption();
    const double Dp = p.D_p / (a + 1.0), Dm = p.D_m / (p.dKoc * a + 1.0);
    const double z = p.Zs;
    const double Pw = s[0], Mw = s[1], Ps0 = s[6], Ms0 = s[7];
    const double JinP = p.D_p * (Pw / p.Zwc) / 0.05, JinM = p.D_m * (Mw / p.Zwc) / 0.05;
    const double JoutP = Dp * (Ps0 / z) / (z / 2.0), JoutM = Dm * (Ms0 / z) / (z / 2.0);
    assignSharedRows(*this, p, s, Ps0, Ms0, JinP, JoutP, JinM, JoutM);
    // One layer: the layer is the whole sediment.
    d(s[6]) = d(s[2]);
    d(s[7]) = d(s[3]);
    probe.evaluated();
  }
  double s[8];
  SedimentParameters par;
  EvaluationProbe probe;
};

// Water over four sediment layers (1/15, 2/15, 4/15 and 8/15 of Zs):
// Pw, Mw, Ps, Ms, CO2, NER, Ps0..Ps3, Ms0..Ms3; reactions in the top layer.
class FourLayerSediment : public kOSModel {
public:
  FourLayerSediment() : kOSModel("four_layers") {
    const char* names[14] = {"Pw",  "Mw",  "Ps",  "Ms",  "CO2", "NER", "Ps0",
                             "Ps1", "Ps2", "Ps3", "Ms0", "Ms1", "Ms2", "Ms3"};
    for (int i = 0; i < 14; ++i) defineVariable(&s[i], names[i], false);
  }
  void modelFunction(double) override {
    const SedimentParameters& p = par;
    const double a = p.sorption();
    const double Dp = p.D_p / (a + 1.0), Dm = p.D_m / (p.dKoc * a + 1.0);
    const double h[4] = {p.Zs / 15.0, 2.0 * p.Zs / 15.0, 4.0 * p.Zs / 15.0, 8.0 * p.Zs / 15.0};
    const double* P = &s[6];
    const double* M = &s[10];
    const double Pw = s[0], Mw = s[1];
    const double JinP = p.D_p * (Pw / p.Zwc) / (h[0] / 2.0);
    const double JinM = p.D_m * (Mw / p.Zwc) / (h[0] / 2.0);
    const double JoutP = Dp * (P[0] / h[0]) / (h[0] / 2.0);
    const double JoutM = Dm * (M[0] / h[0]) / (h[0] / 2.0);
    // Transfer from layer i into the layer below (down) and above (up).
    double downP[3], upP[3], downM[3], upM[3];
    for (int i = 0; i < 3; ++i) {
      const double gap = (h[i] + h[i + 1]) / 2.0;
      downP[i] = Dp * (P[i] / h[i]) / gap;
      upP[i] = Dp * (P[i + 1] / h[i + 1]) / gap;
      downM[i] = Dm * (M[i] / h[i]) / gap;
      upM[i] = Dm * (M[i + 1] / h[i + 1]) / gap;
    }
    assignSharedRows(*this, p, s, P[0], M[0], JinP, JoutP, JinM, JoutM);
    // The top layer exchanges with the water and the layer below.
    d(s[6]) = d(s[2]) - downP[0] + upP[0];
    d(s[10]) = d(s[3]) - downM[0] + upM[0];
    for (int i = 1; i < 4; ++i) {
      const double belowP = i < 3 ? -downP[i] + upP[i] : 0.0;
      const double belowM = i < 3 ? -downM[i] + upM[i] : 0.0;
      d(s[6 + i]) = downP[i - 1] - upP[i - 1] + belowP;
      d(s[10 + i]) = downM[i - 1] - upM[i - 1] + belowM;
    }
    probe.evaluated();
  }
  double s[14];
  SedimentParameters par;
  EvaluationProbe probe;
};

struct Schedule {
  const char* name;
  std::vector<double> times;
};

struct Figures {
  int steps = 0;
  size_t evaluations = 0, allocations = 0, hotPathAllocations = 0;
  double seconds = 0.0;
  bool failed = false;
};

// Runs the schedule `runs` times, each run starting from the initial values.
template <class Model>
Figures simulate(const Schedule& schedule, double accuracy, int runs) {
  Model model;
  model.setModelId("m1");
  kOSInitialValues initialValues;
  initialValues.setDefaultValueForVariable(100.0, "Pw");
  Figures f;
  const size_t evaluationsBefore = model.probe.evaluations;
  const size_t allocationsBefore = heapAllocations();
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < runs; ++run) {
    for (size_t i = 1; i < schedule.times.size(); ++i) {
      model.probe.startStep();
      const bool ok = model.solve1Step(schedule.times[i - 1], schedule.times[i],
                                       i == 1 ? &initialValues : nullptr, 1.0 / 1440.0, accuracy);
      f.failed = f.failed || !ok;
      f.hotPathAllocations += model.probe.allocationsBetweenEvaluations();
      ++f.steps;
    }
  }
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.allocations = heapAllocations() - allocationsBefore;
  f.evaluations = model.probe.evaluations - evaluationsBefore;
  return f;
}

template <class Model>
void report(const char* system, int states, const Schedule& schedule, double accuracy, int runs) {
  const Figures f = simulate<Model>(schedule, accuracy, runs);
  std::printf("%-12s %6d %9.0e  %-9s %7d %11.1f %11.2f %9zu %10.2f%s\n", system, states, accuracy,
              schedule.name, f.steps, double(f.evaluations) / f.steps,
              double(f.allocations) / f.steps, f.hotPathAllocations, 1e6 * f.seconds / f.steps,
              f.failed ? "  (steps failed)" : "");
}

}  // namespace

int main() {
  // Daily rows over 100 days, and the sampling days of a typical study.
  Schedule daily{"daily", {}};
  for (int day = 0; day <= 100; ++day) daily.times.push_back(day);
  const Schedule sampling{"sampling", {0, 0.25, 1, 2, 3, 7, 14, 30, 58, 100}};
  const Schedule* schedules[] = {&daily, &sampling};
  const int runs = 200;

  std::printf("%-12s %6s %9s  %-9s %7s %11s %11s %9s %10s\n", "system", "states", "accuracy",
              "schedule", "steps", "evals/step", "allocs/step", "hot-path", "us/step");
  for (double accuracy : {1e-3, 1e-6, 1e-9}) {
    for (const Schedule* schedule : schedules) {
      report<OneLayerSediment>("one layer", 8, *schedule, accuracy, runs);
      report<FourLayerSediment>("four layers", 14, *schedule, accuracy, runs);
    }
  }
  return 0;
}
