// The step core's building blocks on their own: the method coefficients, the
// iteration matrix, and the LINPACK and BLAS routines on 1-based vectors.
#include "numerics/kOSLSODAIntegrator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 1-based rows over a 0-based store, as the integrator keeps its matrices.
struct Matrix {
  int n;
  std::vector<std::vector<double>> store;
  std::vector<double*> rows;

  Matrix(std::initializer_list<std::initializer_list<double>> values)
      : n(static_cast<int>(values.size())), store(n + 1), rows(n + 1, nullptr) {
    int i = 1;
    for (const auto& row : values) {
      store[i].assign(1, 0.0);
      store[i].insert(store[i].end(), row.begin(), row.end());
      rows[i] = store[i].data();
      i++;
    }
  }
  double** a() { return rows.data(); }
};

}  // namespace

TEST(LSODAStepCore, LeadingCoefficientsOfBothMethods) {
  kOSLSODAIntegrator lsoda{};
  // BDF: l0 = 1/(1 + 1/2 + ... + 1/q).
  lsoda.cfode(2);
  const double bdf[6] = {0, 1.0, 2.0 / 3, 6.0 / 11, 12.0 / 25, 60.0 / 137};
  for (int q = 1; q <= 5; q++) {
    EXPECT_NEAR(lsoda.elco[q][1], bdf[q], 1e-15) << q;
    EXPECT_EQ(lsoda.elco[q][2], 1.0) << q;
    EXPECT_NEAR(lsoda.tesco[q][2], (q + 1) / bdf[q], 1e-13) << q;
  }
  // The whole vector of order 3, from (x+1)(x+2)(x+3) = x^3 + 6x^2 + 11x + 6.
  EXPECT_NEAR(lsoda.elco[3][3], 6.0 / 11, 1e-15);
  EXPECT_NEAR(lsoda.elco[3][4], 1.0 / 11, 1e-15);

  // Adams-Moulton: l0 is the implicit coefficient of the order-q formula.
  lsoda.cfode(1);
  const double adams[9] = {0,           1.0,         1.0 / 2,    5.0 / 12,          3.0 / 8,
                           251.0 / 720, 95.0 / 288, 19087.0 / 60480, 36799.0 / 120960};
  for (int q = 1; q <= 8; q++) {
    EXPECT_NEAR(lsoda.elco[q][1], adams[q], 1e-15) << q;
    EXPECT_EQ(lsoda.elco[q][2], 1.0) << q;
  }
  // The trapezoidal rule in Nordsieck form.
  EXPECT_NEAR(lsoda.elco[2][3], 0.5, 1e-15);
  EXPECT_EQ(lsoda.tesco[1][2], 2.0);
}

TEST(LSODAStepCore, FactorAndSolveWithPivoting) {
  // A zero diagonal forces row exchanges.
  const double x[5] = {0, 1.0, -2.0, 3.0, 0.5};
  Matrix p = {{0, 2, 1, 0}, {1, 0, 3, 2}, {4, 1, 0, 1}, {2, 5, 1, 0}};
  double b[5] = {0}, bt[5] = {0};
  for (int i = 1; i <= 4; i++)
    for (int j = 1; j <= 4; j++) {
      b[i] += p.rows[i][j] * x[j];
      bt[i] += p.rows[j][i] * x[j];
    }
  kOSLSODAIntegrator lsoda{};
  int ipvt[5] = {0};
  int info = -1;
  lsoda.dgefa(p.a(), 4, ipvt, &info);
  EXPECT_EQ(info, 0);
  double t[5];
  std::copy(bt, bt + 5, t);
  lsoda.dgesl(p.a(), 4, ipvt, b, 0);   // P x = b
  lsoda.dgesl(p.a(), 4, ipvt, t, 1);   // P^T x = b
  for (int i = 1; i <= 4; i++) {
    EXPECT_NEAR(b[i], x[i], 1e-14) << i;
    EXPECT_NEAR(t[i], x[i], 1e-14) << i;
  }
}

TEST(LSODAStepCore, SingularMatrixReportsItsZeroPivot) {
  kOSLSODAIntegrator lsoda{};
  int ipvt[4] = {0};
  int info = 0;
  Matrix dependent = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
  lsoda.dgefa(dependent.a(), 3, ipvt, &info);
  EXPECT_NE(info, 0);

  Matrix zeroRow = {{0, 0}, {1, 2}};
  lsoda.dgefa(zeroRow.a(), 2, ipvt, &info);
  EXPECT_EQ(info, 1);

  Matrix lastPivot = {{1, 2}, {2, 4}};
  lsoda.dgefa(lastPivot.a(), 2, ipvt, &info);
  EXPECT_EQ(info, 2);
}

TEST(LSODAStepCore, LevelOneRoutinesWithStrides) {
  kOSLSODAIntegrator lsoda{};
  double x[7] = {0, 1, 2, 3, 4, 5, 6};
  double y[7] = {0, 1, 1, 1, 1, 1, 1};
  // Every second element: x = 1, 3, 5 against y = 1, 1, 1.
  EXPECT_EQ(lsoda.ddot(3, x, 2, y, 2), 9.0);
  EXPECT_EQ(lsoda.ddot(0, x, 1, y, 1), 0.0);
  // A negative stride walks the vector backwards: 6·1 + 5·2 + 4·3.
  double z[4] = {0, 1, 2, 3};
  EXPECT_EQ(lsoda.ddot(3, x + 3, -1, z, 1), 28.0);

  lsoda.daxpy(3, 2.0, x, 1, y, 2);  // y[1,3,5] += 2·x[1,2,3]
  EXPECT_EQ(y[1], 3.0);
  EXPECT_EQ(y[2], 1.0);
  EXPECT_EQ(y[3], 5.0);
  EXPECT_EQ(y[5], 7.0);

  lsoda.dscal(2, -1.0, x, 3);  // x[1] and x[4]
  EXPECT_EQ(x[1], -1.0);
  EXPECT_EQ(x[2], 2.0);
  EXPECT_EQ(x[4], -4.0);

  double v[6] = {0, 1, -7, 7, 2, -7};
  EXPECT_EQ(lsoda.idamax(5, v, 1), 2);  // the first of the largest
  EXPECT_EQ(lsoda.idamax(2, v + 2, 2), 1);
  EXPECT_EQ(lsoda.idamax(0, v, 1), 0);
  EXPECT_EQ(lsoda.idamax(1, v, 1), 1);
}

namespace {
// y' = J y with J = [[-2, 1], [3, -4]].
void linear(void*, double, const double* y, double* ydot) {
  ydot[0] = -2.0 * y[0] + 1.0 * y[1];
  ydot[1] = 3.0 * y[0] - 4.0 * y[1];
}
}  // namespace

TEST(LSODAStepCore, IterationMatrixSolvesWithIMinusHl0J) {
  // prja builds I - h·l0·J by difference quotients and factors it; solsy then
  // solves with it in place.
  kOSLSODAIntegrator lsoda{};
  lsoda.setDerivativeFunction(linear, nullptr);
  lsoda.n = 2;
  lsoda.miter = 2;
  lsoda.h = 0.1;
  lsoda.el0 = 0.5;
  lsoda.sqrteta = std::sqrt(kOSLSODAIntegrator::ETA);
  double row1[3], row2[3];
  double* wm[3] = {nullptr, row1, row2};
  double ewt[3] = {0, 1e6, 1e6}, savf[3], acor[3];
  int ipvt[3];
  lsoda.wm = wm;
  lsoda.ewt = ewt;
  lsoda.savf = savf;
  lsoda.acor = acor;
  lsoda.ipvt = ipvt;
  double y[3] = {0, 1.0, 2.0};
  lsoda.f(2, 0.0, y, savf);
  lsoda.prja(2, y);
  EXPECT_EQ(lsoda.ierpj, 0);
  EXPECT_EQ(lsoda.nje, 1);
  EXPECT_EQ(lsoda.nfe, 2);
  EXPECT_EQ(y[1], 1.0);  // restored after the differences
  EXPECT_EQ(y[2], 2.0);
  // The weighted row-sum norm of J: equal weights, largest row |3| + |-4|.
  EXPECT_NEAR(lsoda.pdnorm, 7.0, 1e-6);

  // (I - 0.05 J) = [[1.1, -0.05], [-0.15, 1.2]] applied to x = (1, -1).
  double b[3] = {0, 1.1 + 0.05, -0.15 - 1.2};
  lsoda.solsy(b);
  EXPECT_NEAR(b[1], 1.0, 1e-7);
  EXPECT_NEAR(b[2], -1.0, 1e-7);
  lsoda.wm = nullptr;  // borrowed arrays: nothing for freevectors to release
  lsoda.ewt = lsoda.savf = lsoda.acor = nullptr;
  lsoda.ipvt = nullptr;
}
