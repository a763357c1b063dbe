# Reads symmetric 3x3 matrices (nine numbers a line) from standard input and prints numpy's eigh of each:
# the three eigenvalues ascending, then the eigenvectors as columns, row-major, one matrix a line.
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)

m = np.loadtxt(sys.stdin).reshape(-1, 3, 3)
w, v = np.linalg.eigh(m)
out = np.concatenate([w, v.reshape(-1, 9)], axis=1)
np.savetxt(sys.stdout, out, fmt="%.17g")
