#!/usr/bin/python3
"""Writes tests/unit/sine_cosine_reference.inc: the correctly rounded sine and
cosine of every argument that sine_cosine_test.cpp checks, computed by MPFR
(through gmpy2, Debian's python3-gmpy2) in IEEE double's own format, where
every result is correctly rounded by MPFR's guarantee. The test builds the
same list of arguments from the same exact operations, so the table holds
the values alone, and a hash of the arguments' bits that the test checks.

Run it once after a change to the list (the same list stands in
ReferenceArguments() of the test):
    tests/unit/sine_cosine_reference.py > tests/unit/sine_cosine_reference.inc
"""
import math
import struct
import sys

import gmpy2

MASK64 = (1 << 64) - 1


def mt19937_64(seed):
    """The 64-bit Mersenne Twister exactly as C++'s std::mt19937_64."""
    n, m = 312, 156
    state = [seed & MASK64]
    for i in range(1, n):
        previous = state[-1]
        state.append((6364136223846793005 * (previous ^ (previous >> 62)) + i) & MASK64)
    index = n
    while True:
        if index == n:
            for i in range(n):
                y = (state[i] & 0xFFFFFFFF80000000) | (state[(i + 1) % n] & 0x7FFFFFFF)
                state[i] = state[(i + m) % n] ^ (y >> 1) ^ (0xB5026F5AA96619E9 if y & 1 else 0)
            index = 0
        y = state[index]
        index += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        y ^= y >> 43
        yield y & MASK64


def bits(x):
    """The 64 bits of a double."""
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def arguments():
    """Every argument of the test, in its order (ReferenceArguments() there)."""
    found = []
    # The animation's: FrameCount / 20 and k / 10.
    found += [n / 20.0 for n in range(7200)]
    found += [k / 10.0 for k in range(1800)]
    # A sample of every size up to 2^20 and of small ones, from the
    # generator's top 53 bits as a fraction of one.
    generator = mt19937_64(20240607)
    for _ in range(20000):
        found.append(-2.0**20 + (next(generator) >> 11) * 2.0**-53 * 2.0**21)
        found.append(-8.0 + (next(generator) >> 11) * 2.0**-53 * 16.0)
    # Powers of two down to the smallest subnormal.
    for e in range(-1074, 20):
        found.append(math.ldexp(1.0, e))
        found.append(-math.ldexp(1.7, e))
    # Around the quadrant boundaries.
    quarter_pi = 0.78539816339744830962
    for q in range(1, 2000):
        boundary = q * quarter_pi
        found += [boundary, math.nextafter(boundary, 0.0), math.nextafter(boundary, 1e9)]
    return found


def fnv1a(values):
    """FNV-1a (64 bits) over the little-endian bytes of the doubles."""
    h = 0xCBF29CE484222325
    for value in values:
        for byte in struct.pack("<d", value):
            h = ((h ^ byte) * 0x100000001B3) & MASK64
    return h


def main():
    # The generator's standard check: the 10000th value from the default seed.
    generator = mt19937_64(5489)
    for _ in range(9999):
        next(generator)
    assert next(generator) == 9981545732273789042
    gmpy2.set_context(gmpy2.ieee(64))
    values = arguments()
    out = sys.stdout
    out.write("// The correctly rounded sine and cosine of each argument of\n"
              "// sine_cosine_test.cpp, in its order, as the doubles' bits: sine, cosine.\n"
              "// Made by sine_cosine_reference.py (MPFR); not edited by hand.\n")
    out.write("inline constexpr std::size_t kReferenceCount = %d;\n" % len(values))
    out.write("inline constexpr std::uint64_t kReferenceArgumentsHash = 0x%016x;\n" % fnv1a(values))
    out.write("inline constexpr std::uint64_t kReferenceBits[] = {\n")
    words = []
    for x in values:
        words.append(bits(float(gmpy2.sin(gmpy2.mpfr(x)))))
        words.append(bits(float(gmpy2.cos(gmpy2.mpfr(x)))))
    for start in range(0, len(words), 4):
        out.write("    " + " ".join("0x%016x," % word for word in words[start:start + 4]) + "\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
