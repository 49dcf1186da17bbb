# Reference integrations for the LSODA integrator, computed with R deSolve's
# lsoda (the published Fortran) configured as layoutrunner integrates one
# model step: relative tolerance 0, absolute tolerance = accuracy, no largest
# step, at most 500 steps, internally generated full Jacobian, output at t1.
#
# Run from this folder:  Rscript lsoda_deSolve.R
# Writes lsoda_deSolve.txt, one line per problem:
#   name neq t0 t1 accuracy y0[1..neq] y[1..neq] nst nfe nje mused tsw
# (y at t1, steps, derivative evaluations, Jacobian evaluations, the method
# of the last step, 1 Adams or 2 BDF, and the time of the last method switch,
# t0 when none happened).
suppressMessages(library(deSolve))

problems <- list(
  # y1' = -y1 with its integral; y1(1) = 100/e.
  list(name = "decay", y0 = c(100, 0), t0 = 0, t1 = 1, accuracy = 1e-9,
       f = function(t, y) c(-y[1], y[1])),
  list(name = "oscillator", y0 = c(1, 0), t0 = 0, t1 = 10, accuracy = 1e-8,
       f = function(t, y) c(y[2], -y[1])),
  # Eigenvalues -1 and -1000: y1 = 2exp(-t) - exp(-1000t), y2 = -exp(-t) + exp(-1000t).
  list(name = "stiffpair", y0 = c(1, 0), t0 = 0, t1 = 2, accuracy = 1e-8,
       f = function(t, y) c(998 * y[1] + 1998 * y[2], -999 * y[1] - 1999 * y[2])),
  list(name = "robertson", y0 = c(1, 0, 0), t0 = 0, t1 = 40, accuracy = 1e-8,
       f = function(t, y) {
         d1 <- -0.04 * y[1] + 1e4 * y[2] * y[3]
         d3 <- 3e7 * y[2]^2
         c(d1, -d1 - d3, d3)
       }),
  # Stiff while the rate is large, nonstiff once it has decayed.
  list(name = "fadingrate", y0 = c(0), t0 = 0, t1 = 3, accuracy = 1e-9,
       f = function(t, y) c(-1e4 * exp(-8 * t) * (y[1] - cos(t)) - sin(t)))
)

lines <- character(0)
for (p in problems) {
  rhs <- function(t, y, parms) list(p$f(t, y))
  out <- lsoda(y = p$y0, times = c(p$t0, p$t1), func = rhs, parms = NULL,
               rtol = 0, atol = p$accuracy, jactype = "fullint",
               hmax = 0, maxsteps = 500)
  is <- attr(out, "istate")
  rs <- attr(out, "rstate")
  y <- as.numeric(out[2, -1])
  fmt <- function(v) sprintf("%.17g", v)
  lines <- c(lines, paste(p$name, length(p$y0), fmt(p$t0), fmt(p$t1), fmt(p$accuracy),
                          paste(fmt(p$y0), collapse = " "), paste(fmt(y), collapse = " "),
                          is[2], is[3], is[14], is[15], fmt(rs[5])))
  if (is[1] != 2) stop(paste("integration failed for", p$name))
}
writeLines(lines, "lsoda_deSolve.txt")
