#!/usr/bin/env python3
"""Writes the demo clip: a few seconds of a plucked-string riff, synthesised
with the Karplus-Strong algorithm, as a stereo 48 kHz 16-bit WAV.

Usage: make-demo-clip.py [--seconds N] OUTPUT.wav
       make-demo-clip.py --di OUTPUT.wav
       make-demo-clip.py --kind notes|chords|riff|bass [--peak DBFS] OUTPUT.wav

With --seconds the riff repeats until the clip is N seconds long (the
benchmarks use a 60-second clip).

With --di it writes a hot guitar clip instead: single notes low and high
on the neck and strummed chords, mono, at -15 dBFS RMS (peaks at -1.4
dBFS, -15.4 LUFS), as 32-bit float so that no rounding stands between the
clip and a loudness measurement.

With --kind it writes one of the clips that the factory presets are
level-matched on (scripts/preset-loudness.py), mono 32-bit float: "notes",
single notes picked up the neck to E6 and back; "chords", open chords
strummed down and up; "riff", a low riff of palm-muted chugs and power
chords; "bass", a bass line from E1 to E2. Without --peak a clip is at the
reference level of an instrument plugged straight in: -26.0 LUFS
bypassed, its peaks between -8 and -11 dBFS. With --peak its highest
sample is at DBFS instead.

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
# The reference level of the level-matching clips: each one's highest
# sample, chosen so that it measures -26.0 LUFS bypassed (EBU R128), the
# middle of where a guitar plugged straight in sits.
REFERENCE_LUFS = -26.0
REFERENCE_PEAK_DBFS = {"notes": -9.24, "chords": -8.40, "riff": -10.43, "bass": -9.08}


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


# The clips the factory presets are level-matched on. Each event is (start
# in seconds, MIDI notes from the lowest string up, seconds they ring,
# seconds between the strings of a strum (negative for an up-stroke), the
# pick's strength (1 for a firm stroke), and "open" or "muted").


def _notes_events():
    # A melody picked note by note, from the low E string up to E6 and
    # back down, each note left to ring into the next, some picked harder.
    melody = [40, 43, 45, 47, 50, 52, 55, 57, 59, 62, 64, 67, 69, 71, 74, 76,
              79, 81, 84, 88, 86, 84, 81, 79, 76, 74, 71, 69, 67, 64]
    return [(0.35 * i, [note], 0.7 if i < 20 else 1.6, 0.0, (1.0, 0.55, 0.7, 0.6)[i % 4], "open")
            for i, note in enumerate(melody)]


def _chords_events():
    # Open E, A minor, G, C and D: each a down-stroke, a down-stroke, an
    # up-stroke over the top strings and a last down-stroke let ring.
    chords = [[40, 47, 52, 56, 59, 64], [45, 52, 57, 60, 64], [43, 47, 50, 55, 59, 67],
              [48, 52, 55, 60, 64], [50, 57, 62, 66]]
    events = []
    for bar, chord in enumerate(chords):
        start = 1.6 * bar
        events += [(start, chord, 0.45, 0.012, 1.0, "open"),
                   (start + 0.4, chord, 0.45, 0.010, 0.9, "open"),
                   (start + 0.8, chord[-4:], 0.4, -0.008, 0.75, "open"),
                   (start + 1.2, chord, 0.8 if bar < len(chords) - 1 else 2.0, 0.012, 0.95, "open")]
    return events


def _riff_events():
    # Eighths at 132 BPM on the low strings, twice: palm-muted E5 chugs
    # and power chords on G, A, B, C and D let ring for their eighth.
    eighth = 60.0 / 132.0 / 2.0
    pattern = [("muted", 40), ("muted", 40), ("open", 43), ("muted", 40), ("muted", 40), ("open", 45),
               ("open", 43), ("muted", 40), ("muted", 40), ("muted", 40), ("open", 50), ("open", 48),
               ("muted", 40), ("muted", 40), ("open", 47), ("open", 45)]
    events = []
    for bar in range(2):
        for i, (how, root) in enumerate(pattern):
            start = (bar * len(pattern) + i) * eighth
            if how == "muted":
                events.append((start, [root, root + 7], eighth * 0.9, 0.004, 0.9, how))
            else:
                last = bar == 1 and i == len(pattern) - 1
                events.append((start, [root, root + 7, root + 12], eighth * (6.0 if last else 1.0), 0.008, 1.0, how))
    return events


def _bass_events():
    # A bass line in eighths and longer notes at 100 BPM, E1 to E2,
    # plucked with the fingers, each note ringing up to the next.
    line = [(0, 28, 1, 1.0), (1, 28, 1, 0.7), (2, 40, 1, 0.85), (3, 28, 1, 0.7),
            (4, 31, 2, 1.0), (6, 33, 1, 0.8), (7, 35, 1, 0.75),
            (8, 36, 1, 1.0), (9, 36, 1, 0.7), (10, 43, 1, 0.85), (11, 36, 1, 0.7),
            (12, 38, 2, 1.0), (14, 35, 1, 0.8), (15, 33, 1, 0.75),
            (16, 28, 1, 1.0), (17, 28, 1, 0.7), (18, 40, 1, 0.85), (19, 38, 1, 0.7),
            (20, 35, 1, 0.9), (21, 33, 1, 0.8), (22, 31, 1, 0.8), (23, 28, 5, 1.0)]
    return [(0.3 * i, [note], 0.3 * length, 0.0, strength, "open") for i, note, length, strength in line]


KIND_EVENTS = {"notes": _notes_events, "chords": _chords_events, "riff": _riff_events, "bass": _bass_events}


def pickup(displacement):
    """What a magnetic pickup makes of a string: mostly its motion, which
    stresses the upper partials and the pick's attack, over its
    displacement."""
    previous = 0.0
    out = []
    for value in displacement:
        out.append(0.9 * value + 0.8 * (value - previous))
        previous = value
    return out


def kind_clip(kind, peak_dbfs):
    """One of the level-matching clips: mono, its highest sample at
    peak_dbfs."""
    rng = random.Random({"notes": 1, "chords": 2, "riff": 3, "bass": 4}[kind] + 20270102)
    events = KIND_EVENTS[kind]()
    length = int((max(start + abs(strum) * len(notes) + ring for start, notes, ring, strum, _, _ in events) + 0.3) * RATE)
    mix = [0.0] * length
    for start, notes, ring, strum, strength, how in events:
        order = list(range(len(notes)))
        if strum < 0.0:
            order.reverse()
        for position, string in enumerate(order):
            note = notes[string]
            frequency = 440.0 * 2.0 ** ((note - 69) / 12.0)
            if how == "muted":
                # the palm damps the string at once
                t60, brightness = 0.25, 0.62
            elif note < 40:
                # a bass string rings longer
                t60, brightness = 8.0, 0.42
            else:
                t60, brightness = 6.0 - 4.0 * min(1.0, (note - 40) / 48.0), 0.5
            decay = 10.0 ** (-3.0 / (frequency * t60))
            period = max(2, int(round(RATE / frequency)))
            voice = pickup(pluck(frequency, ring, rng, brightness, decay, picked_string(period, rng)))
            offset = int((start + position * abs(strum)) * RATE)
            gain = strength * len(notes) ** -0.5 * rng.uniform(0.85, 1.0)
            for i, value in enumerate(voice[:length - offset]):
                mix[offset + i] += value * gain
    peak = max(abs(v) for v in mix)
    scale = 10.0 ** (peak_dbfs / 20.0) / peak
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
    if args and args[0] == "--kind":
        if len(args) == 3 and args[1] in KIND_EVENTS:
            write_float_wav(args[2], kind_clip(args[1], REFERENCE_PEAK_DBFS[args[1]]))
            return
        if len(args) == 5 and args[1] in KIND_EVENTS and args[2] == "--peak":
            write_float_wav(args[4], kind_clip(args[1], float(args[3])))
            return
        sys.exit("usage: make-demo-clip.py --kind notes|chords|riff|bass [--peak DBFS] OUTPUT.wav")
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
