#!/usr/bin/env python3
"""Writes the demo clip: a few seconds of a plucked-string riff, synthesised
with the Karplus-Strong algorithm, as a stereo 48 kHz 16-bit WAV.

Usage: make-demo-clip.py [--seconds N] OUTPUT.wav

With --seconds the riff repeats until the clip is N seconds long (the
benchmarks use a 60-second clip).

Only the standard library is used, and the noise is seeded, so every run
writes the same file.
"""

import array
import random
import sys
import wave

RATE = 48000
BPM = 132
# (MIDI note, length in eighths); None is a rest. A short minor riff.
RIFF = [
    (40, 1), (40, 1), (52, 1), (40, 1), (50, 1), (40, 1), (47, 2),
    (40, 1), (40, 1), (52, 1), (40, 1), (55, 1), (54, 1), (50, 2),
    (45, 1), (45, 1), (57, 1), (45, 1), (55, 1), (45, 1), (52, 2),
    (43, 1), (43, 1), (47, 1), (50, 1), (47, 2), (None, 2),
]


def pluck(frequency, seconds, rng, brightness=0.5, decay=0.996):
    """One Karplus-Strong note: a noise burst in a delay line one period
    long, averaged on each pass so the highs die away like a string's."""
    period = max(2, int(round(RATE / frequency)))
    line = [rng.uniform(-1.0, 1.0) for _ in range(period)]
    # A softer pick: smooth the burst once.
    line = [(line[i] + line[i - 1]) * 0.5 for i in range(period)]
    out = []
    index = 0
    total = int(seconds * RATE)
    fade = int(0.05 * RATE)  # the string is damped, not cut: no click
    for n in range(total):
        current = line[index]
        following = line[(index + 1) % period]
        line[index] = decay * (brightness * current + (1.0 - brightness) * following)
        out.append(current * min(1.0, (total - n) / fade))
        index = (index + 1) % period
    return out


def main():
    args = sys.argv[1:]
    seconds = None
    if len(args) == 3 and args[0] == "--seconds":
        seconds = float(args[1])
        args = args[2:]
    if len(args) != 1:
        sys.exit("usage: make-demo-clip.py [--seconds N] OUTPUT.wav")
    output = args[0]

    rng = random.Random(20261231)
    eighth = 60.0 / BPM / 2.0
    total_eighths = sum(length for _, length in RIFF)
    riff_seconds = total_eighths * eighth
    repeats = 1
    if seconds is None:
        seconds = riff_seconds + 1.0  # one pass and its ring-out
    else:
        repeats = max(1, int(-(-seconds // riff_seconds)))
    length = int(seconds * RATE)
    left = [0.0] * length
    right = [0.0] * length

    position = 0.0
    for note, eighths in RIFF * repeats:
        if note is not None:
            frequency = 440.0 * 2.0 ** ((note - 69) / 12.0)
            start = int(position * RATE)
            # A power chord: root and fifth, panned a little apart.
            for interval, pan in ((0, 0.35), (7, 0.65)):
                voice = pluck(frequency * 2.0 ** (interval / 12.0), eighths * eighth + 0.6, rng)
                for i, value in enumerate(voice):
                    if start + i >= length:
                        break
                    left[start + i] += value * (1.0 - pan)
                    right[start + i] += value * pan
        position += eighths * eighth

    peak = max(max(abs(v) for v in left), max(abs(v) for v in right)) or 1.0
    scale = 0.7 / peak
    frames = array.array("h")
    for l, r in zip(left, right):
        frames.append(int(round(l * scale * 32767)))
        frames.append(int(round(r * scale * 32767)))
    if sys.byteorder != "little":
        frames.byteswap()

    with wave.open(output, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames.tobytes())


if __name__ == "__main__":
    main()
