// Speed of the LSODA integrator on the linear systems of the water-sediment
// fate models: the single-layer type (8 states) and the four-layer type
// (14 states), plus a 4-state chain for scale. Each call integrates one day,
// as one model step of a daily data table does: a fresh zero-filled
// integrator per call, 365 calls per simulated year carrying the states on.
//
// Two ways into the integrator are timed: a plain derivative callback (the
// integrator alone) and a kOSModel whose modelFunction assigns derivatives
// through d() (the full model step, with the bridge through the model's
// members).
//
// Prints, per case: ns per call, ns per internal step, steps and derivative
// evaluations per call.
#include "kernel/kOSModel.h"
#include "numerics/kOSLSODAIntegrator.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// CPU time of this process in ns: other load on the machine does not count.
double cpuNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// Parameters of a typical water-sediment study, in cm and days.
struct SedimentParameters {
  double kwpm = 0.1, kspm = 0.05, kspn = 0.02, ksmn = 0.01, kwmc = 0.02, ksmc = 0.01;
  double Koc = 50.0, dKoc = 1.0, focsed = 2.0;
  double D_p = 0.43, D_m = 0.5, theta = 0.5;
  double Zwc = 6.0, Zs = 2.5;
};

const SedimentParameters kParameters;

struct Common {
  double Dpp, Dmp;
};

Common commonTerms(const SedimentParameters& p) {
  const double Kd = p.Koc * p.focsed / 100.0;
  const double rhoB = (1.0 - p.theta) * 2.5;
  const double a = p.theta > 0.0 ? Kd * rhoB / p.theta : 0.0;
  return {p.D_p * (1.0 / (a + 1.0)), p.D_m * (1.0 / (p.dKoc * a + 1.0))};
}

// State order: Pw, Mw, Ps, Ms, CO2, NER, Ps0, Ms0.
void sedimentA(const SedimentParameters& p, const double* y, double* ydot) {
  const Common c = commonTerms(p);
  const double Pw = y[0], Mw = y[1], Ps0 = y[6], Ms0 = y[7];
  const double cwp = Pw / p.Zwc, cwm = Mw / p.Zwc;
  const double Rwp = p.kwpm * Pw, Rwm = p.kwmc * Mw;
  const double Rspm = p.kspm * Ps0, Rspn = p.kspn * Ps0;
  const double Rsmc = p.ksmc * Ms0, Rsmn = p.ksmn * Ms0;
  const double z = p.Zs;
  const double Jinp = p.D_p * cwp / 0.05, Jinm = p.D_m * cwm / 0.05;
  const double Joutp = c.Dpp * (Ps0 / z) / (z / 2.0), Joutm = c.Dmp * (Ms0 / z) / (z / 2.0);
  ydot[0] = -Rwp - Jinp + Joutp;
  ydot[1] = Rwp - Rwm - Jinm + Joutm;
  ydot[6] = -Rspm - Rspn + Jinp - Joutp;
  ydot[7] = Rspm - Rsmc - Rsmn + Jinm - Joutm;
  ydot[4] = Rwm + Rsmc;
  ydot[5] = Rspn + Rsmn;
  ydot[2] = Jinp - Joutp - Rspn - Rspm;
  ydot[3] = Jinm - Joutm + Rspm - Rsmc - Rsmn;
}

// State order: Pw, Mw, Ps, Ms, CO2, NER, Ps0, Ps1, Ps2, Ps3, Ms0, Ms1, Ms2, Ms3.
void sedimentC(const SedimentParameters& p, const double* y, double* ydot) {
  const Common c = commonTerms(p);
  const double h[4] = {p.Zs * (1.0 / 15.0), p.Zs * (2.0 / 15.0), p.Zs * (4.0 / 15.0),
                       p.Zs * (8.0 / 15.0)};
  const double Pw = y[0], Mw = y[1];
  const double* Psl = y + 6;
  const double* Msl = y + 10;
  const double cwp = Pw / p.Zwc, cwm = Mw / p.Zwc;
  const double Rwp = p.kwpm * Pw, Rwm = p.kwmc * Mw;
  const double Rspm = p.kspm * Psl[0], Rspn = p.kspn * Psl[0];
  const double Rsmc = p.ksmc * Msl[0], Rsmn = p.ksmn * Msl[0];
  const double Jinp = p.D_p * cwp / (h[0] / 2.0), Jinm = p.D_m * cwm / (h[0] / 2.0);
  const double Joutp = c.Dpp * (Psl[0] / h[0]) / (h[0] / 2.0);
  const double Joutm = c.Dmp * (Msl[0] / h[0]) / (h[0] / 2.0);
  // Transfer from layer i to its neighbour j.
  auto fp = [&](int i, int j) { return c.Dpp * (Psl[i] / h[i]) / ((h[i] + h[j]) / 2.0); };
  auto fm = [&](int i, int j) { return c.Dmp * (Msl[i] / h[i]) / ((h[i] + h[j]) / 2.0); };
  ydot[0] = -Rwp - Jinp + Joutp;
  ydot[1] = Rwp - Rwm - Jinm + Joutm;
  ydot[6] = -Rspm - Rspn + Jinp - Joutp - fp(0, 1) + fp(1, 0);
  ydot[10] = Rspm - Rsmc - Rsmn + Jinm - Joutm - fm(0, 1) + fm(1, 0);
  ydot[7] = fp(0, 1) - fp(1, 0) - fp(1, 2) + fp(2, 1);
  ydot[11] = fm(0, 1) - fm(1, 0) - fm(1, 2) + fm(2, 1);
  ydot[8] = fp(1, 2) - fp(2, 1) - fp(2, 3) + fp(3, 2);
  ydot[12] = fm(1, 2) - fm(2, 1) - fm(2, 3) + fm(3, 2);
  ydot[9] = fp(2, 3) - fp(3, 2);
  ydot[13] = fm(2, 3) - fm(3, 2);
  ydot[4] = Rwm + Rsmc;
  ydot[5] = Rspn + Rsmn;
  ydot[2] = Jinp - Joutp - Rspn - Rspm;
  ydot[3] = Jinm - Joutm + Rspm - Rsmc - Rsmn;
}

// A 4-state first-order chain, for comparison with published per-step costs.
void chain4(const SedimentParameters&, const double* y, double* ydot) {
  ydot[0] = -0.5 * y[0];
  ydot[1] = 0.5 * y[0] - 0.2 * y[1];
  ydot[2] = 0.2 * y[1] - 0.1 * y[2];
  ydot[3] = 0.1 * y[2];
}

typedef void (*System)(const SedimentParameters&, const double*, double*);

void callback(void* context, double, const double* y, double* ydot) {
  (*static_cast<System*>(context))(kParameters, y, ydot);
}

// The same systems as model types, the derivatives assigned through d().
class SedimentModel : public kOSModel {
public:
  SedimentModel(System system, int states)
      : kOSModel("bench_sediment"), system(system), values(states), rates(states) {
    for (int i = 0; i < states; i++) {
      names.push_back("s" + std::to_string(i));
      defineVariable(&values[i], names.back().c_str(), false);
    }
  }
  void modelFunction(double) override {
    system(kParameters, values.data(), rates.data());
    for (size_t i = 0; i < values.size(); i++) d(values[i]) = rates[i];
  }

private:
  System system;
  std::vector<double> values, rates;
  std::vector<std::string> names;
};

struct Figures {
  double nsPerCall = 0, nsPerStep = 0, stepsPerCall = 0, evaluationsPerCall = 0,
         jacobiansPerCall = 0;
};

std::vector<double> startValues(int states) {
  std::vector<double> y(states, 0.0);
  y[0] = 100.0;  // the applied parent in the water column
  return y;
}

// Simulates `years` of daily steps, `rounds` times over.
Figures timeCallback(System system, int states, double accuracy, int rounds) {
  long steps = 0, evaluations = 0, jacobians = 0, calls = 0;
  const double start = cpuNanoseconds();
  for (int r = 0; r < rounds; r++) {
    std::vector<double> y(states + 1, 0.0);
    const std::vector<double> y0 = startValues(states);
    std::copy(y0.begin(), y0.end(), y.begin() + 1);
    for (int day = 0; day < 365; day++) {
      kOSLSODAIntegrator lsoda;
      std::memset(static_cast<void*>(&lsoda), 0, sizeof lsoda);
      lsoda.setDerivativeFunction(callback, &system);
      lsoda.integrate(states, y.data(), day, day + 1.0, accuracy);
      steps += lsoda.nst;
      evaluations += lsoda.nfe;
      jacobians += lsoda.nje;
      calls++;
    }
  }
  const double ns = cpuNanoseconds() - start;
  return {ns / calls, ns / steps, double(steps) / calls, double(evaluations) / calls,
          double(jacobians) / calls};
}

Figures timeModel(System system, int states, double accuracy, int rounds) {
  long steps = 0, evaluations = 0, jacobians = 0, calls = 0;
  SedimentModel model(system, states);
  const double start = cpuNanoseconds();
  for (int r = 0; r < rounds; r++) {
    const std::vector<double> y0 = startValues(states);
    for (int i = 0; i < states; i++) model.setStateVariableValue(i, y0[i]);
    for (int day = 0; day < 365; day++) {
      kOSLSODAIntegrator* lsoda = new kOSLSODAIntegrator;
      std::memset(static_cast<void*>(lsoda), 0, sizeof *lsoda);
      lsoda->solve1Step(&model, day, day + 1.0, accuracy);
      steps += lsoda->nst;
      evaluations += lsoda->nfe;
      jacobians += lsoda->nje;
      calls++;
      delete lsoda;
    }
  }
  const double ns = cpuNanoseconds() - start;
  return {ns / calls, ns / steps, double(steps) / calls, double(evaluations) / calls,
          double(jacobians) / calls};
}

// Two undamped oscillators: many steps per call, so the per-step cost shows
// without the cost of setting up a call.
void oscillators(void*, double, const double* y, double* ydot) {
  ydot[0] = y[1];
  ydot[1] = -y[0];
  ydot[2] = 3.0 * y[3];
  ydot[3] = -3.0 * y[2];
}

Figures timeLongCalls(double accuracy, int calls) {
  long steps = 0, evaluations = 0;
  const double start = cpuNanoseconds();
  for (int c = 0; c < calls; c++) {
    double y[5] = {0, 1, 0, 1, 0};
    kOSLSODAIntegrator lsoda;
    std::memset(static_cast<void*>(&lsoda), 0, sizeof lsoda);
    lsoda.setDerivativeFunction(oscillators, nullptr);
    lsoda.integrate(4, y, 0.0, 20.0, accuracy);
    steps += lsoda.nst;
    evaluations += lsoda.nfe;
  }
  const double ns = cpuNanoseconds() - start;
  return {ns / calls, ns / steps, double(steps) / calls, double(evaluations) / calls, 0.0};
}

void report(const char* name, const char* path, double accuracy, const Figures& f) {
  std::printf("%-10s %-9s %8.0e %11.0f %11.1f %9.1f %9.1f %9.2f\n", name, path, accuracy,
              f.nsPerCall, f.nsPerStep, f.stepsPerCall, f.evaluationsPerCall, f.jacobiansPerCall);
}

}  // namespace

int main() {
  struct Case {
    const char* name;
    System system;
    int states;
  };
  const Case cases[] = {{"chain-4", chain4, 4}, {"sed-8", sedimentA, 8}, {"sed-14", sedimentC, 14}};
  const double accuracies[] = {1e-3, 1e-6, 1e-9};
  const int rounds = 10;  // simulated years per case

  std::printf("One-day integrations, %d years of daily steps per case\n", rounds);
  std::printf("%-10s %-9s %8s %11s %11s %9s %9s %9s\n", "system", "path", "accuracy", "ns/call",
              "ns/step", "steps", "evals", "jacobians");
  // The fastest of five repetitions: other load on the machine only adds.
  auto fastest = [](auto time) {
    Figures best = time();
    for (int i = 1; i < 5; i++) {
      const Figures f = time();
      if (f.nsPerCall < best.nsPerCall) best = f;
    }
    return best;
  };
  for (const Case& c : cases) {
    for (double accuracy : accuracies) {
      report(c.name, "callback", accuracy,
             fastest([&] { return timeCallback(c.system, c.states, accuracy, rounds); }));
      report(c.name, "model", accuracy,
             fastest([&] { return timeModel(c.system, c.states, accuracy, rounds); }));
    }
  }
  std::printf("\nLong calls, [0, 20] per call (per-step cost without set-up)\n");
  for (double accuracy : accuracies) {
    report("osc-4", "callback", accuracy, fastest([&] { return timeLongCalls(accuracy, 2000); }));
  }
  return 0;
}
