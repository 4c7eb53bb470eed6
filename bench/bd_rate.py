#!/usr/bin/env python3
"""Bjontegaard differences between two rate-quality curves, with piecewise cubic Hermite
interpolation that keeps each curve's shape (no overshoot between measured points).

Usage: bd_rate.py "RATE PSNR,RATE PSNR,..." "RATE PSNR,..."
  The first curve is the anchor, the second the one tested. Prints "BDRATE BDPSNR":
  the average difference in rate for the same PSNR, in per cent (negative: the tested
  curve needs fewer bits), and the average difference in PSNR for the same rate, in dB
  (positive: the tested curve gives a better picture). Where the curves share no range (an
  encoder that reaches its finest quantiser on a poor source spends no more bits however many
  are asked), "ahead" when the tested curve gives a better picture than the anchor's best for
  no more bits than the anchor's most, "behind" the other way round, and "n/a" otherwise.
Only the standard library: the bench runs where no numeric package is installed.
"""

import math
import sys


def slopes(xs, ys):
    """End-point and interior derivatives by Fritsch and Carlson's rule."""
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    delta = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    if n == 2:
        return [delta[0], delta[0]]
    d = [0.0] * n
    for k in range(1, n - 1):
        a, b = delta[k - 1], delta[k]
        if a == 0 or b == 0 or (a > 0) != (b > 0):
            d[k] = 0.0
        else:
            w1 = 2 * h[k] + h[k - 1]
            w2 = h[k] + 2 * h[k - 1]
            d[k] = (w1 + w2) / (w1 / a + w2 / b)

    def end(h0, h1, d0, d1):
        # Three-point estimate, held to the sign of the nearest secant and to three times it.
        s = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
        if s == 0 or (s > 0) != (d0 > 0):
            return 0.0
        if (d0 > 0) != (d1 > 0) and abs(s) > abs(3 * d0):
            return 3 * d0
        return s

    d[0] = end(h[0], h[1], delta[0], delta[1])
    d[-1] = end(h[-1], h[-2], delta[-1], delta[-2])
    return d


def interpolate(xs, ys, d, x):
    k = 0
    while k < len(xs) - 2 and x > xs[k + 1]:
        k += 1
    h = xs[k + 1] - xs[k]
    t = (x - xs[k]) / h
    return ((2 * t**3 - 3 * t**2 + 1) * ys[k] + (t**3 - 2 * t**2 + t) * h * d[k] +
            (-2 * t**3 + 3 * t**2) * ys[k + 1] + (t**3 - t**2) * h * d[k + 1])


def integral(xs, ys, lo, hi, steps=2000):
    """Simpson's rule over [lo, hi]; the curve is smooth, so this is exact to far below the
    figures' last digit."""
    d = slopes(xs, ys)
    step = (hi - lo) / steps
    total = interpolate(xs, ys, d, lo) + interpolate(xs, ys, d, hi)
    for i in range(1, steps):
        total += (4 if i % 2 else 2) * interpolate(xs, ys, d, lo + i * step)
    return total * step / 3


def curve(xs, ys):
    """Points sorted by x, one per x (a repeated x keeps the mean of its y)."""
    points = {}
    for x, y in zip(xs, ys):
        points.setdefault(x, []).append(y)
    keys = sorted(points)
    return keys, [sum(points[k]) / len(points[k]) for k in keys]


def average_difference(anchor, tested):
    """Mean of tested(x) - anchor(x) over the x both cover; None when they do not overlap."""
    ax, ay = curve(*anchor)
    tx, ty = curve(*tested)
    if len(ax) < 2 or len(tx) < 2:
        return None
    lo, hi = max(ax[0], tx[0]), min(ax[-1], tx[-1])
    if hi <= lo:
        return None
    return (integral(tx, ty, lo, hi) - integral(ax, ay, lo, hi)) / (hi - lo)


def dominance(anchor, tested):
    """"ahead", "behind" or "n/a" for curves (log rates, PSNRs) that share no range."""
    if not anchor[0] or not tested[0]:
        return 'n/a'
    if min(tested[1]) >= max(anchor[1]) and min(tested[0]) <= max(anchor[0]):
        return 'ahead'
    if min(anchor[1]) >= max(tested[1]) and min(anchor[0]) <= max(tested[0]):
        return 'behind'
    return 'n/a'


def parse(text):
    rates, psnrs = [], []
    for pair in text.split(','):
        fields = pair.split()
        if len(fields) != 2:
            continue
        try:
            rate, psnr = float(fields[0]), float(fields[1])
        except ValueError:
            continue
        if rate > 0 and math.isfinite(psnr):
            rates.append(math.log(rate))
            psnrs.append(psnr)
    return rates, psnrs


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    anchor, tested = parse(sys.argv[1]), parse(sys.argv[2])
    rate = average_difference((anchor[1], anchor[0]), (tested[1], tested[0]))
    psnr = average_difference(anchor, tested)
    fallback = dominance(anchor, tested)
    print(fallback if rate is None else '%.1f' % ((math.exp(rate) - 1) * 100),
          fallback if psnr is None else '%.2f' % psnr)
    return 0


if __name__ == '__main__':
    sys.exit(main())
