#include "analyses/covarianceMatrices.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "kernel/kOSLineReader.h"
#include "kernel/kOSOutputFile.h"
#include "numerics/statistics.h"

namespace {

// Matrix files hold at most this many entries: a file is read whole into
// memory, and a count from a damaged file must not decide an allocation.
constexpr long long kMaxFileEntries = 1000000;

// A whole token as a count; 0 when it is none (missing, not a whole number).
long long countOf(std::istream& in) {
  std::string token;
  if (!(in >> token)) return 0;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(token.c_str(), &end, 10);
  if (end == token.c_str() || *end != '\0' || errno == ERANGE) return 0;
  return value;
}

}  // namespace

Eigen::MatrixXd covarMatrix(const std::vector<std::vector<double>>& series, int start) {
  const Eigen::Index n = static_cast<Eigen::Index>(series.size());
  Eigen::MatrixXd result(n, n);
  // Each series' mean once, not once per pair: the samplers ask for the
  // covariances of up to 10^5 points of tens of parameters every window.
  std::vector<double> means(series.size());
  for (size_t i = 0; i < series.size(); ++i) means[i] = average(&series[i], start);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = i; j < n; ++j) {
      result(i, j) = covariance(series[i], series[j], start, means[i], means[j]);
      result(j, i) = result(i, j);
    }
  }
  return result;
}

Eigen::MatrixXd covarMatrix2(const std::vector<std::vector<double>>& series, double q) {
  double qmax = q <= 1.0 ? q : 1.0;
  if (qmax < 0.0) qmax = 0.0;
  Eigen::MatrixXd result = covarMatrix(series, 0);
  const Eigen::Index n = result.rows();
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = i + 1; j < n; ++j) {
      const double rho = correlation(&series[i], &series[j]);
      if (rho * rho > qmax) {
        const double clamped = std::sqrt(qmax * result(i, i) * result(j, j));
        result(i, j) = rho < 0.0 ? -clamped : clamped;
        result(j, i) = result(i, j);
      }
    }
  }
  return result;
}

Eigen::MatrixXd choleskyDecomposition(const Eigen::MatrixXd& m) {
  if (m.rows() == 0 || m.rows() != m.cols() || !m.allFinite()) return Eigen::MatrixXd();
  Eigen::LLT<Eigen::MatrixXd> llt(m);
  if (llt.info() != Eigen::Success) return Eigen::MatrixXd();
  Eigen::MatrixXd factor = llt.matrixL();
  for (Eigen::Index i = 0; i < factor.rows(); ++i) {
    if (!(factor(i, i) * factor(i, i) > 1e-12 * m(i, i))) return Eigen::MatrixXd();
  }
  return factor;
}

bool multivariateNormal(const Eigen::MatrixXd& L, const std::vector<double>& z,
                        const std::vector<double>& mean, std::vector<double>& out) {
  const size_t n = z.size();
  if (static_cast<size_t>(L.rows()) != n || static_cast<size_t>(L.cols()) != n ||
      mean.size() != n) {
    return false;
  }
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j) sum += L(i, j) * z[j];
    out[i] = mean[i] + sum;
  }
  return true;
}

std::vector<double> multivariateNormal(const Eigen::MatrixXd& L, const std::vector<double>& z,
                                       const std::vector<double>& mean) {
  std::vector<double> result;
  multivariateNormal(L, z, mean, result);
  return result;
}

Eigen::MatrixXd LoadMatrix(std::string file) {
  if (kOSLineReader::refusesDevice(file)) return Eigen::MatrixXd();
  std::ifstream in(file);
  if (!in) return Eigen::MatrixXd();
  const long long rows = countOf(in);
  const long long cols = countOf(in);
  // Each count on its own too: rows without columns are still read row by
  // row, and a damaged count of 10^18 would keep that loop going for ever.
  if (rows < 0 || cols < 0 || rows > kMaxFileEntries || cols > kMaxFileEntries ||
      (cols > 0 && rows > kMaxFileEntries / cols)) {
    return Eigen::MatrixXd();
  }
  Eigen::MatrixXd result = Eigen::MatrixXd::Zero(rows, cols);
  std::string token;
  for (long long i = 0; i < rows; ++i) {
    for (long long j = 0; j < cols; ++j) {
      if (!(in >> token)) return Eigen::MatrixXd();
      char* end = nullptr;
      result(i, j) = std::strtod(token.c_str(), &end);
      if (end == token.c_str() || *end != '\0') return Eigen::MatrixXd();
    }
  }
  return result;
}

bool SaveMatrix(const Eigen::MatrixXd& m, std::string file) {
  kOSOutputFile out(file);
  if (!out.open()) return false;
  std::FILE* stream = out.stream();
  std::fprintf(stream, "%d\n%d\n", static_cast<int>(m.rows()), static_cast<int>(m.cols()));
  for (Eigen::Index i = 0; i < m.rows(); ++i) {
    for (Eigen::Index j = 0; j < m.cols(); ++j) std::fprintf(stream, "%g\t", m(i, j));
    std::fputc('\n', stream);
  }
  return out.commit();
}
