#!/usr/bin/env python3
"""Measures the factory presets' loudness against bypass.

Usage: preset-loudness.py [--check] RENDER LOUDNESS

RENDER is the built snarlix-render, LOUDNESS the built snarlix-loudness
(build/tools/snarlix-render and build/tests/snarlix-loudness).

Makes the DI-level guitar clip (make-demo-clip.py --di), renders it
bypassed and through every preset of Resources/presets, loaded by name
from the preset folder that the renderer's plug-in instance creates in a
scratch HOME, measures each render's integrated loudness (EBU R128) and
prints the table in Markdown. With --check it fails when a preset's
loudness is more than 1 LU away from bypass, or when a preset plays the
clip unchanged (a preset that did not take would pass for level-matched).
"""

import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRESETS = os.path.join(ROOT, "Resources", "presets")
MODES = ("Crunch", "Potato", "Hiss")
TOLERANCE_LU = 1.0


def settings(path):
    """The preset file's parameters by ID, as the strings it holds."""
    root = ElementTree.parse(path).getroot()
    return {p.get("id"): p.get("value") for p in root.iter("PARAM")}


def main():
    args = sys.argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    render, loudness = (os.path.abspath(a) for a in args)

    names = sorted((f[:-4] for f in os.listdir(PRESETS) if f.endswith(".fxp")), key=lambda n: (n.upper(), n))
    if not names:
        sys.exit("preset-loudness: no presets in %s" % PRESETS)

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

        clip = os.path.join(scratch, "clip.wav")
        run([sys.executable, os.path.join(ROOT, "scripts", "make-demo-clip.py"), "--di", clip])
        renders = [os.path.join(scratch, "bypass.wav")]
        run([render, "--bypass", clip, renders[0]])
        for i, name in enumerate(names):
            renders.append(os.path.join(scratch, "preset-%d.wav" % i))
            run([render, "--preset", name, clip, renders[-1]])

        levels = [float(line.split("\t")[0]) for line in run([loudness] + renders).splitlines()]
        with open(renders[0], "rb") as f:
            bypassed = f.read()
        unchanged = []
        for name, path in zip(names, renders[1:]):
            with open(path, "rb") as f:
                if f.read() == bypassed:
                    unchanged.append(name)

    bypass = levels[0]
    print("| Preset | Mode | TONE | POWER | IN | OUT | Loudness | Against bypass |")
    print("|---|---|---|---|---|---|---|---|")
    print("| (bypassed) | | | | | | %.1f LUFS | |" % bypass)
    failures = []
    for name, level in zip(names, levels[1:]):
        values = settings(os.path.join(PRESETS, name + ".fxp"))
        difference = level - bypass
        print("| %s | %s | %s | %s | %s | %s | %.1f LUFS | %+.2f LU |" % (
            name, MODES[int(float(values["MODE"]))], values["TONE"], values["POWER"],
            values["IN"], values["OUT"], level, difference))
        if abs(difference) > TOLERANCE_LU:
            failures.append("%s is %+.2f LU from bypass" % (name, difference))

    failures += ["%s leaves the clip unchanged" % name for name in unchanged]
    if check and failures:
        sys.exit("preset-loudness: %s (the limit is %.0f LU)" % ("; ".join(failures), TOLERANCE_LU))


if __name__ == "__main__":
    main()
