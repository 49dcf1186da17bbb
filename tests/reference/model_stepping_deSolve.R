# Reference numbers for stepping a model through a sequence of times, computed
# with R deSolve's lsoda (the published Fortran) the way layoutrunner steps a
# model: every step is a fresh integration from the state left by the step
# before, relative tolerance 0, absolute tolerance = accuracy, internally
# generated full Jacobian, at most 500 steps, output at the step's end.
# A step-averaged variable starts every step at 0 and ends it divided by the
# step length.
#
# The model: c' = -k c, with the step-averaged loss' = k c (k = 1), c(0) = 100.
#
# Run from this folder:  Rscript model_stepping_deSolve.R
# Writes model_stepping_deSolve.txt, one line per step:
#   decay <accuracy> <t0> <t1> <c at t1> <mean loss rate over the step>
suppressMessages(library(deSolve))

k <- 1
rhs <- function(t, y, parms) list(c(-k * y[1], k * y[1]))
fmt <- function(v) sprintf("%.17g", v)

lines <- character(0)
for (accuracy in c(1e-9, 1e-6)) {
  times <- c(0, 1, 1.5, 3, 7)
  c0 <- 100
  for (i in seq_len(length(times) - 1)) {
    t0 <- times[i]
    t1 <- times[i + 1]
    out <- lsoda(y = c(c0, 0), times = c(t0, t1), func = rhs, parms = NULL,
                 rtol = 0, atol = accuracy, jactype = "fullint", hmax = 0,
                 maxsteps = 500)
    if (attr(out, "istate")[1] != 2) stop("integration failed")
    c1 <- out[2, 2]
    mean_loss <- out[2, 3] / (t1 - t0)
    lines <- c(lines, paste("decay", fmt(accuracy), fmt(t0), fmt(t1), fmt(c1), fmt(mean_loss)))
    c0 <- c1
  }
}
writeLines(lines, "model_stepping_deSolve.txt")
