#!/usr/bin/env python3
"""Writes the demo clip: a few seconds of a plucked-string riff, synthesised
with the Karplus-Strong algorithm, as a stereo 48 kHz 16-bit WAV.

Usage: make-demo-clip.py [--seconds N] OUTPUT.wav
       make-demo-clip.py --di OUTPUT.wav

With --seconds the riff repeats until the clip is N seconds long (the
benchmarks use a 60-second clip).

With --di it writes the guitar clip that the factory presets are levelled
on instead: single notes low and high on the neck and strummed chords,
mono, at the level of a guitar plugged straight in (-15 dBFS RMS), as
32-bit float so that no rounding stands between the clip and a loudness
measurement.

Only the standard library is used, and the noise is seeded, so every run
writes the same file.
"""

import array
import random
import struct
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


def pluck(frequency, seconds, rng, brightness=0.5, decay=0.996, line=None):
    """One Karplus-Strong note: a noise burst in a delay line one period
    long, averaged on each pass so the highs die away like a string's.
    `line` replaces the noise burst with a shape of one's own."""
    period = max(2, int(round(RATE / frequency)))
    if line is None:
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


# The levelling clip: (start in seconds, MIDI notes from the lowest string
# up, seconds they ring). Chords are strummed downwards.
DI_EVENTS = [
    # single notes on the low strings
    (0.0, [40], 0.5), (0.5, [43], 0.5), (1.0, [45], 0.5), (1.5, [47], 0.5),
    (2.0, [50], 0.5), (2.5, [52], 1.0),
    # open E major, A minor and G major
    (3.5, [40, 47, 52, 56, 59, 64], 2.0),
    (5.5, [45, 52, 57, 60, 64], 1.5),
    (7.0, [43, 47, 50, 55, 59, 67], 1.5),
    # an A power chord, hit twice
    (8.5, [45, 52, 57], 0.4), (8.9, [45, 52, 57], 1.1),
    # a lead line high on the neck, up to E6
    (10.0, [69], 0.3), (10.3, [72], 0.3), (10.6, [74], 0.3), (10.9, [76], 0.3),
    (11.2, [79], 0.3), (11.5, [81], 0.3), (11.8, [84], 0.3), (12.1, [88], 0.6),
    (12.7, [76], 1.3),
    # D major at the tenth fret
    (14.0, [62, 66, 69, 74], 1.5),
]
DI_STRUM = 0.03  # seconds between the strings of a strummed chord
DI_RMS_DBFS = -15.0


def picked_string(period, rng):
    """A string's shape when the pick lets go: a triangle with its apex
    where the pick was (about a fifth of the way along), a little noise
    from the pick, no offset."""
    apex = max(1, int(period * rng.uniform(0.12, 0.3)))
    line = [i / apex if i < apex else (period - i) / (period - apex) for i in range(period)]
    line = [v + rng.uniform(-0.1, 0.1) for v in line]
    mean = sum(line) / period
    return [v - mean for v in line]


def di_clip():
    """The levelling clip's samples: mono, at DI_RMS_DBFS RMS."""
    rng = random.Random(20261231)
    length = int((DI_EVENTS[-1][0] + DI_EVENTS[-1][2] + 0.25) * RATE)
    mix = [0.0] * length
    for start, notes, ring in DI_EVENTS:
        for string, note in enumerate(notes):
            frequency = 440.0 * 2.0 ** ((note - 69) / 12.0)
            # A string rings about 6 s (to -60 dB) low on the neck and
            # about 2 s at the top; the loss is spread over its passes.
            t60 = 6.0 - 4.0 * min(1.0, (note - 40) / 48.0)
            decay = 10.0 ** (-3.0 / (frequency * t60))
            period = max(2, int(round(RATE / frequency)))
            voice = pluck(frequency, ring, rng, 0.5, decay, picked_string(period, rng))
            offset = int((start + string * DI_STRUM) * RATE)
            # A strum spreads one stroke over the strings: a chord is
            # louder than a single note, but not by every string's worth.
            gain = len(notes) ** -0.5
            for i, value in enumerate(voice[:length - offset]):
                mix[offset + i] += value * gain
    rms = (sum(v * v for v in mix) / len(mix)) ** 0.5
    scale = 10.0 ** (DI_RMS_DBFS / 20.0) / rms
    return [v * scale for v in mix]


def write_float_wav(path, samples):
    """A mono 32-bit float WAV."""
    data = array.array("f", samples)
    if sys.byteorder != "little":
        data.byteswap()
    blob = data.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(blob)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, RATE, RATE * 4, 4, 32)
    header += b"data" + struct.pack("<I", len(blob))
    with open(path, "wb") as out:
        out.write(header + blob)


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--di":
        write_float_wav(args[1], di_clip())
        return
    seconds = None
    if len(args) == 3 and args[0] == "--seconds":
        seconds = float(args[1])
        args = args[2:]
    if len(args) != 1:
        sys.exit("usage: make-demo-clip.py [--seconds N | --di] OUTPUT.wav")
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
