#include "evaluation/kOSOscillatingErrorEvaluation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "data/kOSDataTable.h"

const char* const kOSOscillatingErrorEvaluation::kDebugFile = "eval_debug.txt";

namespace {

// The debug table is rewritten by every evaluation, thousands of times in a
// calibration or a sampler run, so it is written over in place and cut to
// its new length at the end. Truncating it first (fopen "w") makes ext4
// write the file out at every close, and a temporary file renamed over it
// would need the same flush to be safe: each costs milliseconds per
// evaluation, far more than the scoring. A reader may see the table half
// rewritten while an evaluation runs; after it, the table is whole.
FILE* openForRewriting(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) ::close(fd);
  return file;
}

// Cuts the file after what was written and closes it; false when any write
// failed. Only a regular file has a length to cut (not /dev/null or a pipe).
bool closeRewritten(FILE* file) {
  bool ok = std::fflush(file) == 0 && !std::ferror(file);
  struct stat info;
  if (ok && ::fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    ok = ::ftruncate(fileno(file), ::ftello(file)) == 0;
  }
  return std::fclose(file) == 0 && ok;
}

// One line of the debug table: the values "%lf" each, tab-separated. Written
// at every scored row of every evaluation, where printf's parsing and
// formatting took nearly all of the evaluation's time; to_chars in fixed
// form with precision 6 gives the same text as "%lf" (the standard defines it
// so: the same rounding, "inf", "nan" and signs), at a third of the cost.
template <size_t N>
void writeDebugLine(FILE* file, const double (&values)[N]) {
  // The longest "%lf" text is that of -DBL_MAX: 309 digits, sign, point, 6.
  constexpr size_t kLongest = 317;
  char line[N * (kLongest + 1)];
  char* at = line;
  for (size_t i = 0; i < N; ++i) {
    at = std::to_chars(at, line + sizeof line, values[i], std::chars_format::fixed, 6).ptr;
    *at++ = i + 1 < N ? '\t' : '\n';
  }
  std::fwrite(line, 1, static_cast<size_t>(at - line), file);
}

}  // namespace

kOSOscillatingErrorEvaluation::kOSOscillatingErrorEvaluation()
    : normalDistribution(0.0, 1.0, 0), c(0.5), k(1.0), sigma(1.0), driverPort(nullptr), m(1.0),
      debugFileOn(true), debugFileWarned(false) {}

kOSOscillatingErrorEvaluation::~kOSOscillatingErrorEvaluation() {}

void kOSOscillatingErrorEvaluation::setParams(std::multimap<std::string, std::string> settings) {
  const std::string column = modelFieldName();
  setParamValueFromMap(&m, "m", &settings, column);
  setParamValueFromMap(&c, "c", &settings, column);
  setParamValueFromMap(&k, "k", &settings, column);
  setParamValueFromMap(&sigma, "sigma", &settings, column);
  setParamValueFromMap(&driver, "driver", &settings, column);
}

bool kOSOscillatingErrorEvaluation::wantsMapParams() { return true; }

void kOSOscillatingErrorEvaluation::initDefaultParams() {
  normalDistribution.setMean(0.0);
  normalDistribution.setStdev(1.0);
  m = 1.0;
  k = 1.0;
  sigma = 1.0;
  c = 0.5;
}

bool kOSOscillatingErrorEvaluation::isLogScale() { return true; }

bool kOSOscillatingErrorEvaluation::priorsApply() { return true; }

std::vector<std::string> kOSOscillatingErrorEvaluation::sampleSeriesNames() {
  const std::string column = modelFieldName();
  return {"Y_" + column, "YP_" + column};
}

void kOSOscillatingErrorEvaluation::findDriver() { driverPort = dataTable->portForColumn(driver); }

double kOSOscillatingErrorEvaluation::evaluate(int from, int to) {
  if (dataTable == nullptr) return DBL_MAX;
  // An oscillator without mass, damping or stiffness, or kicks without
  // spread, cannot be scored (a NaN setting passes, as it always has).
  if (m <= 0.0 || c <= 0.0 || sigma <= 0.0 || k <= 0.0) return DBL_MAX;
  const double* time = dataTable->timePort();
  if (time == nullptr) return DBL_MAX;
  findDriver();
  normalDistribution.setMean(0.0);
  normalDistribution.setStdev(sigma);

  // The debug table is for reading along; the score never depends on it.
  FILE* debug = debugFileOn ? openForRewriting(kDebugFile) : nullptr;
  if (debug != nullptr) std::fputs("t\tx\tv\ta\tkick\tloglik\tinput\tsigma\tm\tc\tk\n", debug);

  // The last measured row's residual, velocity, time and driver value, and
  // the residual and driver value of the measured row before it.
  double xPrev = 0.0, vPrev = 0.0, tPrev = 0.0, uPrev = 0.0;
  double xPrev2 = 0.0, uPrev2 = 0.0;
  double logLikelihood = 0.0;
  // Rows beyond the table never count, so the walk stops at its end; which
  // rows difference and score goes by row number from `from`, not by count.
  const int first = std::max(from, 0);
  const int last = std::min(to, dataTable->numRows());
  for (int row = first; row < last; ++row) {
    if (!numericRow(row)) continue;
    const double x = link.model() - link.measurement();
    const double u = driverValue();
    const double t = *time;
    double dt = t - tPrev;
    if (dt == 0.0) dt = 1.0;
    const double x2 = xPrev2;
    const double u2 = uPrev2;
    xPrev2 = xPrev;
    uPrev2 = uPrev;

    const long long since = static_cast<long long>(row) - from;
    double v = vPrev;
    if (since > 0) v = (x - xPrev) / dt;
    if (since > 1) {
      const double a = (v - vPrev) / dt;
      // The damping term takes c + dt (not c * dt), as the score always has.
      const double kick = m * a + (c + dt) * vPrev + k * x2;
      if (since > 2 && u2 > 0.0) {
        const double term = normalDistribution.logLikeli(std::fabs(kick) / u2);
        logLikelihood += term;
        if (debug != nullptr) {
          const double fields[] = {t, x2, vPrev, a, kick, term, u, sigma, m, c, k};
          writeDebugLine(debug, fields);
        }
      }
    }
    vPrev = v;
    xPrev = x;
    tPrev = t;
    uPrev = u;
  }

  bool debugWritten = false;
  if (debug != nullptr) {
    std::fprintf(debug, "\n\n*** Loglikelihood is:\t%lf\n\n", -logLikelihood);
    debugWritten = closeRewritten(debug);
  }
  if (debugFileOn && !debugWritten && !debugFileWarned) {
    printf("[Warning]: Cannot write \"%s\"; the oscillating error model for %s scores without it.\n",
           kDebugFile, modelFieldName().c_str());
    debugFileWarned = true;
  }
  // Unchecked: the evaluator turns a score that is no number into a failure.
  return -logLikelihood;
}

bool kOSOscillatingErrorEvaluation::seriesCanBeSimulated(const double* time, double hmax) {
  if (!(m > 0.0)) return false;
  double tPrev = 0.0;
  for (int row = 0; row < dataTable->numRows(); ++row) {
    dataTable->setRow(row);
    const double dt = *time - tPrev;
    tPrev = *time;
    // The count int(dt / hmax) + 1 must be a number within int.
    if (!link.numeric() && dt > hmax && !(dt / hmax < static_cast<double>(INT_MAX))) return false;
  }
  return true;
}

void kOSOscillatingErrorEvaluation::createSampleSeries(std::map<std::string, std::vector<double>>* series) {
  if (series == nullptr || dataTable == nullptr) return;
  normalDistribution.setMean(0.0);
  normalDistribution.setStdev(1.0);
  findDriver();

  // The natural frequency in single precision, as the series have always
  // been made; the sub-step is at most a fiftieth of the period.
  const double omega = static_cast<double>(std::sqrt(static_cast<float>(k / m)));
  const double hmax = (6.283185307179586 / omega) / 50.0;
  const double* time = dataTable->timePort();
  const bool simulated = time != nullptr && seriesCanBeSimulated(time, hmax);

  const int rows = dataTable->numRows();
  std::vector<double> y, yp;
  y.reserve(rows);
  yp.reserve(rows);
  double xPrev = 0.0, vPrev = 0.0, tPrev = 0.0;
  for (int row = 0; row < rows; ++row) {
    dataTable->setRow(row);
    const double modelled = link.model();
    y.push_back(modelled);
    if (!simulated) {
      yp.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    const double t = *time;
    const double dt = t - tPrev;
    double x = 0.0, v = 0.0;
    if (link.numeric()) {
      const double measured = link.measurement();
      yp.push_back(measured);
      x = measured - modelled;
      // Replicates share a time: their velocity divides by 1, as in evaluate.
      if (row > 0) v = (x - xPrev) / (dt == 0.0 ? 1.0 : dt);
    } else {
      int steps = 1;
      double h = dt;
      if (dt > hmax) {
        steps = static_cast<int>(dt / hmax) + 1;
        h = dt / steps;
      }
      // One forcing draw per row, held over its sub-steps; semi-implicit
      // Euler, velocity first.
      const double force = normalDistribution.generate() * driverValue() * sigma;
      for (int step = 0; step < steps; ++step) {
        const double acceleration = (force - k * xPrev - (c + h) * vPrev) / m;
        v = vPrev + acceleration * h;
        x = xPrev + v * h;
        xPrev = x;
        vPrev = v;
      }
      yp.push_back(modelled + x);
    }
    tPrev = t;
    xPrev = x;
    vPrev = v;
  }

  const std::string column = modelFieldName();
  (*series)["Y_" + column] = std::move(y);
  (*series)["YP_" + column] = std::move(yp);
}
