#!/usr/bin/env python3
"""Renders one input through the Linux and the Windows snarlix-render (the
Windows one under Wine) and tells, per setting, how far the two outputs are
apart: the share of samples that differ, the largest difference in units in
the last place and in absolute value. Run by scripts/windows-exactness.sh."""
import math
import os
import struct
import subprocess
import sys
import tempfile


def write_float_wav(path, channels, frames, rate=48000):
    data = b"".join(struct.pack("<%df" % channels, *frame) for frame in frames)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_float_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    at = 12
    while at < len(blob):
        chunk, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        if chunk == b"data":
            raw = blob[at + 8:at + 8 + size]
            return struct.unpack("<%df" % (len(raw) // 4), raw)
        at += 8 + size + (size & 1)
    raise SystemExit("no data chunk in " + path)


def ordered(x):
    # Float bits as integers that count up with the value, for ULP distances.
    b = struct.unpack("<i", struct.pack("<f", x))[0]
    return b if b >= 0 else -(b & 0x7FFFFFFF)


def main():
    linux_tool, windows_tool, wine = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="snarlix-exactness-")
    source = os.path.join(work, "in.wav")
    # A stereo ramp from -2 to 2 (mirrored, halved on the right) and a
    # plucked-like decaying tone: 100,000 frames.
    frames = []
    n = 100000
    for i in range(n):
        ramp = -2.0 + 4.0 * i / (n - 1)
        tone = 1.2 * math.exp(-3.0 * (i % 25000) / 25000.0) * math.sin(2 * math.pi * 110.0 * i / 48000.0)
        frames.append((ramp, tone - 0.5 * ramp * 0.25))
    write_float_wav(source, 2, frames)

    cases = [
        ("Crunch, defaults", []),
        ("Crunch, TONE 1.6 POWER 1.8 IN 2", ["--tone", "1.6", "--power", "1.8", "--in", "2"]),
        ("Potato, defaults", ["--mode", "potato"]),
        ("Potato, TONE 1.9 POWER 1.5 IN 3", ["--mode", "potato", "--tone", "1.9", "--power", "1.5", "--in", "3"]),
        ("Hiss, POWER 1 (no noise), TONE 1.5", ["--mode", "hiss", "--tone", "1.5"]),
        ("Hiss, POWER 1 (no noise), TONE 2 IN 0.5", ["--mode", "hiss", "--tone", "2", "--in", "0.5"]),
        # Above POWER 1 the noise comes from each platform's own generator.
        ("Hiss, POWER 2 (the platforms' own noise)", ["--mode", "hiss", "--power", "2"]),
        ("Bypass", ["--bypass", "--mode", "potato"]),
    ]
    print("| Setting | Samples that differ | Largest difference (ULP) | Largest difference (absolute) |")
    print("|---|---|---|---|")
    for name, args in cases:
        linux_out = os.path.join(work, "linux.wav")
        windows_out = os.path.join(work, "windows.wav")
        subprocess.run([linux_tool] + args + [source, linux_out], check=True)
        subprocess.run([wine, windows_tool] + args + ["Z:" + source, "Z:" + windows_out], check=True)
        a, b = read_float_wav(linux_out), read_float_wav(windows_out)
        assert len(a) == len(b)
        differing = sum(1 for x, y in zip(a, b) if x != y)
        ulp = max(abs(ordered(x) - ordered(y)) for x, y in zip(a, b))
        absolute = max(abs(x - y) for x, y in zip(a, b))
        print("| %s | %.1f %% | %d | %.3g |" % (name, 100.0 * differing / len(a), ulp, absolute))


if __name__ == "__main__":
    main()
