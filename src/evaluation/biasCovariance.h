// The mathematics of the two bias error models (input-dependent bias, and bias
// and normal error): variances of one step, the covariance of the bias over a
// window of rows and its tridiagonal inverse, the precision of bias plus noise
// with its log determinant, the posterior covariance of the bias given the
// residuals (exact, and windowed for long series), and the random one-step
// draws of bias and noise used for forecasts.
//
// The model. On the sequence of table rows, counted as unit steps whatever the
// time column says, the bias b is a first-order autoregressive (discretised
// Ornstein-Uhlenbeck) process: from one step to the next it keeps the fraction
// exp(-beta) of its value and receives an independent normal jump of variance
// jumpVarianceOfB at the step's driver input u_i. The noise is independent,
// zero-mean and normal with variance varianceOfE at u_i. Window matrices start
// from the stationary variance sigma_b2 one step before their first row.
//
// Names follow the error models' settings: sigma_b2 the stationary variance of
// the bias, beta its decay per step, kappa the input sensitivity of its jumps
// with exponent z, sigma_e2 and kappa_e base variance and input sensitivity of
// the noise. The argument orders differ between routines and callers rely on
// them: varianceOfE takes the input first, makeNoiseStep sigma_e2 first, and
// the matrix routines the bias parameters before the noise parameters.
//
// No routine checks its arguments: zero variances, overflowing minors or a
// negative kappa with a fractional exponent give infinities or NaN in the
// result, which the error models score as a failed evaluation. Matrices are
// dense, indexed from 0, and of the input's length n (n >= 1).
//
// Each matrix routine comes in two forms: one returning a fresh matrix, and
// one writing into a caller's Workspace, for callers that build many windows
// (the windowed likelihood builds two per residual) and must not allocate per
// window once the sizes are known.
#pragma once

#include <Eigen/Dense>

#include <vector>

namespace bias {

// x * y when z is exactly 0; otherwise pow(x, z + 1) * y.
double g(double x, double y, double z);

// The variance of one bias jump at input u:
// sigma_b2 * (1 - exp(-2 beta)) + g(kappa, u, z)^2.
double jumpVarianceOfB(double sigma_b2, double beta, double kappa, double z, double u);

// The noise variance at input x: sigma_e2 + (x * kappa_e)^2.
double varianceOfE(double x, double sigma_e2, double kappa_e);

// The covariance S of the bias over the window u: a running variance that
// starts at sigma_b2 gives each diagonal entry, and S(i, j) = S(m, m) *
// exp(-beta |i - j|) with m = min(i, j).
Eigen::MatrixXd makeSigmaBMatrix(const std::vector<double>& u, double sigma_b2, double beta,
                                 double kappa, double z);

// The inverse Q of S. The bias is a Markov chain, so Q is tridiagonal and
// follows from the three central diagonals of S alone.
Eigen::MatrixXd generalInverseOUCovarMatrix(const std::vector<double>& u, double sigma_b2, double beta,
                                            double kappa, double z);

// The diagonal noise precision: 1 / varianceOfE(u_i, sigma_e2, kappa_e) at (i, i).
Eigen::MatrixXd makeSigmaEInverse(const std::vector<double>& u, double sigma_e2, double kappa_e);

// The inverse of a tridiagonal matrix from the recurrences of its leading and
// trailing principal minors, in O(n^2); entries of T off the three central
// diagonals are not read. When the minors overflow (or are NaN) the inverse
// cannot be formed from them and every entry of the result is NaN.
Eigen::MatrixXd generalInvertTridiagonal(const Eigen::MatrixXd& T);

// The posterior covariance of the bias given the residuals,
// (Sigma_E^-1 + Sigma_B^-1)^-1 with Sigma_B = S.
Eigen::MatrixXd makeVarBRealizationMatrix(const std::vector<double>& u, double sigma_b2, double beta,
                                          double kappa, double z, double sigma_e2, double kappa_e);

// The precision P = (Sigma_E + Sigma_B)^-1 of bias plus noise, by the Woodbury
// identity from the posterior covariance. When logDet is not null it receives
// log det P from an LU factorisation of P, summed as log |U_ii| with the sign
// tracked: -inf when the determinant is 0, NaN when it is negative or not a
// number. The sum stays finite where det P itself would underflow or overflow.
Eigen::MatrixXd makeCovarMatrix(const std::vector<double>& u, double sigma_b2, double beta, double kappa,
                                double z, double sigma_e2, double kappa_e, double* logDet);

// The posterior covariance of the bias over a long series, pieced together
// from windows of K steps. K >= n gives makeVarBRealizationMatrix of the whole
// series. Otherwise the first and then the last K x K window fill the two
// corner blocks, and each middle window (starts 1 .. n-K-1) contributes only
// its anti-diagonal, so an entry outside the corners comes from the window
// centred between its row and column. With an odd K that covers the band
// |a - b| <= K - 1 where a + b is even; an even K leaves the diagonal outside
// the corners at 0 and prints "[Warning]: Matrix inflation requires odd
// size." once per call. The result need not be positive definite.
Eigen::MatrixXd inflatedVarBRealization(const std::vector<double>& u, double sigma_b2, double beta,
                                        double kappa, double z, double sigma_e2, double kappa_e, int K);

// x * exp(-beta) plus one normal deviate of variance v.
double makeOUStep(double x, double v, double beta);

// One normal deviate of variance varianceOfE(x, sigma_e2, kappa_e).
double makeNoiseStep(double sigma_e2, double x, double kappa_e);

// --- normal deviates -----------------------------------------------------------

// Every normal deviate of these routines and of the bias and normal error
// model comes from normalDeviate, which calls invnormdist (the process-wide
// generator) unless a test has installed a source of its own to pin or count
// the draws. setDeviateSource(nullptr) puts invnormdist back; the previous
// source is returned.
using DeviateSource = double (*)(double mean, double sd);
DeviateSource setDeviateSource(DeviateSource source);
double normalDeviate(double mean, double sd);

// --- memory of the dense matrices ------------------------------------------------

// Whether `bytes` may be held at once: at most the machine's physical memory,
// or the limit a test has set. The models ask before they build matrices
// whose size the table decides: the system grants a request larger than its
// memory and kills the process only once the matrix is filled.
// setMemoryLimit returns the limit before; a limit that is not a positive
// number puts the machine's physical memory back.
bool fitsInMemory(double bytes);
double setMemoryLimit(double bytes);

// --- window forms without allocation --------------------------------------------

// Scratch storage of the window routines. Keep one per window size: a
// workspace used again with the size it had allocates nothing.
struct Workspace {
  Eigen::VectorXd diagonal, upper, lower;  // the tridiagonal matrix to invert
  Eigen::VectorXd theta, phi;              // its leading and trailing minors
  Eigen::VectorXd noisePrecision;          // 1 / varianceOfE per step
  Eigen::MatrixXd window;                  // a window matrix of inflatedVarBRealization
  Eigen::PartialPivLU<Eigen::MatrixXd> lu;
  Eigen::VectorXi permutation;             // the LU's row order, for its sign
};

// makeVarBRealizationMatrix of the n inputs at u, written into out.
void makeVarBRealizationMatrix(const double* u, int n, double sigma_b2, double beta, double kappa, double z,
                               double sigma_e2, double kappa_e, Workspace& ws, Eigen::MatrixXd& out);

// makeCovarMatrix of the n inputs at u, written into out.
void makeCovarMatrix(const double* u, int n, double sigma_b2, double beta, double kappa, double z,
                     double sigma_e2, double kappa_e, double* logDet, Workspace& ws, Eigen::MatrixXd& out);

// inflatedVarBRealization of the n inputs at u, written into out.
void inflatedVarBRealization(const double* u, int n, double sigma_b2, double beta, double kappa, double z,
                             double sigma_e2, double kappa_e, int K, Workspace& ws, Eigen::MatrixXd& out);

}  // namespace bias
