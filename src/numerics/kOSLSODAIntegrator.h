// kOSLSODAIntegrator: integrates the state variables of one model over one
// time step with LSODA, which switches automatically between the nonstiff
// Adams methods (orders 1 to 12) and the stiff backward differentiation
// formulas (orders 1 to 5, with an internally generated dense Jacobian).
//
// One object serves one step: its creator zero-fills it (it has no
// constructor, no destructor and no virtual operations, so that zero bytes are
// a valid starting state), calls solve1Step once and discards it. No step
// size, order or history carries over between objects. The work arrays are
// the one thing that may outlive an object: a creator that hands it a work
// space (useWorkspace) keeps the arrays for the next object, so that a model
// allocates them at its first step only. Use the model's own solve1Step to
// advance a model; this class is what that step runs underneath.
//
// The routines follow the published LSODA in structure, variables, constants
// and order of calls, with every vector and matrix row 1-based (element 0 is
// present and ignored). The iteration matrix is factored in its transposed
// form, so on stiff problems the pivots (and rarely a step decision) can differ
// from the Fortran original while the results agree within the tolerance.
//
// The whole object is a plain record: every member is public so that tests and
// benchmarks can read the counters (nst, nfe, nje), the method in use and the
// step-core state, and exercise the linear-algebra routines on their own.
#pragma once

#include <type_traits>

class kOSModel;

// The coefficients of one method for every order (rows 1..12 Adams, 1..5
// BDF): elco holds the vectors l of the Nordsieck corrector, tesco the error
// test constants for orders nq-1, nq and nq+1.
struct kOSLSODACoefficients {
  double elco[13][14];
  double tesco[13][4];
};

// Work arrays that outlive one integration. Zero bytes are an empty work
// space; kOSLSODAIntegrator::reserve grows it (never shrinks it) and
// kOSLSODAIntegrator::release frees it. Its owner keeps it across steps, so
// that a step after the first allocates nothing.
struct kOSLSODAWorkspace {
  double** yh;      // history rows (row pointers first, then the rows)
  double** wm;      // iteration matrix rows, the same way
  double* ewt;
  double* savf;
  double* acor;
  int* ipvt;
  int n;            // the largest system the arrays hold
  int rows;         // the rows yh holds
  double* vectors;  // the state and tolerance vectors of one step: 2 (nv + 1)
  int nv;           // the largest system `vectors` holds
};

// A right-hand side without a model: y and ydot are 0-based arrays of the
// neq state values and their derivatives at time t. Used by integrations that
// have no model object (tests, benchmarks).
typedef void (*kOSDerivativeFunction)(void* context, double t, const double* y, double* ydot);

class kOSLSODAIntegrator {
public:
  // ---------------------------------------------------------------- entries

  // Integrates the model's state variables (plain and step-averaged, in
  // declaration order) from t0 to t1 with absolute error control `accuracy`.
  // Writes every state variable back whatever the outcome: a plain variable
  // takes its value at the time reached, a step-averaged one its integral over
  // that time divided by t1 - t0. A null model succeeds without doing anything.
  // Returns false when the integration failed (or t0, t1 or accuracy is not
  // finite, in which case nothing is written back). Illegal input and a zero
  // error weight print their "lsoda -- " message; running out of steps and
  // repeated step failures print nothing.
  bool solve1Step(kOSModel* model, double t0, double t1, double accuracy);

  // Installs a derivative callback that f uses instead of a model.
  void setDerivativeFunction(kOSDerivativeFunction function, void* context);

  // Takes the work arrays from `workspace` (grown as needed) instead of
  // allocating them for this object and releasing them at its return. The
  // work space must outlive the integration; null goes back to own arrays.
  void useWorkspace(kOSLSODAWorkspace* workspace);

  // The configuration of solve1Step on a bare vector y[1..neq]: relative
  // tolerance 0, absolute tolerance `accuracy` on every component, output at
  // t1 by overshooting and interpolating, at most 500 steps, internal full
  // Jacobian. y holds the values at the time reached on return. Returns the
  // driver's istate (below 1: failure).
  int integrate(int neq, double* y, double t0, double t1, double accuracy);

  // The right-hand side y' = f(t, y) with 1-based y and ydot of neq values.
  void f(int neq, double t, double* y, double* ydot);

  // The LSODA driver (arguments as in the published algorithm; the options
  // that the published version reads from its work arrays are passed here).
  void lsoda(int neq, double* y, double* t, double tout, int itol, double* rtol, double* atol,
             int itask, int* istate, int iopt, int jt, int ml, int mu, int ixpr, int mxstep,
             int mxhnil, int mxordn, int mxords, double tcrit, double h0, double hmax,
             double hmin);

  // ------------------------------------------------------- driver routines
  // Loads the constant tables mord and sm1.
  void loadconstants();
  void ewset(int n, int itol, double* rtol, double* atol, double* ycur);
  double vmnorm(int n, double* v, double* w);
  // Inverts the error weights; a weight that is zero or negative ends the
  // call (istate -6) with the last solution (result false).
  bool invertweights(double* y, double* t, int* istate);
  void intdy(double t, int k, double* dky, int* iflag);
  void terminate(int* istate);
  void terminate2(double* y, double* t);
  void successreturn(double* y, double* t, int itask, int ihit, double tcrit, int* istate);
  // Lets go of the work arrays; only arrays of the object's own work space
  // are released.
  void freevectors();
  // A row array of `rows` rows of `length` doubles (1-based), in one block
  // that one free releases; zero-filled; null when memory is exhausted.
  static double** allocrows(int rows, int length);
  // Lays `rows` zero-filled rows of `length` doubles into a block made by
  // allocrows for at least as many doubles, with room for `capacityRows`
  // row pointers.
  static void layrows(double** row, int capacityRows, int rows, int length);
  // Grows `work` to hold the arrays of a system of n equations with `rows`
  // history rows and lays out yh and wm for exactly that size, zero-filled as
  // fresh arrays are. Returns the name of the array that could not be
  // allocated (the work space is then empty), null on success.
  static const char* reserve(kOSLSODAWorkspace& work, int n, int rows);
  // The state and tolerance vectors of a step of n equations (n + 1 doubles
  // each, one after the other); null when memory is exhausted.
  static double* stepvectors(kOSLSODAWorkspace& work, int n);
  // Frees every array of `work` and empties it.
  static void release(kOSLSODAWorkspace& work);
  // The critical-time test of itask 4 and 5: when tn has reached tcrit the
  // call returns with t = tcrit (result true); otherwise h is cut so that the
  // next step does not pass tcrit, marking the change for stoda when
  // `markChange` is set.
  bool tcrittest(double* y, double* t, int itask, double tcrit, int* istate, bool markChange);

  // ---------------------------------------------------------- step core
  void stoda(int neq, double* y);
  void predict();
  void retract();
  void cfode(int meth);
  // The coefficient generation behind cfode, usable in constant expressions.
  static constexpr kOSLSODACoefficients generatecoefficients(int meth);
  static const kOSLSODACoefficients adamsCoefficients;
  static const kOSLSODACoefficients bdfCoefficients;
  void resetcoeff();
  void scaleh(double* rh, double* pdh);
  void correction(int neq, double* y, int* corflag, double pnorm, double* del, double* delp,
                  double* told, int* ncf, double* rh, int* m);
  void corfailure(double* told, double* rh, int* ncf, int* corflag);
  void methodswitch(double dsm, double pnorm, double* pdh, double* rh);
  void orderswitch(double* rhup, double dsm, double* pdh, double* rh, int* orderflag);
  void endstoda();
  void prja(int neq, double* y);
  double fnorm(int n, double** a, double* w);
  void solsy(double* y);

  // LINPACK and level-1 BLAS on 1-based vectors and matrix rows.
  void dgefa(double** a, int n, int* ipvt, int* info);
  void dgesl(double** a, int n, int* ipvt, double* b, int job);
  void daxpy(int n, double da, double* dx, int incx, double* dy, int incy);
  double ddot(int n, double* dx, int incx, double* dy, int incy);
  void dscal(int n, double da, double* dx, int incx);
  int idamax(int n, double* dx, int incx);

  // ------------------------------------------------------------- members

  // The machine epsilon of double (2 to the power -52).
  static constexpr double ETA = 2.220446049250313e-16;
  // Without a work space, systems up to this size keep the per-call state and
  // tolerance vectors of solve1Step and integrate on the stack.
  static constexpr int kSmallSystem = 32;

  kOSModel* model;                  // the model integrated; not owned
  kOSDerivativeFunction rhs;        // used by f when no model is set
  void* rhsContext;
  int ml, mu;                       // band half-widths (jt 4 and 5)
  int imxer;                        // component of largest error after a failed step
  int mord[3];                      // largest order per method: [1] Adams 12, [2] BDF 5
  double sqrteta;                   // square root of the machine epsilon
  double sm1[13];                   // Adams stability limits per order

  // Driver state.
  double ccmax, el0, h, hmin, hmxi, hu, rc, tn;
  int illin, init, mxstep, mxhnil, nhnil, ntrep, nslast, nyh, ierpj, iersl, jcur, jstart, kflag,
      l, meth, miter, maxord, maxcor, msbp, mxncf, n, nq, nst, nfe, nje, nqu;
  double tsw, pdnorm;
  int ixpr, jtyp, mused, mxordn, mxords;

  // Step-core state.
  double conit, crate;
  double el[14];
  // The coefficient rows of the current method: shared read-only tables
  // (adamsCoefficients, bdfCoefficients) that cfode points to.
  const double (*elco)[14];
  double hold, rmax;
  const double (*tesco)[4];
  int ialth, ipup, lmax, nslp;
  double pdest, pdlast, ratio;
  double cm1[13], cm2[6];
  int icount, irflag;

  int printWarnings;                // non-zero: print the accuracy and t + h = t warnings

  // Work arrays, taken by a first call from the work space and let go at its
  // return (released, unless the work space belongs to someone else).
  kOSLSODAWorkspace* work;          // the caller's work space, or null
  kOSLSODAWorkspace own;            // used when there is none
  double** yh;                      // Nordsieck history, rows 1..lenyh
  double** wm;                      // iteration matrix and its LU factors, rows 1..nyh
  double* ewt;                      // error weights, held inverted
  double* savf;                     // derivatives at the predicted point
  double* acor;                     // accumulated correction
  int* ipvt;                        // pivot indices
  int lenyh;                        // rows of yh in use
};

// The model stepping zero-fills a fresh object and copies nothing else into it.
static_assert(std::is_trivially_copyable<kOSLSODAIntegrator>::value,
              "kOSLSODAIntegrator must stay trivially copyable");
static_assert(std::is_standard_layout<kOSLSODAIntegrator>::value,
              "kOSLSODAIntegrator must stay a plain record");
