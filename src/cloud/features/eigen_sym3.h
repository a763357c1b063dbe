#pragma once
// Eigenvalues and eigenvectors of a symmetric 3x3 matrix by cyclic Jacobi rotations, in place on nine doubles.
namespace zelt {

// a: row-major, symmetric and complete; left nearly diagonal. values[i] = the final a[i][i] (unsorted);
// vectors: row-major, eigenvector i in COLUMN i, unit length. At most 50 sweeps.
void eigenSym3(double a[9], double values[3], double vectors[9]);

// The index of the smallest of three values, the lower index among equal ones.
inline int smallestEigenIndex(const double values[3])
{
    int i = values[0] > values[1] ? 1 : 0;
    if (values[i] > values[2]) i = 2;
    return i;
}

}  // namespace zelt
