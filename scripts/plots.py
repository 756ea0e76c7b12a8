#!/usr/bin/env python3
"""Helpers of scripts/plots.sh.

plots.py ramp OUT.wav         writes a mono 32-bit float ramp from -2 to 2
plots.py pictures DIR DOCS    draws the PNGs from the renders in DIR
"""

import struct
import sys

RATE = 48000
RAMP_SAMPLES = 8001
SETTINGS = (("1", "1"), ("1.5", "1.5"), ("2", "2"))
TITLES = {
    "crunch": "Crunch",
    "potato": "Potato",
    "hiss": "Hiss",
}


def write_float_wav(path, samples):
    data = struct.pack("<%df" % len(samples), *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, RATE, RATE * 4, 4, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as out:
        out.write(header + data)


def read_wav(path):
    """Channels of a PCM 16/24-bit or float 32-bit WAV as lists of floats."""
    with open(path, "rb") as f:
        blob = f.read()
    pos = 12
    fmt = None
    while pos + 8 <= len(blob):
        chunk, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, bits)
        elif chunk == b"data":
            tag, channels, bits = fmt
            if tag == 3 and bits == 32:
                values = struct.unpack("<%df" % (len(body) // 4), body)
            elif bits == 16:
                values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(body) // 2), body)]
            elif bits == 24:
                values = []
                for i in range(0, len(body) - 2, 3):
                    v = int.from_bytes(body[i:i + 3], "little", signed=True)
                    values.append(v / 8388608.0)
            else:
                raise SystemExit("unsupported WAV: %s" % path)
            return [list(values[c::channels]) for c in range(channels)]
        pos += 8 + size + (size & 1)
    raise SystemExit("no audio in %s" % path)


def pictures(folder, docs):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    ramp = read_wav(folder + "/ramp.wav")[0]
    for mode, title in TITLES.items():
        fig, ax = plt.subplots(figsize=(6, 4), dpi=100)
        for tone, power in SETTINGS:
            out = read_wav("%s/%s-%s-%s.wav" % (folder, mode, tone, power))[0]
            style = dict(marker=".", markersize=1.5, linestyle="none") if mode == "hiss" else dict(linewidth=1.4)
            ax.plot(ramp, out, label="TONE %s, POWER %s" % (tone, power), **style)
        ax.set_title("%s: output against input (IN 1, OUT 1)" % title)
        ax.set_xlabel("input sample")
        ax.set_ylabel("output sample")
        ax.set_xlim(-2, 2)
        ax.set_ylim(-1.1, 1.1)
        ax.grid(True, alpha=0.3)
        ax.legend(loc="lower right", fontsize=8, markerscale=6)
        fig.tight_layout()
        fig.savefig("%s/transfer-%s.png" % (docs, mode))
        plt.close(fig)

    before = read_wav(folder + "/demo-clip.wav")[0]
    after = read_wav(folder + "/demo-snarlix.wav")[0]
    seconds = [i / RATE for i in range(len(before))]
    fig, axes = plt.subplots(2, 1, figsize=(8, 4.5), dpi=100, sharex=True)
    for ax, samples, label in ((axes[0], before, "demo clip (left channel)"),
                               (axes[1], after, "through Snarlix, default settings (Crunch)")):
        ax.plot(seconds, samples, linewidth=0.4)
        ax.set_ylim(-1.05, 1.05)
        ax.set_title(label, fontsize=10)
        ax.grid(True, alpha=0.3)
    axes[1].set_xlabel("seconds")
    fig.tight_layout()
    fig.savefig(docs + "/demo-waveform.png")
    plt.close(fig)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "ramp":
        n = RAMP_SAMPLES
        write_float_wav(sys.argv[2], [-2.0 + 4.0 * i / (n - 1) for i in range(n)])
    elif len(sys.argv) == 4 and sys.argv[1] == "pictures":
        pictures(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
