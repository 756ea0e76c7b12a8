#!/usr/bin/env python3
"""The built LV2 in Audacity, as a user of Debian's editor meets it.

Audacity runs on its own X server with HOME in a scratch folder and the LV2
bundle in ~/.lv2. A first start finds and checks the plug-in; Snarlix must
then be in Audacity's plug-in registry as a valid, enabled LV2 effect. A
second start, with Audacity's scripting module (mod-script-pipe) enabled,
is driven through the module's pipes: a stereo clip is imported, Snarlix
applied and the result exported, and that must be what snarlix-render
gives for the same clip, bit for bit (32-bit float WAV both ways).
Audacity shows no generic controls for the plug-in's parameters (its LV2
host reads control ports only), so the plug-in plays its defaults. Then
the effect's window is opened from the Effect menu with the keyboard, as a
user would, and closed with Escape, and Audacity must go on taking
commands. Audacity 3.2.4 shows its own plain window there (the plug-in's
latency, freewheel and enabled ports), not the plug-in's editor: graphical
mode is on and Audacity asks suil for the plug-in's X11 UI, but it has set
SUIL_MODULE_DIR to an empty string in its own environment (whatever the
user's was), so suil looks for its X11-in-GTK wrapper at
/libsuil_x11_in_gtk3.so, fails, and Audacity falls back to the plain
window. The test checks that the window opens and closes, not what it
shows.

    audacity_test.py LV2_BUNDLE SNARLIX_RENDER
"""
import fcntl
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
# Set once the lock is held; every wait ends by then, and an alarm a little
# later ends the run in any case (the ctest timeout is longer still).
DEADLINE = None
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
        # as ended.
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.frm], [], [], 0.25)
            if ready:
                chunk = os.read(self.frm, 1 << 16)
                self.pending += chunk
                if not chunk:
                    time.sleep(0.05)
            if time.monotonic() > DEADLINE:
                fail("Audacity gave no answer to: %s (windows: %s)" % (command, ", ".join(window_names(self.display))))
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode("utf-8", "replace") + "\n"

    def ask(self, command, probe=False):
        """The answer's lines. A command's own output may begin with an
        empty line; with probe, a command whose output never does, an
        empty first line is the whole answer (None): not taken."""
        print("audacity test: > " + command, flush=True)
        self.to.write(command + "\n")
        self.to.flush()
        lines = []
        while True:
            line = self.readline(command)
            if probe and line == "\n" and not lines:
                return None
            if line == "\n" and lines and lines[-1].startswith("BatchCommand finished:"):
                return lines
            lines.append(line.rstrip("\n"))

    def wait_until_ready(self):
        # The module reads commands as soon as Audacity loads it, well
        # before Audacity has a project to run them in; until then it
        # answers each with an empty line alone and runs nothing, and a
        # script waiting for the rest of the answer waits for ever. A
        # command that echoes a text of its own shows when Audacity takes
        # them, and that the answer read is this command's.
        for n in range(1, 1000):
            lines = self.ask('Message: Text="ready %d"' % n, probe=True)
            if lines is None:
                time.sleep(0.25)
            elif "ready %d" % n in lines and lines[-1].startswith("BatchCommand finished: OK"):
                return n
        fail("Audacity never took a command")

    def send(self, command):
        lines = self.ask(command)
        if not lines[-1].startswith("BatchCommand finished: OK"):
            fail("%s: %s" % (command, "\n".join(lines)))
        return "\n".join(lines[:-1])


class Xdo:
    """xdotool on the test's own display."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True,
                              timeout=20).stdout

    def visible(self, name):
        return self.run("search", "--onlyvisible", "--name", "^%s$" % name).split()

    def wait_for(self, condition, what):
        end = min(time.monotonic() + 20, DEADLINE)
        while time.monotonic() < end:
            found = condition()
            if found:
                return found
            time.sleep(0.2)
        fail("no sign of %s (windows: %s)" % (what, ", ".join(window_names(self.env["DISPLAY"]))))


def window_names(display):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display)).stdout.split()
    names = []
    for w in out:
        r = subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True,
                           env=dict(os.environ, DISPLAY=display))
        names.append(r.stdout.strip())
    return names


def write_config(config, version, temp, script_pipe):
    with open(os.path.join(config, "audacity.cfg"), "w") as f:
        f.write(
            # Settings without the version that wrote them are taken for an
            # older Audacity's, whose upgrade deletes ShowSplashScreen (to
            # greet the user again) and shows the welcome window.
            "[Version]\nMajor=%s\nMinor=%s\nMicro=%s\n"
            "[GUI]\nShowSplashScreen=0\n"
            "[Locale]\nLanguage=en\n"
            "[Module]\nmod-script-pipe=%d\n"
            "[ModulePath]\nmod-script-pipe=%s\n"
            # Without the module's date Audacity takes it for a new one
            # and leaves it off until a user says yes.
            "[ModuleDateTime]\nmod-script-pipe=%s\n"
            "[Directories]\nTempDir=%s\n"
            "[SamplingRate]\nDefaultProjectSampleRate=%d\n"
            # WAV export as 32-bit float (libsndfile's WAV and FLOAT).
            "[FileFormats]\nExportFormat_SF1=WAV\n"
            "[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n"
            % (tuple(version) + (1 if script_pipe else 0, MODULE,
               time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.path.getmtime(MODULE))), temp, RATE)))


def checkers(pid):
    """The plug-in checking processes ("audacity --host PORT") that
    Audacity process pid runs."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                args = f.read().split(b"\0")
        except (OSError, ValueError, IndexError):
            continue
        if ppid == pid and b"--host" in args:
            found.append(int(entry))
    return found


def main():
    bundle, render = sys.argv[1], sys.argv[2]
    for tool in ("audacity", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            fail("needs %s (scripts/deps.sh installs it)" % tool)

    # The scripting pipes have fixed names per user: one Audacity at a time.
    lock = open("/tmp/snarlix-audacity-test.%d.lock" % os.getuid(), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    global DEADLINE
    DEADLINE = time.monotonic() + 100

    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "audacity"], capture_output=True, text=True)
    version = r.stdout.split("+")[0].split("-")[0].split(".")
    if r.returncode != 0 or len(version) != 3 or not all(v.isdigit() for v in version):
        fail("needs Debian's audacity package (scripts/deps.sh installs it)")

    scratch = tempfile.mkdtemp(prefix="snarlix-audacity-")
    home = os.path.join(scratch, "home")
    config = os.path.join(home, ".config", "audacity")
    os.makedirs(config)
    shutil.copytree(bundle, os.path.join(home, ".lv2", os.path.basename(bundle.rstrip("/"))))
    temp = os.path.join(scratch, "audacity-temp")

    clip = os.path.join(scratch, "clip.wav")
    left = [0.2 + 1.5 * math.sin(i * 0.013) * math.sin(i * 0.00021) for i in range(FRAMES)]
    right = [1.2 * math.sin(i * 0.021 + 1.0) for i in range(FRAMES)]
    write_float_wav(clip, [left, right])

    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    # Found in ~/.lv2 as a user's plug-in is, with no LV2_PATH to help.
    env.pop("LV2_PATH", None)
    # Audacity plays nothing here: its audio layer neither joins the JACK
    # servers other tests run nor starts one that outlives the test.
    env.update(JACK_NO_START_SERVER="1", JACK_DEFAULT_SERVER="snarlix-audacity-test-%d" % os.getpid())
    display_pipe = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_pipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(display_pipe[1],), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(display_pipe[1])
    display = ":" + os.read(display_pipe[0], 16).decode().strip()
    print("audacity test: display %s, scratch %s" % (display, scratch), flush=True)
    env["DISPLAY"] = display
    log = open(os.path.join(scratch, "audacity.log"), "w")
    running = []

    def start(script_pipe):
        # A fresh settings file and temporary folder for each start; the
        # plug-in registry and settings stay.
        shutil.rmtree(temp, ignore_errors=True)
        os.makedirs(temp)
        write_config(config, version, temp, script_pipe)
        running.append(subprocess.Popen(["audacity"], env=env, stdout=log, stderr=log, start_new_session=True))
        return running[-1]

    def stop(*_):
        # Also called from the alarm's handler, which may interrupt a
        # Popen.poll(): waitpid itself, since Popen's own wait would wait for
        # the lock that poll holds.
        for p in running + [xvfb]:
            try:
                os.killpg(p.pid, signal.SIGKILL)
                os.waitpid(p.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        if not os.environ.get("SNARLIX_KEEP_SCRATCH"):
            shutil.rmtree(scratch, ignore_errors=True)

    signal.signal(signal.SIGALRM, lambda *_: (stop(), fail("timed out")))
    signal.signal(signal.SIGTERM, lambda *_: (stop(), fail("stopped")))
    signal.alarm(120)
    try:
        # Audacity checks a plug-in it has not seen before in a second
        # process of its own ("audacity --host PORT"), which loads the
        # enabled modules too: its mod-script-pipe deletes the pipes the
        # first process made and makes its own under the same names, and
        # dies with them when the check is done. A script that connects
        # after that talks to nobody. So the first start, without the
        # scripting module, only scans; the second, with it, finds the
        # plug-in registered and starts no checker.
        audacity = start(script_pipe=False)
        # Audacity's own verdict on the plug-in, from that scan: listed,
        # enabled and valid (not "incompatible").
        path = os.path.join(config, "pluginregistry.cfg")

        def snarlix_entry():
            registry = open(path).read() if os.path.exists(path) else ""
            return registry[registry.find("Name=Snarlix"):][:1200] if "Name=Snarlix" in registry else None

        while "EffectFamily=" not in (snarlix_entry() or "") or checkers(audacity.pid):
            if audacity.poll() is not None or time.monotonic() > DEADLINE:
                break
            time.sleep(0.25)
        # Audacity rewrites the registry in place: read it once more when
        # that is surely over.
        time.sleep(0.5)
        entry = snarlix_entry()
        os.killpg(audacity.pid, signal.SIGKILL)
        os.waitpid(audacity.pid, 0)
        if entry is None or "Enabled=1" not in entry or "Valid=1" not in entry or "EffectFamily=LV2" not in entry:
            fail("Audacity did not register Snarlix as a usable LV2 effect:\n%s" % entry)
        print("audacity test: registered as a usable LV2 effect", flush=True)

        audacity = start(script_pipe=True)
        pipe = Pipe(os.getuid(), display)
        pipe.open(audacity)
        if checkers(audacity.pid):
            fail("Audacity checks the registered plug-in again at start-up")
        print("audacity test: takes commands after %d tries" % pipe.wait_until_ready(), flush=True)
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
        print("audacity test: applied to a stereo clip, bit for bit the renderer's output", flush=True)

        # The effect's window, as a user opens it: the Effect menu's last
        # entry (the only plug-in after the built-in groups), closed again
        # with Escape, which cancels it.
        xdo = Xdo(display)
        project = xdo.wait_for(lambda: xdo.visible("clip"), "the project window")[0]
        xdo.run("windowfocus", "--sync", project)
        xdo.run("key", "--clearmodifiers", "alt+c")
        time.sleep(0.5)
        xdo.run("key", "Up")
        time.sleep(0.3)
        xdo.run("key", "Return")
        window = xdo.wait_for(lambda: xdo.visible("Snarlix"), "the effect's window")[0]
        geometry = xdo.run("getwindowgeometry", window).split("Geometry:")[-1].strip()
        print("audacity test: the effect's window opens (%s)" % geometry, flush=True)
        xdo.run("windowfocus", "--sync", window)
        xdo.run("key", "Escape")
        xdo.wait_for(lambda: not xdo.visible("Snarlix"), "the effect's window to close")
        pipe.wait_until_ready()
        print("audacity test: the effect's window closes, and Audacity goes on taking commands")
    finally:
        stop()


main()
