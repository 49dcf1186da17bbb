// LSODA: first the driver (input checks, defaults, work arrays, the initial
// step size, output control and the returns, the interpolation, the error
// weights and the weighted norm), then the step core (one integration step
// with its corrector, step-size, order and method choices, the iteration
// matrix and the LINPACK and BLAS routines).
#include "numerics/kOSLSODAIntegrator.h"

#include "kernel/kOSModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

void kOSLSODAIntegrator::setDerivativeFunction(kOSDerivativeFunction function, void* context) {
  rhs = function;
  rhsContext = context;
}

void kOSLSODAIntegrator::useWorkspace(kOSLSODAWorkspace* workspace) { work = workspace; }

bool kOSLSODAIntegrator::solve1Step(kOSModel* stepped, double t0, double t1, double accuracy) {
  model = stepped;
  if (model == nullptr) return true;
  // A missing time in the data table is NaN: such a step fails at once
  // instead of "succeeding" with NaN states.
  if (!std::isfinite(t0) || !std::isfinite(t1) || !std::isfinite(accuracy)) return false;

  // The integration vector: plain state variables start from their values,
  // step-averaged ones from 0 (they accumulate the integral of their
  // derivative over the step).
  const int neq = model->numStateVariables();
  double ySmall[kSmallSystem + 1];
  double* y = ySmall;
  if (work != nullptr) {
    if ((y = stepvectors(*work, neq)) == nullptr) return false;
  } else if (neq > kSmallSystem) {
    y = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(neq + 1)));
    if (y == nullptr) return false;
  }
  y[0] = 0.0;
  for (int i = 0; i < neq; i++) y[i + 1] = model->isStepAveraged(i) ? 0.0 : model->stateVariableValue(i);

  const int istate = integrate(neq, y, t0, t1, accuracy);

  // Written back whatever the outcome, so that after a failure the model
  // holds the values at the last time reached.
  for (int i = 0; i < neq; i++) {
    const double value = model->isStepAveraged(i) ? y[i + 1] / (t1 - t0) : y[i + 1];
    model->setStateVariableValue(i, value);
  }
  if (work == nullptr && y != ySmall) std::free(y);
  return istate >= 1;
}

void kOSLSODAIntegrator::f(int neq, double t, double* y, double* ydot) {
  if (neq == 0) return;
  // The vectors are 1-based: the model and the callback see their elements
  // 1..neq as a 0-based array, so nothing is copied or allocated per
  // evaluation.
  if (model != nullptr) {
    model->readVariables(&y[1], neq);
    model->modelFunction(t);
    model->copyDerivatives(&ydot[1], neq);
    return;
  }
  if (rhs != nullptr) rhs(rhsContext, t, &y[1], &ydot[1]);
}

int kOSLSODAIntegrator::integrate(int neq, double* y, double t0, double t1, double accuracy) {
  loadconstants();
  illin = 0;
  init = 0;
  ntrep = 0;
  ixpr = 0;
  printWarnings = 0;

  // Purely absolute error control: relative tolerance 0, absolute tolerance
  // `accuracy` on every component (element 0 of each vector is unused). The
  // tolerance vector follows the state vector in the work space; without one,
  // small systems keep it on the stack.
  double rtol[2] = {0.0, 0.0};
  double atolSmall[kSmallSystem + 1];
  double* atol = atolSmall;
  if (work != nullptr) {
    double* vectors = stepvectors(*work, std::max(neq, 0));
    if (vectors == nullptr) return -3;
    atol = vectors + std::max(neq, 0) + 1;
  } else if (neq > kSmallSystem) {
    atol = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(neq + 1)));
    if (atol == nullptr) return -3;
  }
  atol[0] = 0.0;
  for (int i = 1; i <= neq; i++) atol[i] = accuracy;

  double t = t0;
  int istate = 1;
  lsoda(neq, y, &t, t1, 2, rtol, atol, 1, &istate, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0.0, 0.0);
  if (work == nullptr && atol != atolSmall) std::free(atol);
  return istate;
}

void kOSLSODAIntegrator::loadconstants() {
  static const double adamsLimits[13] = {0.0,  0.5,  0.575, 0.55, 0.45,  0.35, 0.25,
                                         0.2,  0.15, 0.1,   0.075, 0.05, 0.025};
  mord[0] = 0;
  mord[1] = 12;
  mord[2] = 5;
  std::copy(adamsLimits, adamsLimits + 13, sm1);
}

void kOSLSODAIntegrator::lsoda(int neq, double* y, double* t, double tout, int itol, double* rtol,
                               double* atol, int itask, int* istate, int iopt, int jt, int mlIn,
                               int muIn, int ixprIn, int mxstepIn, int mxhnilIn, int mxordnIn,
                               int mxordsIn, double tcrit, double h0, double hmax, double hminIn) {
  // Illegal input: the message, then the illegal-input return (istate -3),
  // releasing whatever work arrays exist.
  auto refuse = [&](const char* format, auto... values) {
    std::printf(format, values...);
    terminate(istate);
    freevectors();
  };
  // tout lies within the steps taken: interpolate to it and return it as
  // reached. A failed interpolation is refused, never passed on as a solved
  // step: a step size that came out as zero (the initial step of a derivative
  // so large that its squared norm overflows) passes the test for tout
  // without reaching it, and y then holds no value at tout.
  auto returnAtTout = [&]() {
    int iflag;
    intdy(tout, 0, y, &iflag);
    if (iflag != 0) {
      return refuse("lsoda -- trouble from intdy, itask = %d, tout = %g\n", itask, tout);
    }
    *t = tout;
    *istate = 2;
    illin = 0;
    freevectors();
  };

  // Checks made on every call.
  if (*istate < 1 || *istate > 3) {
    return refuse("lsoda -- illegal istate = %d\n", *istate);
  }
  if (itask < 1 || itask > 5) {
    return refuse("lsoda -- illegal itask = %d\n", itask);
  }
  // The work arrays are released at every return, so a continuation call
  // never finds a history to continue from.
  if (*istate > 1 && (init == 0 || yh == nullptr)) {
    return refuse("lsoda -- istate > 1 but lsoda not initialized\n");
  }
  if (*istate == 1) {
    // The largest orders and the stability limits are constants; loading
    // them here lets a zero-filled object be driven through lsoda directly.
    loadconstants();
    illin = 0;
    if (tout == *t) {
      ntrep++;
      if (ntrep < 5) return;
      std::printf("lsoda -- repeated calls with istate = 1 and tout = t");
      std::printf("         run aborted.. apparent infinite loop\n");
      return;
    }
  }

  // Block A: the inputs of a first call or of a continuation with changed
  // inputs, and the optional inputs.
  if (*istate == 1 || *istate == 3) {
    ntrep = 0;
    if (neq <= 0) {
      return refuse("lsoda -- neq = %d is less than 1\n", neq);
    }
    if (*istate == 3 && neq > n) {
      return refuse("lsoda -- istate = 3 and neq increased\n");
    }
    n = neq;
    if (itol < 1 || itol > 4) {
      return refuse("lsoda -- itol = %d illegal\n", itol);
    }
    if (iopt < 0 || iopt > 1) {
      return refuse("lsoda -- iopt = %d illegal\n", iopt);
    }
    if (jt == 3 || jt < 1 || jt > 5) {
      return refuse("lsoda -- jt = %d illegal\n", jt);
    }
    jtyp = jt;
    if (jt > 2) {
      ml = mlIn;
      mu = muIn;
      if (ml < 0 || ml >= n) {
        return refuse("lsoda -- ml = %d not between 1 and neq\n", ml);
      }
      if (mu < 0 || mu >= n) {
        return refuse("lsoda -- mu = %d not between 1 and neq\n", mu);
      }
    }

    if (iopt == 0) {
      // The "t + h = t" warning is switched off altogether (-1).
      ixpr = 0;
      mxstep = 500;
      mxhnil = -1;
      hmxi = 0.0;
      hmin = 0.0;
      if (*istate == 1) {
        h0 = 0.0;
        mxordn = mord[1];
        mxords = mord[2];
      }
    } else {
      ixpr = ixprIn;
      if (ixpr < 0 || ixpr > 1) {
        return refuse("lsoda -- ixpr = %d is illegal\n", ixpr);
      }
      mxstep = mxstepIn;
      if (mxstep < 0) {
        return refuse("lsoda -- mxstep < 0\n");
      }
      if (mxstep == 0) mxstep = 500;
      mxhnil = mxhnilIn;
      if (mxhnil < 0) {
        return refuse("lsoda -- mxhnil < 0\n");
      }
      if (*istate == 1) {
        mxordn = mxordnIn;
        if (mxordn < 0) {
          return refuse("lsoda -- mxordn = %d is less than 0", mxordn);
        }
        if (mxordn == 0) mxordn = 100;
        mxordn = std::min(mxordn, mord[1]);
        mxords = mxordsIn;
        if (mxords < 0) {
          return refuse("lsoda -- mxords = %d is less than 0", mxords);
        }
        if (mxords == 0) mxords = 100;
        mxords = std::min(mxords, mord[2]);
        if ((tout - *t) * h0 < 0.0) {
          std::printf("lsoda -- tout = %g behind t = %g\n", tout, *t);
          return refuse("         integration direction is given by %g\n", h0);
        }
      }
      if (hmax < 0.0) {
        return refuse("lsoda -- hmax < 0.\n");
      }
      hmxi = 0.0;
      if (hmax > 0.0) hmxi = 1.0 / hmax;
      hmin = hminIn;
      if (hmin < 0.0) {
        return refuse("lsoda -- hmin < 0.\n");
      }
    }
  }

  // Block B: the work arrays of a first call.
  if (*istate == 1) {
    sqrteta = std::sqrt(ETA);
    meth = 1;
    nyh = n;
    lenyh = 1 + std::max(mxordn, mxords);
    // Running out of memory names the array that could not be allocated.
    kOSLSODAWorkspace& arrays = (work != nullptr) ? *work : own;
    if (const char* failed = reserve(arrays, nyh, lenyh)) {
      const bool history = std::strcmp(failed, "yh") == 0;
      return refuse("lsoda -- insufficient memory for your problem (%s, %s=%d)\n", failed,
                    history ? "lenyh" : "nyh", history ? lenyh : nyh);
    }
    yh = arrays.yh;
    wm = arrays.wm;
    ewt = arrays.ewt;
    savf = arrays.savf;
    acor = arrays.acor;
    ipvt = arrays.ipvt;
  }

  // The tolerances must not be negative.
  if (*istate == 1 || *istate == 3) {
    double rtoli = rtol[1];
    double atoli = atol[1];
    for (int i = 1; i <= n; i++) {
      if (itol >= 3) rtoli = rtol[i];
      if (itol == 2 || itol == 4) atoli = atol[i];
      if (rtoli < 0.0) {
        return refuse("lsoda -- rtol = %g is less than 0.\n", rtoli);
      }
      if (atoli < 0.0) {
        return refuse("lsoda -- atol = %g is less than 0.\n", atoli);
      }
    }
  }

  if (*istate == 3) jstart = -1;

  // Block C: initialisation of a first call, the first derivative, the error
  // weights and the initial step size.
  if (*istate == 1) {
    tn = *t;
    tsw = *t;
    maxord = mxordn;
    if (itask == 4 || itask == 5) {
      if ((tcrit - tout) * (tout - *t) < 0.0) {
        return refuse("lsoda -- itask = 4 or 5 and tcrit behind tout\n");
      }
      if (h0 != 0.0 && (*t + h0 - tcrit) * h0 > 0.0) h0 = tcrit - *t;
    }
    jstart = 0;
    nhnil = 0;
    nst = 0;
    nje = 0;
    nslast = 0;
    hu = 0.0;
    nqu = 0;
    mused = 0;
    miter = 0;
    ccmax = 0.3;
    maxcor = 3;
    msbp = 20;
    mxncf = 10;
    f(neq, *t, y, yh[2]);
    nfe = 1;
    double* row1 = yh[1];
    for (int i = 1; i <= n; i++) row1[i] = y[i];
    nq = 1;
    h = 1.0;
    ewset(n, itol, rtol, atol, y);
    if (!invertweights(y, t, istate)) return;

    if (h0 == 0.0) {
      const double tdist = std::fabs(tout - *t);
      const double w0 = std::max(std::fabs(*t), std::fabs(tout));
      if (tdist < 2.0 * ETA * w0) {
        return refuse("lsoda -- tout too close to t to start integration \n");
      }
      double tol = rtol[1];
      if (itol > 2) {
        for (int i = 2; i <= n; i++) tol = std::max(tol, rtol[i]);
      }
      // Without a relative tolerance, the absolute ones relative to the
      // values give the tolerance scale of the problem.
      if (tol <= 0.0) {
        double atoli = atol[1];
        for (int i = 1; i <= n; i++) {
          if (itol == 2 || itol == 4) atoli = atol[i];
          const double ayi = std::fabs(y[i]);
          if (ayi != 0.0) tol = std::max(tol, atoli / ayi);
        }
      }
      tol = std::max(tol, 100.0 * ETA);
      tol = std::min(tol, 0.001);
      double sum = vmnorm(n, yh[2], ewt);
      sum = 1.0 / (tol * w0 * w0) + tol * sum * sum;
      h0 = 1.0 / std::sqrt(sum);
      h0 = std::min(h0, tdist);
      h0 = (tout - *t >= 0.0) ? std::fabs(h0) : -std::fabs(h0);
    }

    const double rh = std::fabs(h0) * hmxi;
    if (rh > 1.0) h0 /= rh;
    h = h0;
    double* row2 = yh[2];
    for (int i = 1; i <= n; i++) row2[i] *= h0;
  }

  // Block D: a continuation call; see whether the output is already reached.
  if (*istate == 2 || *istate == 3) {
    nslast = nst;
    switch (itask) {
      case 1:
      case 4:
        if (itask == 4) {
          if ((tn - tcrit) * h > 0.0) {
            return refuse("lsoda -- itask = 4 or 5 and tcrit behind tcur\n");
          }
          if ((tcrit - tout) * h < 0.0) {
            return refuse("lsoda -- itask = 4 or 5 and tcrit behind tout\n");
          }
        }
        if ((tn - tout) * h >= 0.0) return returnAtTout();
        if (itask == 4 && tcrittest(y, t, itask, tcrit, istate, *istate == 2)) return;
        break;
      case 2:
        break;
      case 3: {
        const double tp = tn - hu * (1.0 + 100.0 * ETA);
        if ((tp - tout) * h > 0.0) {
          return refuse("lsoda -- itask = %d and tout behind tcur - hu\n", itask);
        }
        if ((tn - tout) * h >= 0.0) {
          successreturn(y, t, itask, 0, tcrit, istate);
          return;
        }
        break;
      }
      case 5:
        if ((tn - tcrit) * h > 0.0) {
          return refuse("lsoda -- itask = 4 or 5 and tcrit behind tcur\n");
        }
        if (tcrittest(y, t, itask, tcrit, istate, *istate == 2)) return;
        break;
    }
  }

  // Block E: the step loop.
  for (;;) {
    if (*istate != 1 || nst != 0) {
      // Running out of steps is reported through istate only.
      if (nst - nslast >= mxstep) {
        *istate = -1;
        terminate2(y, t);
        return;
      }
      ewset(n, itol, rtol, atol, yh[1]);
      if (!invertweights(y, t, istate)) return;
    }
    double tolsf = ETA * vmnorm(n, yh[1], ewt);
    if (tolsf > 0.01) {
      tolsf *= 200.0;
      if (nst == 0) {
        if (printWarnings) {
          std::printf("lsoda -- at start of problem, too much accuracy\n");
          std::printf("         requested for precision of machine,\n");
          std::printf("         suggested scaling factor = %g\n", tolsf);
        }
        terminate(istate);
        freevectors();
        return;
      }
      if (printWarnings) {
        std::printf("lsoda -- at t = %g, too much accuracy requested\n", *t);
        std::printf("         for precision of machine, suggested\n");
        std::printf("         scaling factor = %g\n", tolsf);
      }
      *istate = -2;
      terminate2(y, t);
      return;
    }
    if (tn + h == tn) {
      nhnil++;
      if (nhnil <= mxhnil && printWarnings) {
        std::printf("lsoda -- warning..internal t = %g and h = %g are\n", tn, h);
        std::printf("         such that in the machine, t + h = t on the next step\n");
        std::printf("         solver will continue anyway.\n");
        if (nhnil == mxhnil) {
          std::printf("lsoda -- above warning has been issued %d times,\n", nhnil);
          std::printf("         it will not be issued again for this problem\n");
        }
      }
    }

    stoda(neq, y);

    if (kflag != 0) {
      // Repeated error-test or convergence failures: reported through istate
      // only; imxer names the component with the largest weighted error.
      *istate = (kflag == -1) ? -4 : -5;
      double big = 0.0;
      imxer = 1;
      for (int i = 1; i <= n; i++) {
        const double size = std::fabs(acor[i]) * ewt[i];
        if (big < size) {
          big = size;
          imxer = i;
        }
      }
      terminate2(y, t);
      return;
    }

    init = 1;
    if (meth != mused) {
      tsw = tn;
      maxord = (meth == 2) ? mxords : mxordn;
      jstart = -1;
      if (ixpr) {
        if (meth == 2) std::printf("lsoda -- a switch to the stiff method has occurred\n");
        if (meth == 1) std::printf("lsoda -- a switch to the nonstiff method has occurred\n");
        std::printf("         at t = %g, tentative step size h = %g, step nst = %d\n", tn, h, nst);
      }
    }

    switch (itask) {
      case 1:
      case 4:
        if ((tn - tout) * h >= 0.0) return returnAtTout();
        if (itask == 4 && tcrittest(y, t, itask, tcrit, istate, true)) return;
        break;
      case 2:
        successreturn(y, t, itask, 0, tcrit, istate);
        return;
      case 3:
        if ((tn - tout) * h >= 0.0) {
          successreturn(y, t, itask, 0, tcrit, istate);
          return;
        }
        break;
      case 5: {
        const double hmx = std::fabs(tn) + std::fabs(h);
        const int ihit = std::fabs(tn - tcrit) <= 100.0 * ETA * hmx;
        successreturn(y, t, itask, ihit, tcrit, istate);
        return;
      }
    }
  }
}

bool kOSLSODAIntegrator::invertweights(double* y, double* t, int* istate) {
  for (int i = 1; i <= n; i++) {
    if (ewt[i] <= 0.0) {
      std::printf("lsoda -- ewt[%d] = %g <= 0.\n", i, ewt[i]);
      *istate = -6;
      terminate2(y, t);
      return false;
    }
    ewt[i] = 1.0 / ewt[i];
  }
  return true;
}

bool kOSLSODAIntegrator::tcrittest(double* y, double* t, int itask, double tcrit, int* istate,
                                   bool markChange) {
  const double hmx = std::fabs(tn) + std::fabs(h);
  if (std::fabs(tn - tcrit) <= 100.0 * ETA * hmx) {
    successreturn(y, t, itask, 1, tcrit, istate);
    return true;
  }
  const double tnext = tn + h * (1.0 + 4.0 * ETA);
  if ((tnext - tcrit) * h > 0.0) {
    h = (tcrit - tn) * (1.0 - 4.0 * ETA);
    if (markChange) jstart = -2;
  }
  return false;
}

void kOSLSODAIntegrator::ewset(int n, int itol, double* rtol, double* atol, double* ycur) {
  switch (itol) {
    case 1:
      for (int i = 1; i <= n; i++) ewt[i] = rtol[1] * std::fabs(ycur[i]) + atol[1];
      break;
    case 2:
      for (int i = 1; i <= n; i++) ewt[i] = rtol[1] * std::fabs(ycur[i]) + atol[i];
      break;
    case 3:
      for (int i = 1; i <= n; i++) ewt[i] = rtol[i] * std::fabs(ycur[i]) + atol[1];
      break;
    case 4:
      for (int i = 1; i <= n; i++) ewt[i] = rtol[i] * std::fabs(ycur[i]) + atol[i];
      break;
    default:
      break;
  }
}

double kOSLSODAIntegrator::vmnorm(int n, double* v, double* w) {
  // A NaN term makes the norm NaN, so that no test passes on a NaN vector.
  // The norm runs several times per step: two running maxima, over the odd
  // and the even terms, halve its chain of dependent comparisons. A maximum
  // does not depend on the order of its terms, so the norm is the same.
  double vm0 = 0.0;
  double vm1 = 0.0;
  bool nan = false;
  int i = 1;
  for (; i < n; i += 2) {
    const double x0 = std::fabs(v[i]) * w[i];
    const double x1 = std::fabs(v[i + 1]) * w[i + 1];
    nan |= std::isnan(x0) | std::isnan(x1);
    vm0 = (x0 > vm0) ? x0 : vm0;
    vm1 = (x1 > vm1) ? x1 : vm1;
  }
  if (i == n) {
    const double x = std::fabs(v[i]) * w[i];
    nan |= std::isnan(x);
    vm0 = (x > vm0) ? x : vm0;
  }
  const double vm = (vm1 > vm0) ? vm1 : vm0;
  return nan ? std::numeric_limits<double>::quiet_NaN() : vm;
}

void kOSLSODAIntegrator::intdy(double t, int k, double* dky, int* iflag) {
  *iflag = 0;
  if (k < 0 || k > nq) {
    std::printf("intdy -- k = %d illegal", k);
    *iflag = -1;
    return;
  }
  const double tp = tn - hu - 100.0 * ETA * (tn + hu);
  if ((t - tp) * (t - tn) > 0.0) {
    std::printf("intdy -- t = %g illegal", t);
    std::printf("         t not in interval tcur - hu to tcur\n");
    *iflag = -2;
    return;
  }

  const double s = (t - tn) / h;
  int ic = 1;
  for (int jj = nq + 1 - k; jj <= nq; jj++) ic *= jj;
  double c = static_cast<double>(ic);
  const double* row = yh[nq + 1];
  for (int i = 1; i <= n; i++) dky[i] = c * row[i];
  for (int j = nq - 1; j >= k; j--) {
    const int jp1 = j + 1;
    ic = 1;
    for (int jj = jp1 - k; jj <= j; jj++) ic *= jj;
    c = static_cast<double>(ic);
    const double* rowj = yh[jp1];
    for (int i = 1; i <= n; i++) dky[i] = c * rowj[i] + s * dky[i];
  }
  if (k == 0) return;
  const double r = std::pow(h, static_cast<double>(-k));
  for (int i = 1; i <= n; i++) dky[i] *= r;
}

void kOSLSODAIntegrator::terminate(int* istate) {
  if (illin == 5) {
    std::printf("lsoda -- repeated occurrence of illegal input\n");
    std::printf("         run aborted.. apparent infinite loop\n");
    return;
  }
  illin++;
  *istate = -3;
}

void kOSLSODAIntegrator::terminate2(double* y, double* t) {
  const double* row1 = yh[1];
  for (int i = 1; i <= n; i++) y[i] = row1[i];
  *t = tn;
  illin = 0;
  freevectors();
}

void kOSLSODAIntegrator::successreturn(double* y, double* t, int itask, int ihit, double tcrit,
                                       int* istate) {
  const double* row1 = yh[1];
  for (int i = 1; i <= n; i++) y[i] = row1[i];
  *t = tn;
  if ((itask == 4 || itask == 5) && ihit) *t = tcrit;
  *istate = 2;
  illin = 0;
  freevectors();
}

double** kOSLSODAIntegrator::allocrows(int rows, int length) {
  // One block: the row pointers (index 0 unused), then the rows themselves,
  // one after another.
  const size_t pointers = static_cast<size_t>(rows + 1);
  void* block = std::malloc(pointers * sizeof(double*) +
                                 static_cast<size_t>(rows) * static_cast<size_t>(length) * sizeof(double));
  if (block == nullptr) return nullptr;
  double** row = static_cast<double**>(block);
  layrows(row, rows, rows, length);
  return row;
}

void kOSLSODAIntegrator::layrows(double** row, int capacityRows, int rows, int length) {
  // The rows lie one after another, length doubles apart (predict relies on
  // it), right after the room for the row pointers.
  double* data = reinterpret_cast<double*>(row + capacityRows + 1);
  std::memset(data, 0, sizeof(double) * static_cast<size_t>(rows) * static_cast<size_t>(length));
  row[0] = nullptr;
  for (int i = 1; i <= rows; i++) row[i] = data + static_cast<size_t>(i - 1) * static_cast<size_t>(length);
}

namespace {
// Frees the arrays of lsoda in a work space (not the step vectors) and
// empties them.
void freearrays(kOSLSODAWorkspace& w) {
  // Each row array and its rows are one block (allocrows).
  std::free(w.yh);
  std::free(w.wm);
  std::free(w.ewt);
  std::free(w.savf);
  std::free(w.acor);
  std::free(w.ipvt);
  w.yh = w.wm = nullptr;
  w.ewt = w.savf = w.acor = nullptr;
  w.ipvt = nullptr;
  w.n = w.rows = 0;
}
}  // namespace

const char* kOSLSODAIntegrator::reserve(kOSLSODAWorkspace& w, int n, int rows) {
  if (w.yh == nullptr || n > w.n || rows > w.rows) {
    // Grown as a whole: a work space never gets smaller, so it settles at
    // its owner's size after one step.
    const int capacity = std::max(n, w.n);
    const int capacityRows = std::max(rows, w.rows);
    freearrays(w);
    const size_t bytes = sizeof(double) * static_cast<size_t>(capacity + 1);
    const char* failed = nullptr;
    if ((w.yh = allocrows(capacityRows, capacity + 1)) == nullptr) {
      failed = "yh";
    } else if ((w.wm = allocrows(capacity, capacity + 1)) == nullptr) {
      failed = "wm";
    } else if ((w.ewt = static_cast<double*>(std::malloc(bytes))) == nullptr) {
      failed = "ewt";
    } else if ((w.savf = static_cast<double*>(std::malloc(bytes))) == nullptr) {
      failed = "savf";
    } else if ((w.acor = static_cast<double*>(std::malloc(bytes))) == nullptr) {
      failed = "acor";
    } else if ((w.ipvt = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(capacity + 1)))) ==
               nullptr) {
      failed = "ipvt";
    }
    if (failed != nullptr) {
      freearrays(w);
      return failed;
    }
    w.n = capacity;
    w.rows = capacityRows;
  }
  // Each integration starts from zero-filled history and matrix rows, laid
  // out for its own size.
  layrows(w.yh, w.rows, rows, n + 1);
  layrows(w.wm, w.n, n, n + 1);
  return nullptr;
}

double* kOSLSODAIntegrator::stepvectors(kOSLSODAWorkspace& w, int n) {
  if (w.vectors == nullptr || n > w.nv) {
    std::free(w.vectors);
    w.nv = 0;
    w.vectors = static_cast<double*>(std::malloc(sizeof(double) * 2 * static_cast<size_t>(n + 1)));
    if (w.vectors == nullptr) return nullptr;
    w.nv = n;
  }
  return w.vectors;
}

void kOSLSODAIntegrator::release(kOSLSODAWorkspace& w) {
  freearrays(w);
  std::free(w.vectors);
  w.vectors = nullptr;
  w.nv = 0;
}

void kOSLSODAIntegrator::freevectors() {
  // The object's own arrays go; a work space of someone else keeps them for
  // the next integration.
  if (work == nullptr) release(own);
  yh = nullptr;
  wm = nullptr;
  ewt = nullptr;
  savf = nullptr;
  acor = nullptr;
  ipvt = nullptr;
}

// ====================================================================
// Step core
// ====================================================================

void kOSLSODAIntegrator::stoda(int neq, double* y) {
  kflag = 0;
  double told = tn;
  int ncf = 0;
  ierpj = 0;
  iersl = 0;
  jcur = 0;
  double delp = 0.0;
  double del = 0.0;
  double rh = 0.0;
  double pdh = 0.0;
  double pnorm = 0.0;
  double dsm = 0.0;
  int m = 0;
  int corflag = 0;

  // First step of an integration: order 1 Adams, both coefficient sets, and
  // the constants of the method-switch test.
  if (jstart == 0) {
    lmax = maxord + 1;
    nq = 1;
    l = 2;
    ialth = 2;
    rmax = 10000.0;
    rc = 0.0;
    el0 = 1.0;
    crate = 0.7;
    hold = h;
    nslp = 0;
    ipup = miter;
    icount = 20;
    irflag = 0;
    pdest = 0.0;
    pdlast = 0.0;
    ratio = 5.0;
    cfode(2);
    for (int i = 1; i <= 5; i++) cm2[i] = tesco[i][2] * elco[i][i + 1];
    cfode(1);
    for (int i = 1; i <= 12; i++) cm1[i] = tesco[i][2] * elco[i][i + 1];
    resetcoeff();
  }

  // After a method switch or changed inputs: new coefficients when the method
  // changed, and the history rescaled when h was changed from outside.
  if (jstart == -1) {
    ipup = miter;
    lmax = maxord + 1;
    if (ialth == 1) ialth = 2;
    if (meth != mused) {
      cfode(meth);
      ialth = l;
      resetcoeff();
    }
    if (h != hold) {
      rh = h / hold;
      h = hold;
      scaleh(&rh, &pdh);
    }
  }

  // The driver cut h to stop at tcrit.
  if (jstart == -2) {
    if (h != hold) {
      rh = h / hold;
      h = hold;
      scaleh(&rh, &pdh);
    }
  }

  for (;;) {
    // Predict with the Pascal-triangle update of the history and correct,
    // with a smaller h while the corrector asks for it.
    for (;;) {
      if (std::fabs(rc - 1.0) > ccmax) ipup = miter;
      if (nst >= nslp + msbp) ipup = miter;
      tn += h;
      predict();
      pnorm = vmnorm(n, yh[1], ewt);
      correction(neq, y, &corflag, pnorm, &del, &delp, &told, &ncf, &rh, &m);
      if (corflag == 0) break;
      if (corflag == 1) {
        rh = std::max(rh, hmin / std::fabs(h));
        scaleh(&rh, &pdh);
        continue;
      }
      kflag = -2;
      hold = h;
      jstart = 1;
      return;
    }

    // The local error test.
    jcur = 0;
    if (m == 0) {
      dsm = del / tesco[nq][2];
    } else {
      dsm = vmnorm(n, acor, ewt) / tesco[nq][2];
    }

    if (dsm <= 1.0) {
      // Accepted: update the history, then consider a method switch and,
      // when due, a change of step size and order.
      kflag = 0;
      nst++;
      hu = h;
      nqu = nq;
      mused = meth;
      for (int j = 1; j <= l; j++) {
        double* row = yh[j];
        const double r = el[j];
        for (int i = 1; i <= n; i++) row[i] += r * acor[i];
      }
      icount--;
      if (icount < 0) {
        methodswitch(dsm, pnorm, &pdh, &rh);
        if (meth != mused) {
          rh = std::max(rh, hmin / std::fabs(h));
          scaleh(&rh, &pdh);
          rmax = 10.0;
          endstoda();
          return;
        }
      }
      ialth--;
      if (ialth == 0) {
        double rhup = 0.0;
        if (l != lmax) {
          const double* last = yh[lmax];
          for (int i = 1; i <= n; i++) savf[i] = acor[i] - last[i];
          const double dup = vmnorm(n, savf, ewt) / tesco[nq][3];
          const double exup = 1.0 / static_cast<double>(l + 1);
          rhup = 1.0 / (1.4 * std::pow(dup, exup) + 0.0000014);
        }
        int orderflag = 0;
        orderswitch(&rhup, dsm, &pdh, &rh, &orderflag);
        if (orderflag == 0) {
          endstoda();
          return;
        }
        if (orderflag == 2) resetcoeff();
        rh = std::max(rh, hmin / std::fabs(h));
        scaleh(&rh, &pdh);
        rmax = 10.0;
        endstoda();
        return;
      }
      // Keep the correction for the order-raise estimate of the next change.
      if (ialth > 1 || l == lmax) {
        endstoda();
        return;
      }
      double* last = yh[lmax];
      for (int i = 1; i <= n; i++) last[i] = acor[i];
      endstoda();
      return;
    }

    // The error test failed: restore the history and retry.
    kflag--;
    tn = told;
    retract();
    rmax = 2.0;
    if (std::fabs(h) <= hmin * 1.00001) {
      kflag = -1;
      hold = h;
      jstart = 1;
      return;
    }
    // First and second failure: the step size and order that the error
    // estimates suggest.
    if (kflag > -3) {
      double rhup = 0.0;
      int orderflag = 0;
      orderswitch(&rhup, dsm, &pdh, &rh, &orderflag);
      if (orderflag == 0 || orderflag == 1) {
        if (orderflag == 0) rh = std::min(rh, 0.2);
        rh = std::max(rh, hmin / std::fabs(h));
        scaleh(&rh, &pdh);
      }
      if (orderflag == 2) {
        resetcoeff();
        rh = std::max(rh, hmin / std::fabs(h));
        scaleh(&rh, &pdh);
      }
      continue;
    }
    if (kflag == -10) {
      kflag = -1;
      hold = h;
      jstart = 1;
      return;
    }
    // Third failure and later: restart at order 1 with a tenth of h and a
    // fresh derivative, since the history is no longer to be trusted.
    rh = 0.1;
    rh = std::max(hmin / std::fabs(h), rh);
    h *= rh;
    const double* row1 = yh[1];
    for (int i = 1; i <= n; i++) y[i] = row1[i];
    f(neq, tn, y, savf);
    nfe++;
    double* row2 = yh[2];
    for (int i = 1; i <= n; i++) row2[i] = h * savf[i];
    ipup = miter;
    ialth = 5;
    if (nq == 1) continue;
    nq = 1;
    l = 2;
    resetcoeff();
  }
}

// The prediction multiplies the history by the Pascal-triangle matrix:
// row i1 += row i1+1 for j = nq down to 1 and i1 = j..nq; retract undoes it.
// The rows lie one after another, nyh + 1 doubles apart (allocrows), so the
// updates of rows j..nq for one j are one ascending sweep over contiguous
// memory: each element still meets the same additions in the same order. The
// sweep also passes element 0 of the rows it crosses, which allocrows set to
// 0 and which stays 0.
void kOSLSODAIntegrator::predict() {
  const int stride = nyh + 1;
  double* const end = yh[nq] + n + 1;
  for (int j = nq; j >= 1; j--) {
    for (double* p = yh[j] + 1; p < end; p++) *p += p[stride];
  }
}

void kOSLSODAIntegrator::retract() {
  const int stride = nyh + 1;
  double* const end = yh[nq] + n + 1;
  for (int j = nq; j >= 1; j--) {
    for (double* p = yh[j] + 1; p < end; p++) *p -= p[stride];
  }
}

// The coefficient generation of LSODA. The coefficients depend on nothing
// but the method, so they are generated once, at compile time, by the same
// arithmetic (see generatecoefficients below), and every integrator reads
// the one table of its method: cfode only points to it.
void kOSLSODAIntegrator::cfode(int meth) {
  const kOSLSODACoefficients& c = (meth == 1) ? adamsCoefficients : bdfCoefficients;
  elco = c.elco;
  tesco = c.tesco;
}

constexpr kOSLSODACoefficients kOSLSODAIntegrator::generatecoefficients(int meth) {
  kOSLSODACoefficients c{};
  double pc[13] = {};
  if (meth == 1) {
    // Adams orders 1 to 12 from the polynomial (x+1)(x+2)...(x+nq-1).
    c.elco[1][1] = 1.0;
    c.elco[1][2] = 1.0;
    c.tesco[1][1] = 0.0;
    c.tesco[1][2] = 2.0;
    c.tesco[2][1] = 1.0;
    c.tesco[12][3] = 0.0;
    pc[1] = 1.0;
    double rqfac = 1.0;
    for (int nq = 2; nq <= 12; nq++) {
      const double rq1fac = rqfac;
      rqfac = rqfac / nq;
      const int nqm1 = nq - 1;
      const double fnqm1 = static_cast<double>(nqm1);
      const int nqp1 = nq + 1;
      pc[nq] = 0.0;
      for (int i = nq; i >= 2; i--) pc[i] = pc[i - 1] + fnqm1 * pc[i];
      pc[1] = fnqm1 * pc[1];
      double pint = pc[1];
      double xpin = pc[1] / 2.0;
      double tsign = 1.0;
      for (int i = 2; i <= nq; i++) {
        tsign = -tsign;
        pint += tsign * pc[i] / i;
        xpin += tsign * pc[i] / (i + 1);
      }
      c.elco[nq][1] = pint * rq1fac;
      c.elco[nq][2] = 1.0;
      for (int i = 2; i <= nq; i++) c.elco[nq][i + 1] = rq1fac * pc[i] / i;
      const double agamq = rqfac * xpin;
      const double ragq = 1.0 / agamq;
      c.tesco[nq][2] = ragq;
      if (nq < 12) c.tesco[nqp1][1] = ragq * rqfac / nqp1;
      c.tesco[nqm1][3] = ragq;
    }
    return c;
  }
  // BDF orders 1 to 5 from the polynomial (x+1)...(x+nq).
  pc[1] = 1.0;
  double rq1fac = 1.0;
  for (int nq = 1; nq <= 5; nq++) {
    const double fnq = static_cast<double>(nq);
    const int nqp1 = nq + 1;
    pc[nqp1] = 0.0;
    for (int i = nq + 1; i >= 2; i--) pc[i] = pc[i - 1] + fnq * pc[i];
    pc[1] = fnq * pc[1];
    for (int i = 1; i <= nqp1; i++) c.elco[nq][i] = pc[i] / pc[2];
    c.elco[nq][2] = 1.0;
    c.tesco[nq][1] = rq1fac;
    c.tesco[nq][2] = nqp1 / c.elco[nq][1];
    c.tesco[nq][3] = (nq + 2) / c.elco[nq][1];
    rq1fac /= fnq;
  }
  return c;
}

// Constant tables, evaluated by the compiler: no state is shared.
const kOSLSODACoefficients kOSLSODAIntegrator::adamsCoefficients = generatecoefficients(1);
const kOSLSODACoefficients kOSLSODAIntegrator::bdfCoefficients = generatecoefficients(2);

void kOSLSODAIntegrator::resetcoeff() {
  for (int i = 1; i <= l; i++) el[i] = elco[nq][i];
  rc = rc * el[1] / el0;
  el0 = el[1];
  conit = 0.5 / (nq + 2);
}

void kOSLSODAIntegrator::scaleh(double* rh, double* pdh) {
  *rh = std::min(*rh, rmax);
  *rh = *rh / std::max(1.0, std::fabs(h) * hmxi * *rh);
  // Adams: keep h within the stability region estimated from the Lipschitz
  // constant.
  if (meth == 1) {
    irflag = 0;
    *pdh = std::max(std::fabs(h) * pdlast, 0.000001);
    if ((*rh * *pdh * 1.00001) >= sm1[nq]) {
      *rh = sm1[nq] / *pdh;
      irflag = 1;
    }
  }
  double r = 1.0;
  for (int j = 2; j <= l; j++) {
    r *= *rh;
    double* row = yh[j];
    for (int i = 1; i <= n; i++) row[i] *= r;
  }
  h *= *rh;
  rc *= *rh;
  ialth = l;
}

void kOSLSODAIntegrator::correction(int neq, double* y, int* corflag, double pnorm, double* del,
                                    double* delp, double* told, int* ncf, double* rh, int* m) {
  *m = 0;
  *corflag = 0;
  double rate = 0.0;
  *del = 0.0;
  const double* row1 = yh[1];
  const double* row2 = yh[2];
  for (int i = 1; i <= n; i++) y[i] = row1[i];
  f(neq, tn, y, savf);
  nfe++;

  for (;;) {
    if (*m == 0) {
      if (ipup > 0) {
        prja(neq, y);
        ipup = 0;
        rc = 1.0;
        nslp = nst;
        crate = 0.7;
        if (ierpj != 0) {
          corfailure(told, rh, ncf, corflag);
          return;
        }
      }
      for (int i = 1; i <= n; i++) acor[i] = 0.0;
    }

    if (miter == 0) {
      // Functional iteration.
      for (int i = 1; i <= n; i++) {
        savf[i] = h * savf[i] - row2[i];
        y[i] = savf[i] - acor[i];
      }
      *del = vmnorm(n, y, ewt);
      for (int i = 1; i <= n; i++) {
        y[i] = row1[i] + el[1] * savf[i];
        acor[i] = savf[i];
      }
    } else {
      // Chord iteration with the factored iteration matrix.
      for (int i = 1; i <= n; i++) y[i] = h * savf[i] - (row2[i] + acor[i]);
      solsy(y);
      *del = vmnorm(n, y, ewt);
      for (int i = 1; i <= n; i++) {
        acor[i] += y[i];
        y[i] = row1[i] + el[1] * acor[i];
      }
    }

    // A correction at the level of roundoff has converged.
    if (*del <= 100.0 * pnorm * ETA) return;

    // Convergence test from the estimated rate (not on the first Adams
    // iteration, which has no rate yet).
    if (*m > 0 || meth != 1) {
      if (*m > 0) {
        double rm = 1024.0;
        if (*del <= 1024.0 * *delp) rm = *del / *delp;
        rate = std::max(rate, rm);
        crate = std::max(0.2 * crate, rm);
      }
      const double dcon = *del * std::min(1.0, 1.5 * crate) / (tesco[nq][2] * conit);
      if (dcon <= 1.0) {
        pdest = std::max(pdest, rate / std::fabs(h * el[1]));
        if (pdest != 0.0) pdlast = pdest;
        return;
      }
    }

    (*m)++;
    if (*m == maxcor || (*m >= 2 && *del > 2.0 * *delp)) {
      // Diverging or too slow: with an outdated matrix build it anew and
      // start over, otherwise give up on this h.
      if (miter == 0 || jcur == 1) {
        corfailure(told, rh, ncf, corflag);
        return;
      }
      ipup = miter;
      *m = 0;
      rate = 0.0;
      *del = 0.0;
      for (int i = 1; i <= n; i++) y[i] = row1[i];
      f(neq, tn, y, savf);
      nfe++;
    } else {
      *delp = *del;
      f(neq, tn, y, savf);
      nfe++;
    }
  }
}

void kOSLSODAIntegrator::corfailure(double* told, double* rh, int* ncf, int* corflag) {
  (*ncf)++;
  rmax = 2.0;
  tn = *told;
  retract();
  if (std::fabs(h) <= hmin * 1.00001 || *ncf == mxncf) {
    *corflag = 2;
    return;
  }
  *corflag = 1;
  *rh = 0.25;
  ipup = miter;
}

void kOSLSODAIntegrator::methodswitch(double dsm, double pnorm, double* pdh, double* rh) {
  if (meth == 1) {
    // From Adams to BDF when BDF would allow a clearly larger step.
    if (nq > 5) return;
    double rh2;
    int nqm2;
    if (dsm <= (100.0 * pnorm * ETA) || pdest == 0.0) {
      // The estimates are polluted by roundoff: switch only when the step
      // was held back by the stability limit.
      if (irflag == 0) return;
      rh2 = 2.0;
      nqm2 = std::min(nq, mxords);
    } else {
      const double exsm = 1.0 / l;
      double rh1 = 1.0 / (1.2 * std::pow(dsm, exsm) + 0.0000012);
      double rh1it = 2.0 * rh1;
      *pdh = pdlast * std::fabs(h);
      if ((*pdh * rh1) > 0.00001) rh1it = sm1[nq] / *pdh;
      rh1 = std::min(rh1, rh1it);
      if (nq > mxords) {
        nqm2 = mxords;
        const int lm2 = mxords + 1;
        const double exm2 = 1.0 / lm2;
        const int lm2p1 = lm2 + 1;
        const double dm2 = vmnorm(n, yh[lm2p1], ewt) / cm2[mxords];
        rh2 = 1.0 / (1.2 * std::pow(dm2, exm2) + 0.0000012);
      } else {
        const double dm2 = dsm * (cm1[nq] / cm2[nq]);
        rh2 = 1.0 / (1.2 * std::pow(dm2, exsm) + 0.0000012);
        nqm2 = nq;
      }
      if (rh2 < ratio * rh1) return;
    }
    *rh = rh2;
    icount = 20;
    meth = 2;
    miter = jtyp;
    pdlast = 0.0;
    nq = nqm2;
    l = nq + 1;
    return;
  }

  // From BDF to Adams when Adams would allow a step at least as large and
  // is not limited by stability.
  const double exsm = 1.0 / l;
  int nqm1;
  double exm1;
  double dm1;
  double rh1;
  if (mxordn < nq) {
    nqm1 = mxordn;
    const int lm1 = mxordn + 1;
    exm1 = 1.0 / lm1;
    const int lm1p1 = lm1 + 1;
    dm1 = vmnorm(n, yh[lm1p1], ewt) / cm1[mxordn];
    rh1 = 1.0 / (1.2 * std::pow(dm1, exm1) + 0.0000012);
  } else {
    dm1 = dsm * (cm2[nq] / cm1[nq]);
    rh1 = 1.0 / (1.2 * std::pow(dm1, exsm) + 0.0000012);
    nqm1 = nq;
    exm1 = exsm;
  }
  double rh1it = 2.0 * rh1;
  *pdh = pdnorm * std::fabs(h);
  if ((*pdh * rh1) > 0.00001) rh1it = sm1[nqm1] / *pdh;
  rh1 = std::min(rh1, rh1it);
  const double rh2 = 1.0 / (1.2 * std::pow(dsm, exsm) + 0.0000012);
  if ((rh1 * ratio) < (5.0 * rh2)) return;
  const double alpha = std::max(0.001, rh1);
  dm1 *= std::pow(alpha, exm1);
  if (dm1 <= 1000.0 * ETA * pnorm) return;
  *rh = rh1;
  icount = 20;
  meth = 1;
  miter = 0;
  pdlast = 0.0;
  nq = nqm1;
  l = nq + 1;
}

void kOSLSODAIntegrator::orderswitch(double* rhup, double dsm, double* pdh, double* rh,
                                     int* orderflag) {
  *orderflag = 0;
  const double exsm = 1.0 / l;
  double rhsm = 1.0 / (1.2 * std::pow(dsm, exsm) + 0.0000012);
  double rhdn = 0.0;
  if (nq != 1) {
    const double ddn = vmnorm(n, yh[l], ewt) / tesco[nq][1];
    const double exdn = 1.0 / nq;
    rhdn = 1.0 / (1.3 * std::pow(ddn, exdn) + 0.0000013);
  }
  // Adams: every candidate is capped by the stability limit of its order.
  if (meth == 1) {
    *pdh = std::max(std::fabs(h) * pdlast, 0.000001);
    if (l < lmax) *rhup = std::min(*rhup, sm1[l] / *pdh);
    rhsm = std::min(rhsm, sm1[nq] / *pdh);
    if (nq > 1) rhdn = std::min(rhdn, sm1[nq - 1] / *pdh);
    pdest = 0.0;
  }

  int newq;
  if (rhsm >= *rhup) {
    if (rhsm >= rhdn) {
      newq = nq;
      *rh = rhsm;
    } else {
      newq = nq - 1;
      *rh = rhdn;
      if (kflag < 0 && *rh > 1.0) *rh = 1.0;
    }
  } else {
    if (*rhup <= rhdn) {
      newq = nq - 1;
      *rh = rhdn;
      if (kflag < 0 && *rh > 1.0) *rh = 1.0;
    } else {
      *rh = *rhup;
      if (*rh >= 1.1) {
        const double r = el[l] / l;
        nq = l;
        l = nq + 1;
        double* row = yh[l];
        for (int i = 1; i <= n; i++) row[i] = acor[i] * r;
        *orderflag = 2;
        return;
      }
      ialth = 3;
      return;
    }
  }

  // Not worth a change for less than 10 per cent (unless an Adams step sits
  // at its stability limit).
  if (meth == 1) {
    if ((*rh * *pdh * 1.00001) < sm1[newq]) {
      if (kflag == 0 && *rh < 1.1) {
        ialth = 3;
        return;
      }
    }
  } else {
    if (kflag == 0 && *rh < 1.1) {
      ialth = 3;
      return;
    }
  }
  if (kflag <= -2) *rh = std::min(*rh, 0.2);
  if (newq == nq) {
    *orderflag = 1;
    return;
  }
  nq = newq;
  l = nq + 1;
  *orderflag = 2;
}

void kOSLSODAIntegrator::endstoda() {
  const double r = 1.0 / tesco[nqu][2];
  for (int i = 1; i <= n; i++) acor[i] *= r;
  hold = h;
  jstart = 1;
}

void kOSLSODAIntegrator::prja(int neq, double* y) {
  nje++;
  ierpj = 0;
  jcur = 1;
  const double hl0 = h * el0;
  if (miter != 2) {
    std::printf("prja -- miter != 2\n");
    return;
  }
  // Difference quotients, one column per component, with increments scaled
  // to the error weights and kept above roundoff.
  double fac = vmnorm(n, savf, ewt);
  double r0 = 1000.0 * std::fabs(h) * ETA * static_cast<double>(n) * fac;
  if (r0 == 0.0) r0 = 1.0;
  for (int j = 1; j <= n; j++) {
    const double yj = y[j];
    const double r = std::max(sqrteta * std::fabs(yj), r0 / ewt[j]);
    y[j] += r;
    fac = -hl0 / r;
    f(neq, tn, y, acor);
    for (int i = 1; i <= n; i++) wm[i][j] = (acor[i] - savf[i]) * fac;
    y[j] = yj;
  }
  nfe += n;
  pdnorm = fnorm(n, wm, ewt) / std::fabs(hl0);
  for (int i = 1; i <= n; i++) wm[i][i] += 1.0;
  int info = 0;
  dgefa(wm, n, ipvt, &info);
  if (info != 0) ierpj = 1;
}

double kOSLSODAIntegrator::fnorm(int n, double** a, double* w) {
  double an = 0.0;
  for (int i = 1; i <= n; i++) {
    double sum = 0.0;
    const double* ai = a[i];
    for (int j = 1; j <= n; j++) sum += std::fabs(ai[j]) / w[j];
    const double x = sum * w[i];
    if (!(x <= an)) {
      if (std::isnan(x)) return x;
      an = x;
    }
  }
  return an;
}

void kOSLSODAIntegrator::solsy(double* y) {
  iersl = 0;
  if (miter != 2) {
    std::printf("solsy -- miter != 2\n");
    return;
  }
  dgesl(wm, n, ipvt, y, 0);
}

// LINPACK LU factorisation of the matrix M whose column k is row a[k].
void kOSLSODAIntegrator::dgefa(double** a, int n, int* ipvt, int* info) {
  *info = 0;
  for (int k = 1; k <= n - 1; k++) {
    double* ak = a[k];
    const int j = idamax(n - k + 1, ak + k - 1, 1) + k - 1;
    ipvt[k] = j;
    if (ak[j] == 0.0) {
      *info = k;
      continue;
    }
    if (j != k) {
      const double t = ak[j];
      ak[j] = ak[k];
      ak[k] = t;
    }
    dscal(n - k, -1.0 / ak[k], ak + k, 1);
    for (int i = k + 1; i <= n; i++) {
      double* ai = a[i];
      const double t = ai[j];
      if (j != k) {
        ai[j] = ai[k];
        ai[k] = t;
      }
      daxpy(n - k, t, ak + k, 1, ai + k, 1);
    }
  }
  ipvt[n] = n;
  if (a[n][n] == 0.0) *info = n;
}

// Solves with the factors of dgefa. Job 0 solves P x = b for the matrix P
// whose rows are the rows a[i] (LINPACK's transposed solve on M); any other
// job solves with the transpose of P.
void kOSLSODAIntegrator::dgesl(double** a, int n, int* ipvt, double* b, int job) {
  if (job == 0) {
    for (int k = 1; k <= n; k++) {
      const double t = ddot(k - 1, a[k], 1, b, 1);
      b[k] = (b[k] - t) / a[k][k];
    }
    for (int k = n - 1; k >= 1; k--) {
      b[k] += ddot(n - k, a[k] + k, 1, b + k, 1);
      const int j = ipvt[k];
      if (j != k) {
        const double t = b[j];
        b[j] = b[k];
        b[k] = t;
      }
    }
    return;
  }
  for (int k = 1; k <= n - 1; k++) {
    const int j = ipvt[k];
    const double t = b[j];
    if (j != k) {
      b[j] = b[k];
      b[k] = t;
    }
    daxpy(n - k, t, a[k] + k, 1, b + k, 1);
  }
  for (int k = n; k >= 1; k--) {
    b[k] /= a[k][k];
    daxpy(k - 1, -b[k], a[k], 1, b, 1);
  }
}

void kOSLSODAIntegrator::daxpy(int n, double da, double* dx, int incx, double* dy, int incy) {
  if (n <= 0 || da == 0.0) return;
  if (incx == 1 && incy == 1) {
    for (int i = 1; i <= n; i++) dy[i] += da * dx[i];
    return;
  }
  int ix = (incx < 0) ? (1 - n) * incx + 1 : 1;
  int iy = (incy < 0) ? (1 - n) * incy + 1 : 1;
  for (int i = 1; i <= n; i++) {
    dy[iy] += da * dx[ix];
    ix += incx;
    iy += incy;
  }
}

double kOSLSODAIntegrator::ddot(int n, double* dx, int incx, double* dy, int incy) {
  double dotprod = 0.0;
  if (n <= 0) return dotprod;
  if (incx == 1 && incy == 1) {
    for (int i = 1; i <= n; i++) dotprod += dx[i] * dy[i];
    return dotprod;
  }
  int ix = (incx < 0) ? (1 - n) * incx + 1 : 1;
  int iy = (incy < 0) ? (1 - n) * incy + 1 : 1;
  for (int i = 1; i <= n; i++) {
    dotprod += dx[ix] * dy[iy];
    ix += incx;
    iy += incy;
  }
  return dotprod;
}

void kOSLSODAIntegrator::dscal(int n, double da, double* dx, int incx) {
  if (n <= 0 || incx <= 0) return;
  for (int i = 1; i <= n * incx; i += incx) dx[i] *= da;
}

int kOSLSODAIntegrator::idamax(int n, double* dx, int incx) {
  if (n < 1 || incx <= 0) return 0;
  if (n == 1) return 1;
  int index = 1;
  double dmax = std::fabs(dx[1]);
  int ix = 1 + incx;
  for (int i = 2; i <= n; i++) {
    const double xmag = std::fabs(dx[ix]);
    if (xmag > dmax) {
      index = i;
      dmax = xmag;
    }
    ix += incx;
  }
  return index;
}
