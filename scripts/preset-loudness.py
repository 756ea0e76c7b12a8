#!/usr/bin/env python3
"""Measures the factory presets against bypass at realistic playing levels.

Usage: preset-loudness.py [--check | --tsv] RENDER LOUDNESS

RENDER is the built snarlix-render, LOUDNESS the built snarlix-loudness
(build/tools/snarlix-render and build/tests/snarlix-loudness).

Makes the level-matching clips (make-demo-clip.py --kind): single notes,
strummed chords and a low riff for the guitar presets, a bass line for a
preset whose name says "Bass". Each clip is played at the reference level
(-26.0 LUFS bypassed, peaks between -8 and -11 dBFS) and with its peaks at
-30, -18 and -10 dBFS. Every clip is rendered bypassed and through every
preset of Resources/presets, loaded by name from the preset folder that
the renderer's plug-in instance creates in a scratch HOME, and measured
(integrated loudness, EBU R128). An E6 sine (1320 Hz) at the same three
peaks gives each preset's aliasing: what the shaping makes of it that is
not a harmonic, against the fundamental. An A2 sine (110 Hz) peaking at
-10 dBFS gives its harmonics: the total (THD) and the second and third.

Prints the tables of docs/presets.md in Markdown; with --tsv, the numbers
for scripts/plots.py instead. With --check it fails when, at the reference
level, a preset on any of its clips is more than 1 LU away from bypass
(from bypass plus N dB for a name ending in "+N dB", a boost), when a
preset plays a clip unchanged (a preset that did not take would pass for
level-matched), when a preset named "Lead" lets its aliasing reach -40 dB
at any of the levels, or when a clip is not at the reference level.
"""

import cmath
import importlib.util
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRESETS = os.path.join(ROOT, "Resources", "presets")
MODES = ("Crunch", "Potato", "Hiss")
TOLERANCE_LU = 1.0
LEAD_ALIASING_DB = -40.0
GUITAR_KINDS = ("notes", "chords", "riff")
BASS_KINDS = ("bass",)
LEVELS = (-30.0, -18.0, -10.0)  # peaks in dBFS, besides the reference
RATE = 48000
SINE_HZ = 1320  # about E6; a whole number of hertz, so a second of it repeats every 400 samples
PERIOD = RATE // math.gcd(SINE_HZ, RATE)
LOW_HZ = 110  # A2, repeating every 4800 samples
LOW_PERIOD = RATE // math.gcd(LOW_HZ, RATE)
LOW_PEAK = -10.0
HARMONICS = 20  # the THD counts the 2nd to the 20th


def load_clip_maker():
    spec = importlib.util.spec_from_file_location("make_demo_clip", os.path.join(ROOT, "scripts", "make-demo-clip.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def settings(name):
    """The preset file's parameters by ID, as the strings it holds."""
    root = ElementTree.parse(os.path.join(PRESETS, name + ".fxp")).getroot()
    return {p.get("id"): p.get("value") for p in root.iter("PARAM")}


def kinds_of(name):
    return BASS_KINDS if "Bass" in name.split() else GUITAR_KINDS


def target_of(name):
    """What the preset should play at against bypass, in LU: its boost."""
    boost = re.search(r"\+(\d+(?:\.\d+)?) dB$", name)
    return float(boost.group(1)) if boost else 0.0


def read_mono(path):
    """The first channel of a 32-bit float WAV, as the renderer writes it."""
    with open(path, "rb") as f:
        blob = f.read()
    pos, channels = 12, 1
    while pos + 8 <= len(blob):
        chunk, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            channels = struct.unpack("<H", blob[pos + 10:pos + 12])[0]
        elif chunk == b"data":
            values = struct.unpack("<%df" % (size // 4), blob[pos + 8:pos + 8 + size])
            return values[::channels]
        pos += 8 + size + (size & 1)
    sys.exit("preset-loudness: no audio in %s" % path)


def one_period(samples, length):
    """The samples folded onto one period and summed. A memoryless shaping
    of a sine repeats with the sine, harmonics and aliases alike, so one
    period, averaged over the second, holds all of them."""
    period = [0.0] * length
    for i, value in enumerate(samples):
        period[i % length] += value
    return period


def bin_power(period, k):
    turn = -2j * math.pi * k / len(period)
    return abs(sum(v * cmath.exp(turn * n) for n, v in enumerate(period))) ** 2


def aliasing_db(samples):
    """Everything that is neither the fundamental's harmonics nor DC,
    against the fundamental, in dB."""
    period = one_period(samples, PERIOD)
    fundamental_bin = SINE_HZ * PERIOD // RATE
    power = [bin_power(period, k) for k in range(PERIOD // 2 + 1)]
    aliased = sum(p for k, p in enumerate(power) if k % fundamental_bin != 0)
    if power[fundamental_bin] == 0.0:
        return float("inf")
    if aliased <= power[fundamental_bin] * 1e-16:
        return -160.0
    return 10.0 * math.log10(aliased / power[fundamental_bin])


def harmonics_db(samples):
    """The 2nd to the HARMONICS-th harmonic against the fundamental, in dB
    (-160 for nothing)."""
    period = one_period(samples, LOW_PERIOD)
    bin_of = LOW_HZ * LOW_PERIOD // RATE
    fundamental = bin_power(period, bin_of)
    return [10.0 * math.log10(max(bin_power(period, h * bin_of) / fundamental, 1e-16)) for h in range(2, HARMONICS + 1)]


def thd_db(levels):
    return 10.0 * math.log10(sum(10.0 ** (v / 10.0) for v in levels))


def level_name(level):
    return "reference" if level is None else "%+.0f dBFS" % level


def measure(render, loudness):
    """Renders and measures everything; returns the presets' names and a
    dict of results."""
    names = sorted((f[:-4] for f in os.listdir(PRESETS) if f.endswith(".fxp")), key=lambda n: (n.upper(), n))
    if not names:
        sys.exit("preset-loudness: no presets in %s" % PRESETS)
    maker = load_clip_maker()

    with tempfile.TemporaryDirectory() as scratch:
        # The renderer's plug-in instance makes its preset folder here, and
        # fills it with the factory presets as a first start does.
        home = os.path.join(scratch, "home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache")

        def run(command):
            done = subprocess.run(command, env=env, capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit("preset-loudness: %s failed: %s" % (" ".join(command), done.stderr.strip()))
            return done.stdout

        clips = {}  # (kind, level) -> path; level None is the reference
        for kind in GUITAR_KINDS + BASS_KINDS:
            reference_peak = maker.REFERENCE_PEAK_DBFS[kind]
            samples = maker.kind_clip(kind, reference_peak)
            for level in (None,) + LEVELS:
                scale = 1.0 if level is None else 10.0 ** ((level - reference_peak) / 20.0)
                clips[kind, level] = os.path.join(scratch, "%s-%s.wav" % (kind, level_name(level).replace(" ", "")))
                maker.write_float_wav(clips[kind, level], [v * scale for v in samples])
        sines = {}
        for level in LEVELS:
            sines[level] = os.path.join(scratch, "sine%+.0f.wav" % level)
            amplitude = 10.0 ** (level / 20.0)
            maker.write_float_wav(sines[level], [amplitude * math.sin(2.0 * math.pi * SINE_HZ * (i % PERIOD) / RATE)
                                                 for i in range(RATE)])

        renders = {}  # (preset or None, kind, level) -> path
        for key, clip in clips.items():
            renders[None, key[0], key[1]] = os.path.join(scratch, "bypass-%d.wav" % len(renders))
            run([render, "--bypass", clip, renders[None, key[0], key[1]]])
        for i, name in enumerate(names):
            for kind in kinds_of(name):
                for level in (None,) + LEVELS:
                    path = os.path.join(scratch, "preset-%d-%s-%s.wav" % (i, kind, level_name(level).replace(" ", "")))
                    run([render, "--preset", name, clips[kind, level], path])
                    renders[name, kind, level] = path

        keys = list(renders)
        values = [line.split("\t")[0] for line in run([loudness] + [renders[k] for k in keys]).splitlines()]
        lufs = dict(zip(keys, (float(v) for v in values)))

        unchanged = []
        for (name, kind, level), path in renders.items():
            if name is not None and level is None:
                with open(path, "rb") as a, open(renders[None, kind, None], "rb") as b:
                    if a.read() == b.read():
                        unchanged.append("%s on the %s clip" % (name, kind))

        low_sine = os.path.join(scratch, "sine-a2.wav")
        amplitude = 10.0 ** (LOW_PEAK / 20.0)
        maker.write_float_wav(low_sine, [amplitude * math.sin(2.0 * math.pi * LOW_HZ * (i % LOW_PERIOD) / RATE)
                                         for i in range(RATE)])
        harmonics = {}
        for i, name in enumerate(names):
            path = os.path.join(scratch, "sine-a2-%d.wav" % i)
            run([render, "--preset", name, low_sine, path])
            harmonics[name] = harmonics_db(read_mono(path))

        aliasing = {}
        for i, name in enumerate(names):
            for level in LEVELS:
                path = os.path.join(scratch, "sine-%d%+.0f.wav" % (i, level))
                run([render, "--preset", name, sines[level], path])
                aliasing[name, level] = aliasing_db(read_mono(path))

        peaks = {kind: maker.REFERENCE_PEAK_DBFS[kind] for kind in GUITAR_KINDS + BASS_KINDS}
    return names, {"lufs": lufs, "unchanged": unchanged, "aliasing": aliasing, "harmonics": harmonics, "peaks": peaks,
                   "reference": maker.REFERENCE_LUFS}


def against_bypass(results, name, kind, level):
    return results["lufs"][name, kind, level] - results["lufs"][None, kind, level]


def decibels(value):
    # Below about -120 dB lies the rounding of single-precision samples.
    return "< -120 dB" if value < -120.0 else "%.0f dB" % value


def table_lines(names, results):
    """The presets' settings and the tables of docs/presets.md, as lines."""
    lines = []
    lines.append("| Preset | Mode | TONE | POWER | IN | OUT |")
    lines.append("|---|---|---|---|---|---|")
    for name in names:
        values = settings(name)
        lines.append("| %s | %s | %s | %s | %s | %s |" % (
            name, MODES[int(float(values["MODE"]))], values["TONE"], values["POWER"], values["IN"], values["OUT"]))
    lines.append("")
    kinds_all = GUITAR_KINDS + BASS_KINDS
    lines.append("Bypassed at the reference level: %s." % ", ".join(
        "%s %.1f LUFS (peaks %.1f dBFS)" % (kind, results["lufs"][None, kind, None], results["peaks"][kind])
        for kind in kinds_all))
    lines.append("")
    lines.append("| Preset | Against bypass at the reference | A2 at -10 dBFS: THD, 2nd, 3rd |")
    lines.append("|---|---|---|")
    for name in names:
        h = results["harmonics"][name]
        lines.append("| %s | %s | %s |" % (
            name, ", ".join("%s %+.2f LU" % (k, against_bypass(results, name, k, None)) for k in kinds_of(name)),
            "%s, %s, %s" % tuple(decibels(v) for v in (thd_db(h), h[0], h[1]))))
    lines.append("")
    lines.append("| Preset | peaks -30 dBFS | peaks -18 dBFS | peaks -10 dBFS | E6 aliasing at -30 / -18 / -10 dBFS |")
    lines.append("|---|---|---|---|---|")
    for name in names:
        cells = []
        for level in LEVELS:
            diffs = [against_bypass(results, name, k, level) for k in kinds_of(name)]
            mean = sum(diffs) / len(diffs)
            cells.append("%+.1f LU" % mean if len(diffs) == 1 else "%+.1f LU (%+.1f to %+.1f)" % (mean, min(diffs), max(diffs)))
        alias = " / ".join(decibels(results["aliasing"][name, level]) for level in LEVELS)
        lines.append("| %s | %s | %s |" % (name, " | ".join(cells), alias))
    return lines


# The measured tables, as docs/presets.md shows them (the settings table
# there has a column of its own).
def measured_rows(lines):
    start = next(i for i, line in enumerate(lines) if line.startswith("Bypassed at the reference level"))
    return [line for line in lines[start:] if line.startswith("| ")]


def print_tsv(names, results):
    print("preset\tkind\tlevel\tagainst bypass (LU)")
    for name in names:
        for kind in kinds_of(name):
            for level in (None,) + LEVELS:
                print("%s\t%s\t%s\t%.3f" % (name, kind, "reference" if level is None else "%g" % level,
                                            against_bypass(results, name, kind, level)))
    for name in names:
        for level in LEVELS:
            print("%s\taliasing\t%g\t%.2f" % (name, level, results["aliasing"][name, level]))
        print("%s\tthd\t%g\t%.2f" % (name, LOW_PEAK, thd_db(results["harmonics"][name])))


def failures_of(names, results):
    failures = []
    for kind in GUITAR_KINDS + BASS_KINDS:
        bypass = results["lufs"][None, kind, None]
        if abs(bypass - results["reference"]) > 0.1:
            failures.append("the %s clip is at %.2f LUFS bypassed, not %.1f" % (kind, bypass, results["reference"]))
    for name in names:
        for kind in kinds_of(name):
            difference = against_bypass(results, name, kind, None) - target_of(name)
            if abs(difference) > TOLERANCE_LU:
                failures.append("%s is %+.2f LU from %s on the %s clip (the limit is %.0f LU)" % (
                    name, difference, "bypass" if target_of(name) == 0.0 else "its boost", kind, TOLERANCE_LU))
        if "Lead" in name.split():
            for level in LEVELS:
                if results["aliasing"][name, level] >= LEAD_ALIASING_DB:
                    failures.append("%s aliases at %.1f dB with an E6 sine peaking at %.0f dBFS (the limit is %.0f dB)"
                                    % (name, results["aliasing"][name, level], level, LEAD_ALIASING_DB))
    failures += ["%s leaves it unchanged" % what for what in results["unchanged"]]
    return failures


def main():
    args = sys.argv[1:]
    option = args[0] if args and args[0] in ("--check", "--tsv") else None
    if option:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    render, loudness = (os.path.abspath(a) for a in args)

    names, results = measure(render, loudness)
    if option == "--tsv":
        print_tsv(names, results)
        return
    lines = table_lines(names, results)
    print("\n".join(lines))
    if option == "--check":
        failures = failures_of(names, results)
        with open(os.path.join(ROOT, "docs", "presets.md"), encoding="utf-8") as f:
            docs = f.read()
        stale = [line for line in measured_rows(lines) if line not in docs]
        if stale:
            failures.append("docs/presets.md does not show what was measured (%d lines differ, the first: %s); "
                            "paste this output's tables in" % (len(stale), stale[0]))
        if failures:
            sys.exit("preset-loudness: " + "; ".join(failures))


if __name__ == "__main__":
    main()
