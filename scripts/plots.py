#!/usr/bin/env python3
"""Helpers of scripts/plots.sh.

plots.py ramp OUT.wav         writes a mono 32-bit float ramp from -2 to 2
plots.py sine HZ OUT.wav [PEAK]
                              writes one second of a mono 32-bit float sine
                              at -15 dBFS RMS (peaks at -12 dBFS), or with
                              its peaks at PEAK dBFS
plots.py pictures DIR DOCS    draws the PNGs from the renders in DIR and
                              prints the path of each one it wrote
"""

import math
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
# The spectra: a low and a high note, each at a low and a high drive
# (TONE, POWER, IN), and at the high drive with the input twice as hot.
# Both notes are whole hertz, so every component of a one-second render,
# harmonic or aliased, falls exactly on a bin and no window smears it.
SINE_PEAK = 10.0 ** (-15.0 / 20.0) * 2.0 ** 0.5
NOTES = (("110", "A2, 110 Hz"), ("1320", "about E6, 1320 Hz"))
DRIVES = (("1", "1", "1"), ("2", "2", "1"), ("2", "2", "2"))
# Loudness against POWER: the strummed-chords clip at the presets'
# reference level, at each POWER, at TONE 1 and 2.
POWERS = tuple("%.1f" % (1.0 + i / 10.0) for i in range(11))
LOUDNESS_TONES = ("1", "2")
# The factory presets' spectra: about E6 at the loudest input level of the
# presets' table.
PRESET_NOTE = "1320"
PRESET_PEAK = "-10"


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


def spectrum_components(samples, fundamental):
    """The render's spectrum sorted into harmonics (DC counted as harmonic
    0), aliased components and noise, in dB against the fundamental.

    A sampled sine of a whole number of hertz repeats after RATE / gcd
    samples, so whatever a memoryless shaper makes of it, harmonics and
    their aliases alike, lies on multiples of gcd hertz; Hiss's noise is
    what falls between them."""
    import numpy

    x = numpy.asarray(samples, dtype=numpy.float64)
    power = numpy.abs(numpy.fft.rfft(x)) ** 2
    bins = numpy.arange(len(power)) * int(RATE) // len(x)  # whole hertz: one-second renders
    f0 = int(fundamental)
    reference = power[f0]
    periodic = bins % math.gcd(f0, int(RATE)) == 0
    harmonic = bins % f0 == 0
    aliased = periodic & ~harmonic
    noise = ~periodic

    # The noise lies under every bin; take its mean out of the aliases'.
    noise_per_bin = power[noise].mean() if noise.any() else 0.0
    alias_power = numpy.maximum(power[aliased] - noise_per_bin, 0.0)

    def db(value):
        return 10.0 * math.log10(value / reference) if value > 0.0 else None

    levels = 10.0 * numpy.log10(numpy.maximum(power / reference, 1e-30))
    shown = levels > -150.0
    return {
        "harmonic": (bins[harmonic & shown], levels[harmonic & shown]),
        "aliased": (bins[aliased & shown], levels[aliased & shown]),
        "noise": (bins[noise & shown], levels[noise & shown]),
        "aliased total": db(alias_power.sum()),
        "aliased strongest": db(alias_power.max()) if alias_power.size else None,
        "noise total": db(power[noise].sum()) if noise.any() else None,
    }


def describe(components):
    """The panel's second title line: how much is not harmonic."""
    total, strongest = components["aliased total"], components["aliased strongest"]
    # Below about -120 dB lies the rounding of single-precision samples.
    if total is None or total < -120.0:
        text = "no aliasing above -120 dB"
    else:
        text = "aliased: %.0f dB in all, strongest %.0f dB" % (total, strongest)
    if components["noise total"] is not None and components["noise total"] > -120.0:
        text += "; noise %.0f dB" % components["noise total"]
    return text


def draw_spectra(folder, docs, plt):
    written = []
    for mode, title in TITLES.items():
        fig, axes = plt.subplots(len(NOTES), len(DRIVES), figsize=(13, 6.4), dpi=100, sharey=True)
        for row, (note, note_label) in enumerate(NOTES):
            for column, (tone, power, gain) in enumerate(DRIVES):
                ax = axes[row][column]
                out = read_wav("%s/sine-%s-%s-%s-%s-%s.wav" % (folder, mode, note, tone, power, gain))[0]
                components = spectrum_components(out, float(note))
                if mode == "hiss":
                    # Only Hiss has noise (above POWER 1); elsewhere the
                    # bins between the periodic ones hold only rounding.
                    freqs, levels = components["noise"]
                    ax.plot(freqs, levels, ".", color="0.6", markersize=1, label="noise (Hiss above POWER 1)")
                freqs, levels = components["harmonic"]
                ax.vlines(freqs, -150, levels, color="tab:blue", linewidth=0.8, label="harmonics")
                freqs, levels = components["aliased"]
                ax.plot(freqs, levels, "x", color="tab:red", markersize=3, label="aliased (not a harmonic)")
                ax.set_xscale("log")
                ax.set_xlim(float(note) / 2.0, RATE / 2.0)
                ax.set_ylim(-150, 10)
                ax.grid(True, alpha=0.3)
                ax.set_title("%s, TONE %s POWER %s IN %s\n%s" % (note_label, tone, power, gain, describe(components)),
                             fontsize=9)
                if column == 0:
                    ax.set_ylabel("dB against the fundamental")
                if row == len(NOTES) - 1:
                    ax.set_xlabel("Hz")
        axes[0][0].legend(loc="lower left", fontsize=8, markerscale=2)
        fig.suptitle("%s: a sine at -15 dBFS RMS (peaks at -12 dBFS) through it, OUT 1" % title)
        fig.tight_layout()
        path = "%s/harmonics-%s.png" % (docs, mode)
        fig.savefig(path)
        plt.close(fig)
        written.append(path)
    return written


def read_loudness(path):
    levels = {}
    with open(path) as f:
        for line in f:
            value, name = line.rstrip("\n").split("\t")
            levels[name.rsplit("/", 1)[-1][:-len(".wav")]] = float(value)
    return levels


def peak_dbfs(path):
    return 20.0 * math.log10(max(abs(v) for v in read_wav(path)[0]))


def draw_loudness(folder, docs, plt):
    levels = read_loudness(folder + "/loudness.txt")
    bypass = levels["clip-bypass"]
    fig, axes = plt.subplots(1, len(TITLES), figsize=(10, 3.8), dpi=100, sharey=True)
    for ax, (mode, title) in zip(axes, TITLES.items()):
        for tone in LOUDNESS_TONES:
            ax.plot([float(p) for p in POWERS], [levels["clip-%s-%s-%s" % (mode, tone, p)] for p in POWERS],
                    marker="o", markersize=3, label="TONE %s" % tone)
        ax.axhline(bypass, color="black", linestyle="--", linewidth=1, label="bypassed")
        ax.set_title(title)
        ax.set_xlabel("POWER")
        ax.grid(True, alpha=0.3)
    axes[0].set_ylabel("integrated loudness, LUFS")
    axes[0].legend(loc="center right", fontsize=8)
    fig.suptitle("Loudness against POWER (IN 1, OUT 1) of the strummed-chords clip,\n"
                 "bypassed %.1f LUFS with peaks at %.1f dBFS (a guitar plugged straight in)"
                 % (bypass, peak_dbfs(folder + "/clip.wav")), fontsize=11)
    fig.tight_layout()
    path = docs + "/loudness-power.png"
    fig.savefig(path)
    plt.close(fig)
    return [path]


def read_presets(path):
    """scripts/preset-loudness.py --tsv: against bypass by (preset, clip,
    level), and the aliasing by (preset, level)."""
    loudness, aliasing = {}, {}
    with open(path) as f:
        next(f)
        for line in f:
            name, kind, level, value = line.rstrip("\n").split("\t")
            if kind == "aliasing":
                aliasing[name, float(level)] = float(value)
            elif kind != "thd":
                loudness.setdefault(name, {})[kind, level] = float(value)
    return loudness, aliasing


def draw_presets_loudness(folder, docs, plt):
    loudness, _ = read_presets(folder + "/presets.tsv")
    levels = ("-30", "-18", "-10")
    fig, ax = plt.subplots(figsize=(9, 5.2), dpi=100)
    ax.axhspan(-1.0, 1.0, color="0.9", label="within 1 LU of bypass")
    markers = "osD^v<>ph*"
    for i, (name, values) in enumerate(sorted(loudness.items())):
        kinds = list(dict.fromkeys(kind for kind, _ in values))
        x = [float(level) for level in levels] + [0.0]
        means, lows, highs = [], [], []
        for level in levels + ("reference",):
            diffs = [values[kind, level] for kind in kinds]
            means.append(sum(diffs) / len(diffs))
            lows.append(means[-1] - min(diffs))
            highs.append(max(diffs) - means[-1])
        x[-1] = -4.0  # the reference, drawn apart at the right
        ax.errorbar([v + 0.12 * (i - 4) for v in x], means, yerr=[lows, highs], marker=markers[i % len(markers)],
                    markersize=4, capsize=2, linewidth=1,
                    label="%s (%s)" % (name, ", ".join(kinds)))
    ax.set_xticks([-30, -18, -10, -4])
    ax.set_xticklabels(["peaks\n-30 dBFS", "peaks\n-18 dBFS", "peaks\n-10 dBFS", "reference\n-26 LUFS bypassed"])
    ax.set_ylabel("loudness against bypass, LU")
    ax.grid(True, alpha=0.3)
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8)
    ax.set_title("The factory presets against bypass at each input level: the mean over the clips,\n"
                 "the bars from the quietest to the loudest clip (notes, chords, riff; bass for the bass preset)",
                 fontsize=10)
    fig.tight_layout()
    path = docs + "/loudness-presets.png"
    fig.savefig(path)
    plt.close(fig)
    return [path]


def draw_presets_e6(folder, docs, plt):
    with open(folder + "/preset-names.txt") as f:
        names = [line.rstrip("\n") for line in f if line.strip()]
    columns = 3
    rows = (len(names) + columns - 1) // columns
    fig, axes = plt.subplots(rows, columns, figsize=(13, 2.9 * rows), dpi=100, sharey=True, squeeze=False)
    for i, name in enumerate(names):
        ax = axes[i // columns][i % columns]
        out = read_wav("%s/preset-e6-%d.wav" % (folder, i))[0]
        components = spectrum_components(out, float(PRESET_NOTE))
        freqs, levels = components["harmonic"]
        ax.vlines(freqs, -150, levels, color="tab:blue", linewidth=0.8, label="harmonics")
        freqs, levels = components["aliased"]
        ax.plot(freqs, levels, "x", color="tab:red", markersize=3, label="aliased (not a harmonic)")
        ax.set_xscale("log")
        ax.set_xlim(float(PRESET_NOTE) / 2.0, RATE / 2.0)
        ax.set_ylim(-150, 10)
        ax.grid(True, alpha=0.3)
        ax.set_title("%s\n%s" % (name, describe(components)), fontsize=9)
        if i % columns == 0:
            ax.set_ylabel("dB against the fundamental")
        if i // columns == rows - 1:
            ax.set_xlabel("Hz")
    for j in range(len(names), rows * columns):
        axes[j // columns][j % columns].axis("off")
    axes[0][0].legend(loc="lower left", fontsize=8, markerscale=2)
    fig.suptitle("The factory presets: about E6 (1320 Hz), peaks at %s dBFS, through each" % PRESET_PEAK)
    fig.tight_layout()
    path = docs + "/harmonics-presets.png"
    fig.savefig(path)
    plt.close(fig)
    return [path]


def pictures(folder, docs):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    written = []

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
        written.append("%s/transfer-%s.png" % (docs, mode))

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
    written.append(docs + "/demo-waveform.png")

    written += draw_spectra(folder, docs, plt)
    written += draw_loudness(folder, docs, plt)
    written += draw_presets_loudness(folder, docs, plt)
    written += draw_presets_e6(folder, docs, plt)
    for path in written:
        print(path)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "ramp":
        n = RAMP_SAMPLES
        write_float_wav(sys.argv[2], [-2.0 + 4.0 * i / (n - 1) for i in range(n)])
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "sine":
        hz = float(sys.argv[2])
        peak = SINE_PEAK if len(sys.argv) == 4 else 10.0 ** (float(sys.argv[4]) / 20.0)
        write_float_wav(sys.argv[3], [peak * math.sin(2.0 * math.pi * hz * i / RATE) for i in range(RATE)])
    elif len(sys.argv) == 4 and sys.argv[1] == "pictures":
        pictures(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
