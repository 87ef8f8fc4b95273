"""The convex models of the SOCP table, solved by CVXOPT's cone solver.

Run by bench_socp_table; prints one line per model:
    name<TAB>status<TAB>objective<TAB>iterations<TAB>best seconds of five
Each model is  min c'x  s.t.  G x + s = h, s in (orthant of dim l) x (cones
of dims q), A x = b, with the same optimum as its row of the table.
"""
import os
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

from cvxopt import matrix, solvers  # noqa: E402

solvers.options.update(show_progress=False, abstol=1e-9, reltol=1e-9, feastol=1e-9)


def model(c, rows, h, l, q, a=None, b=None):
    # rows are the rows of G (orthant rows first, then each cone head, tail)
    g = matrix([[float(v) for v in row] for row in rows]).T
    kw = {}
    if a is not None:
        kw = {"A": matrix([[float(v) for v in row] for row in a]).T, "b": matrix([float(v) for v in b])}
    return matrix([float(v) for v in c]), g, matrix([float(v) for v in h]), {"l": l, "q": q, "s": []}, kw


MODELS = [
    # min x + y s.t. |(x, y)| <= 1
    ("unit disc", model([1, 1], [[0, 0], [-1, 0], [0, -1]], [1, 0, 0], 0, [3])),
    # min -w1 - 2 w2 s.t. w1 + w2 = 1, w >= 0, |(w1, 2 w2)| <= 1
    ("portfolio, risk cone",
     model([-1, -2], [[-1, 0], [0, -1], [0, 0], [-1, 0], [0, -2]], [0, 0, 1, 0, 0], 2, [3], [[1, 1]], [1])),
    # min u + v s.t. x^2 <= u v, x >= 1, u, v >= 0: |(2x, u - v)| <= u + v
    ("rotated cone",
     model([0, 1, 1], [[-1, 0, 0], [0, -1, 0], [0, 0, -1], [0, -1, -1], [-2, 0, 0], [0, -1, 1]],
           [-1, 0, 0, 0, 0, 0], 3, [3])),
    # min -x1 - x2 s.t. |(x1, x2)| <= 1 - x1 - x2, x1 <= 0.2
    ("robust LP", model([-1, -1], [[1, 0], [1, 1], [-1, 0], [0, -1]], [0.2, 1, 0, 0], 1, [3])),
    # min s s.t. |(x1 - 1, x2 - 1, x1 + x2)| <= s
    ("norm minimisation",
     model([0, 0, 1], [[0, 0, -1], [-1, 0, 0], [0, -1, 0], [-1, -1, 0]], [0, -1, -1, 0], 0, [4])),
]


def main():
    for name, (c, g, h, dims, kw) in MODELS:
        best, sol = float("inf"), None
        for _ in range(5):
            t0 = time.perf_counter()
            sol = solvers.conelp(c, g, h, dims, **kw)
            best = min(best, time.perf_counter() - t0)
        status = 0 if sol["status"] == "optimal" else 1
        print("%s\t%d\t%.12g\t%d\t%.6g" % (name, status, sol["primal objective"], sol["iterations"], best))
    return 0


if __name__ == "__main__":
    sys.exit(main())
