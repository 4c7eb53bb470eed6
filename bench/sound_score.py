#!/usr/bin/env python3
"""How far a converted sound is from its source, by ear's measure rather than by waveform.

Usage: sound_score.py SOURCE.wav TEST.wav
  Both 16-bit PCM WAV at the same rate (the bench decodes them with ffmpeg). The test is
  aligned to the source first (the lag that best matches the first seconds). Prints
  the mean log-spectral distance in dB over the critical bands the source sounds in (within
  60 dB of each frame's loudest band, frames of 2048 samples). Lower is better; an encoder that substitutes noise for a band of noise scores well here, as a
  listener would, where a difference of waveforms would call it all error.
"""

import sys
import wave

import numpy as np


def read(path):
    with wave.open(path, "rb") as f:
        rate = f.getframerate()
        channels = f.getnchannels()
        data = np.frombuffer(f.readframes(f.getnframes()), dtype=np.int16).astype(np.float64)
    return data.reshape(-1, channels).mean(axis=1), rate


def lag_of(ref, test, rate):
    """The shift of `test` (in samples, within a tenth of a second) that best matches `ref`."""
    window = min(len(ref), len(test), rate * 4)
    a = ref[:window]
    b = test[:window]
    size = 1 << (2 * window - 1).bit_length()
    corr = np.fft.irfft(np.fft.rfft(b, size) * np.conj(np.fft.rfft(a, size)), size)
    limit = rate // 10
    candidates = np.concatenate([corr[:limit], corr[-limit:]])
    best = int(np.argmax(candidates))
    return best if best < limit else best - 2 * limit


def bark_edges(rate, size):
    """FFT bin edges of the critical bands up to the Nyquist frequency."""
    hz = [0, 100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320,
          2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 20500]
    edges = sorted({min(size // 2, int(round(f * size / rate))) for f in hz if f < rate / 2})
    return edges + [size // 2 + 1]


def main():
    ref, rate = read(sys.argv[1])
    test, test_rate = read(sys.argv[2])
    if rate != test_rate:
        sys.exit("sound_score.py: the two files differ in sample rate")
    lag = lag_of(ref, test, rate)
    if lag > 0:
        test = test[lag:]
    elif lag < 0:
        ref = ref[-lag:]
    n = min(len(ref), len(test))
    size, hop = 2048, 1024
    frames = (n - size) // hop
    if frames < 1:
        sys.exit("sound_score.py: too short")
    window = np.hanning(size)
    index = np.arange(size)[None, :] + hop * np.arange(frames)[:, None]
    spec_ref = np.abs(np.fft.rfft(ref[index] * window, axis=1)) ** 2
    spec_test = np.abs(np.fft.rfft(test[index] * window, axis=1)) ** 2
    edges = bark_edges(rate, size)
    bands_ref = np.stack([spec_ref[:, a:b].sum(axis=1) for a, b in zip(edges, edges[1:])], 1)
    bands_test = np.stack([spec_test[:, a:b].sum(axis=1) for a, b in zip(edges, edges[1:])], 1)
    floor = 1e-3
    level_ref = 10 * np.log10(bands_ref + floor)
    level_test = 10 * np.log10(bands_test + floor)
    audible = level_ref > level_ref.max(axis=1, keepdims=True) - 60
    audible &= level_ref > 10 * np.log10(floor) + 20  # not digital silence
    distance = np.abs(level_test - level_ref)[audible].mean() if audible.any() else 0.0
    print("%.3f" % distance)


if __name__ == "__main__":
    main()
