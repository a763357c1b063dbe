#!/usr/bin/python3
"""The river generator's lattice hash and value noises, written from their description alone. Reads lines
"x y seed" (and "x y z seed" for the 3D noise) from argv and prints, per line, hashCorner(floor x, floor y, seed),
valueNoise, fractalNoise with 3 octaves and valueNoise3, each as a float.hex or an integer."""
import math
import sys

W = 0xFFFFFFFF


def lowbias32(x):
    x &= W
    x ^= x >> 16
    x = (x * 0x7FEB352D) & W
    x ^= x >> 15
    x = (x * 0x846CA68B) & W
    x ^= x >> 16
    return x


def hash_corner(ix, iy, seed):
    a = lowbias32((seed * 0xC2B2AE3D + (iy & W) * 0x85EBCA77 + 0x165667B1) & W)
    return lowbias32((a + (ix & W) * 0x9E3779B1) & W)


def value_noise(x, y, seed):
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - math.floor(x), y - math.floor(y)
    u = fx * fx * fx * (fx * (6 * fx - 15) + 10)  # the cube as two products
    v = fy * fy * fy * (fy * (6 * fy - 15) + 10)
    c = lambda i, j: hash_corner(i, j, seed) * 2.0 ** -32
    c00, c10, c01, c11 = c(ix, iy), c(ix + 1, iy), c(ix, iy + 1), c(ix + 1, iy + 1)
    return 2 * ((c00 * (1 - u) + c10 * u) * (1 - v) + (c01 * (1 - u) + c11 * u) * v) - 1


def fractal_noise(x, y, octaves, seed):
    a, f, total, norm = 0.5, 1.0, 0.0, 0.0
    for i in range(octaves):
        total += a * value_noise(f * x + 17.3 * i, f * y - 9.1 * i, (seed + 101 * i) & W)
        norm += a
        a *= 0.5
        f *= 2.03
    return total / norm


def value_noise3(x, y, z, seed):
    ix, iy, iz = math.floor(x), math.floor(y), math.floor(z)
    fx, fy, fz = x - ix, y - iy, z - iz
    sx, sy, sz = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy), fz * fz * (3 - 2 * fz)
    c = lambda i, j, k: lowbias32((hash_corner(i, j, seed) + (k & W) * 0x27D4EB2F) & W) * 2.0 ** -32
    layers = []
    for k in (iz, iz + 1):
        y0 = c(ix, iy, k) * (1 - sx) + c(ix + 1, iy, k) * sx
        y1 = c(ix, iy + 1, k) * (1 - sx) + c(ix + 1, iy + 1, k) * sx
        layers.append(y0 * (1 - sy) + y1 * sy)
    return 2 * (layers[0] * (1 - sz) + layers[1] * sz) - 1


for arg in sys.argv[1:]:
    x, y, z, seed = arg.split(",")
    x, y, z, seed = float(x), float(y), float(z), int(seed)
    print(hash_corner(math.floor(x), math.floor(y), seed), value_noise(x, y, seed).hex(),
          fractal_noise(x, y, 3, seed).hex(), value_noise3(x, y, z, seed).hex())
