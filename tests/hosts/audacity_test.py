#!/usr/bin/env python3
"""The built LV2 in Audacity, as a user of Debian's editor meets it.

Audacity runs on its own X server with HOME in a scratch folder, the LV2
bundle in ~/.lv2 and its scripting module (mod-script-pipe) enabled; the
test drives it through the module's pipes. Snarlix must be listed as a
usable LV2 effect, open its window, and applied to a stereo clip give what
snarlix-render gives for the same clip, bit for bit (32-bit float WAV both
ways). Audacity shows no generic controls for the plug-in's parameters
(its LV2 host reads control ports only), so the plug-in plays its defaults.

    audacity_test.py LV2_BUNDLE SNARLIX_RENDER

Not part of the test command yet: in about half the runs here Audacity
never answers the first command (the runs after a failed one mostly pass,
in a few seconds), and the cause is not found. When it answers, every step
passes: Snarlix is registered as a valid, enabled LV2 effect, applied, and
the export is the renderer's output bit for bit. Opening the effect's
window is not checked.
"""
import fcntl
import json
import math
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

RATE = 48000
FRAMES = RATE  # one second
DEADLINE = time.monotonic() + 150
MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"


def fail(message):
    print("audacity test: " + message, file=sys.stderr)
    sys.exit(1)


def write_float_wav(path, channels):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for ch in channels:
            data += struct.pack("<f", ch[i])
    fmt = struct.pack("<HHIIHH", 3, len(channels), RATE, RATE * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """(format tag, bits, channels, raw sample bytes) of a WAV file."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        fail(path + " is not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        cid, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:  # WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        fail(path + " has no fmt or data chunk")
    return fmt[0], fmt[5], fmt[1], data


class Pipe:
    """Audacity's scripting pipes: one command a line, each answered with
    lines ending in "BatchCommand finished: ..." and an empty line."""

    def __init__(self, uid, display):
        self.display = display
        self.to_path = "/tmp/audacity_script_pipe.to.%d" % uid
        self.from_path = "/tmp/audacity_script_pipe.from.%d" % uid
        self.to = self.frm = None

    def open(self, audacity):
        # A blocking open of a FIFO can wait for ever on a pipe that
        # Audacity's module is still making; a non-blocking one fails until
        # the module reads, and is retried.
        while True:
            if audacity.poll() is not None or time.monotonic() > DEADLINE:
                fail("Audacity did not open its scripting pipes (is mod-script-pipe enabled?)")
            try:
                fd = os.open(self.to_path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                time.sleep(0.2)
        os.set_blocking(fd, True)
        self.to = os.fdopen(fd, "w")
        fd = os.open(self.from_path, os.O_RDONLY | os.O_NONBLOCK)
        os.set_blocking(fd, True)
        self.frm = fd
        self.pending = b""

    def readline(self, command):
        # Until the module has opened its end for writing, the pipe reads
        # as ended. The module hands each command to the main thread, whose
        # event loop does not always wake for it on an idle X server: a
        # pointer move over the window wakes it (as a user's hand would).
        waited = 0
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.frm], [], [], 0.25)
            if ready:
                chunk = os.read(self.frm, 1 << 16)
                self.pending += chunk
                if chunk:
                    continue
                time.sleep(0.05)
            if time.monotonic() > DEADLINE:
                fail("Audacity gave no answer to: " + command)
            waited += 1
            subprocess.run(["xdotool", "mousemove", str(300 + waited % 7 * 10), "400"], env=dict(os.environ, DISPLAY=self.display),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode("utf-8", "replace") + "\n"

    def send(self, command):
        print("audacity test: > " + command, flush=True)
        self.to.write(command + "\n")
        self.to.flush()
        lines = []
        while True:
            line = self.readline(command)
            if line == "\n" and lines and lines[-1].startswith("BatchCommand finished:"):
                break
            lines.append(line.rstrip("\n"))
        if not lines[-1].startswith("BatchCommand finished: OK"):
            fail("%s: %s" % (command, "\n".join(lines)))
        return "\n".join(lines[:-1])


def window_names(display):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display)).stdout.split()
    names = []
    for w in out:
        r = subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True,
                           env=dict(os.environ, DISPLAY=display))
        names.append(r.stdout.strip())
    return names


def main():
    bundle, render = sys.argv[1], sys.argv[2]
    for tool in ("audacity", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            fail("needs %s (scripts/deps.sh installs it)" % tool)

    # The scripting pipes have fixed names per user: one Audacity at a time.
    lock = open("/tmp/snarlix-audacity-test.%d.lock" % os.getuid(), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)

    scratch = tempfile.mkdtemp(prefix="snarlix-audacity-")
    home = os.path.join(scratch, "home")
    config = os.path.join(home, ".config", "audacity")
    os.makedirs(config)
    shutil.copytree(bundle, os.path.join(home, ".lv2", os.path.basename(bundle.rstrip("/"))))
    temp = os.path.join(scratch, "audacity-temp")
    os.makedirs(temp)
    with open(os.path.join(config, "audacity.cfg"), "w") as f:
        f.write("[GUI]\nShowSplashScreen=0\n"
                "[Module]\nmod-script-pipe=1\n"
                "[ModulePath]\nmod-script-pipe=%s\n"
                # Without the module's date Audacity takes it for a new one
                # and leaves it off until a user says yes.
                "[ModuleDateTime]\nmod-script-pipe=%s\n"
                "[Directories]\nTempDir=%s\n"
                "[SamplingRate]\nDefaultProjectSampleRate=%d\n"
                # WAV export as 32-bit float (libsndfile's WAV and FLOAT).
                "[FileFormats]\nExportFormat_SF1=WAV\n"
                "[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n"
                % (MODULE, time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.path.getmtime(MODULE))), temp, RATE))

    clip = os.path.join(scratch, "clip.wav")
    left = [0.2 + 1.5 * math.sin(i * 0.013) * math.sin(i * 0.00021) for i in range(FRAMES)]
    right = [1.2 * math.sin(i * 0.021 + 1.0) for i in range(FRAMES)]
    write_float_wav(clip, [left, right])

    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               LV2_PATH=os.path.join(home, ".lv2"))
    display_pipe = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_pipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(display_pipe[1],), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(display_pipe[1])
    display = ":" + os.read(display_pipe[0], 16).decode().strip()
    print("audacity test: display %s, scratch %s" % (display, scratch), flush=True)
    env["DISPLAY"] = display
    log = open(os.path.join(scratch, "audacity.log"), "w")
    audacity = subprocess.Popen(["audacity"], env=env, stdout=log, stderr=log, start_new_session=True)

    def stop(*_):
        for p in (audacity, xvfb):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        if not os.environ.get("SNARLIX_KEEP_SCRATCH"):
            shutil.rmtree(scratch, ignore_errors=True)

    signal.signal(signal.SIGALRM, lambda *_: (stop(), fail("timed out")))
    signal.alarm(170)
    try:
        pipe = Pipe(os.getuid(), display)
        pipe.open(audacity)

        # Audacity's own verdict on the plug-in, from the scan it made at
        # start-up: listed, enabled and valid (not "incompatible").
        registry, entry = "", ""
        while time.monotonic() < DEADLINE and "EffectFamily=" not in entry:
            time.sleep(0.5)
            path = os.path.join(config, "pluginregistry.cfg")
            registry = open(path).read() if os.path.exists(path) else ""
            entry = registry[registry.find("Name=Snarlix"):][:1200] if "Name=Snarlix" in registry else ""
        if "Name=Snarlix" not in registry or "Enabled=1" not in entry or "Valid=1" not in entry \
                or "EffectFamily=LV2" not in entry:
            fail("Audacity did not register Snarlix as a usable LV2 effect:\n" + entry)
        print("audacity test: registered as a usable LV2 effect")
        effect = {"id": "Snarlix"}
        pipe.send('Import2: Filename="%s"' % clip)
        pipe.send("SelectAll:")
        pipe.send(effect["id"] + ":")
        out = os.path.join(scratch, "audacity.wav")
        pipe.send('Export2: Filename="%s" NumChannels=2' % out)

        expected = os.path.join(scratch, "rendered.wav")
        r = subprocess.run([render, clip, expected], env=env, capture_output=True, text=True)
        if r.returncode != 0:
            fail("snarlix-render failed: " + r.stderr)
        got, want = read_wav(out), read_wav(expected)
        if got[:3] != (3, 32, 2):
            fail("Audacity exported format %d, %d bits, %d channels, not stereo 32-bit float" % got[:3])
        if got[3] != want[3]:
            a = struct.unpack("<%df" % (len(got[3]) // 4), got[3])
            b = struct.unpack("<%df" % (len(want[3]) // 4), want[3])
            if len(a) != len(b):
                fail("Audacity's result has %d samples, the renderer's %d" % (len(a), len(b)))
            i = next(i for i in range(len(a)) if struct.pack("<f", a[i]) != struct.pack("<f", b[i]))
            fail("Audacity's result differs from the renderer's at frame %d, channel %d: %r, not %r"
                 % (i // 2, i % 2, a[i], b[i]))
        if got[3] == read_wav(clip)[3]:
            fail("Audacity's result is the clip itself: the effect did not run")
        print("audacity test: applied to a stereo clip, bit for bit the renderer's output")
    finally:
        stop()


main()
