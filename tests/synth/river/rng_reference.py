#!/usr/bin/python3
"""The river generator's random source, written from its description alone: SplitMix64 with the 53-bit
conversion and the polar Gaussian. Prints seed x = argv[1]'s first draws: 6 uniforms, then 7 gauss values."""
import math
import sys

M = (1 << 64) - 1


class Rng:
    def __init__(self, x):
        self.state = (x * 0x9E3779B97F4A7C15 + 0xC37D6E4ACEB75932) & M
        self.cached = None

    def uniform(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & M
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
        z ^= z >> 31
        return (z >> 11) * 2.0 ** -53

    def gauss(self):
        if self.cached is not None:
            c, self.cached = self.cached, None
            return c
        while True:
            u = 2 * self.uniform() - 1
            v = 2 * self.uniform() - 1
            s = u * u + v * v
            if 0 < s < 1:
                break
        f = math.sqrt(-2 * math.log(s) / s)
        self.cached = v * f
        return u * f


r = Rng(int(sys.argv[1]))
print(" ".join(repr(r.uniform()) for _ in range(6)))
print(" ".join(repr(r.gauss()) for _ in range(7)))
