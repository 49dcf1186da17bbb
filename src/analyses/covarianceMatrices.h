// Covariance matrices of a chain's record, Cholesky factors, multivariate
// normal draws and matrix files: the matrix work of the MCMC samplers.
//
// Matrices are Eigen's dense MatrixXd; a default matrix is empty (0 x 0).
// Every function checks sizes itself (Eigen's own checks are gone in a
// release build) and none prints anything: failures come back as an empty
// result or false.
//
// Matrix file (text): the row count and the column count, one line each, then
// one line per row with each entry in "%g" form followed by a tab:
//   "1\n2\n0.25\t1.5e-07\t\n"
#pragma once

#include <string>
#include <vector>

#include <Eigen/Dense>

// Entry (i, j): the covariance of series i and j from position start on
// (statistics' covariance: divisor the number of pairs, NaN pairs skipped).
// n x n for n series; symmetric.
Eigen::MatrixXd covarMatrix(const std::vector<std::vector<double>>& series, int start);

// The covariances of all positions, with every correlation clamped to
// +-sqrt(qmax), qmax = q for q <= 1, else 1 (also for NaN), 0 below 0: an
// off-diagonal entry whose correlation rho has rho^2 > qmax becomes
// sign(rho) * sqrt(qmax * C_ii * C_jj). The diagonal keeps the variances, so
// two series that move in lockstep still give a matrix that factorises.
Eigen::MatrixXd covarMatrix2(const std::vector<std::vector<double>>& series, double q);

// The lower factor L with L * L^T = m, zeros above the diagonal. Empty when m
// is empty, not square, holds a number that is not finite, or is not
// positive definite: Eigen's LLT fails, or a pivot L_ii^2 comes out at or
// below 1e-12 * m_ii (rounding would otherwise pass a singular matrix).
Eigen::MatrixXd choleskyDecomposition(const Eigen::MatrixXd& m);

// mean + L * z; empty unless L is square and z and mean have its size.
std::vector<double> multivariateNormal(const Eigen::MatrixXd& L, const std::vector<double>& z,
                                       const std::vector<double>& mean);
// The same into out (resized to fit; no allocation once it has the size);
// false, out untouched, when the sizes do not agree.
bool multivariateNormal(const Eigen::MatrixXd& L, const std::vector<double>& z,
                        const std::vector<double>& mean, std::vector<double>& out);

// The matrix of a matrix file. Empty when the file cannot be read or is a
// device (refused with the line readers' message), when a
// count is negative or above 10^6 or the counts give more than 10^6 entries,
// or when an entry is missing or no number; a count that is missing or no
// whole number counts as 0 (so "3" alone gives a 3 x 0 matrix).
Eigen::MatrixXd LoadMatrix(std::string file);

// Writes m as a matrix file, replacing the file only once the new one is
// complete. False when it cannot be written (the old file then stays).
bool SaveMatrix(const Eigen::MatrixXd& m, std::string file);
