#!/usr/bin/env python3
"""The built LV2 in Audacity, as a user of Debian's editor meets it.

Audacity runs on its own X server with HOME in a scratch folder and the LV2
bundle in ~/.lv2. A first start finds and checks the plug-in; Snarlix must
then be in Audacity's plug-in registry as a valid, enabled LV2 effect. A
second start, with Audacity's scripting module (mod-script-pipe) enabled,
is driven through the module's pipes: a stereo clip is imported, Snarlix
applied and the result exported, and that must be what snarlix-render
gives for the same clip, bit for bit (32-bit float WAV both ways). From a
script it plays its defaults: Audacity 3.2.4 lists the plug-in's control
ports among the effect's settings (Tone, Power, In_Gain, ...), but applied
from a script it leaves the ports at their defaults whatever the command's
parameters or its stored settings say (a build that logs its ports sees
1.0 on TONE in every run of "Snarlix: Tone=1.37 ..."). So the values are
set as a user sets them: on a fresh copy of the clip the effect's window
is opened from the Effect menu with the keyboard, found there by its name,
values are typed into Audacity's own controls of the plug-in's ports, and
Apply must give what the renderer gives with those values, bit for bit;
Audacity must then go on taking commands. Audacity 3.2.4 shows its own
plain window there (its controls of the ports), not the plug-in's editor:
graphical mode is on and Audacity asks suil for the plug-in's X11 UI, but
it has set SUIL_MODULE_DIR to an empty string in its own environment
(whatever the user's was), so suil looks for its X11-in-GTK wrapper at
/libsuil_x11_in_gtk3.so, fails, and Audacity falls back to the plain
window.

Whatever else the machine holds: Audacity looks for plug-ins in the test's
folders first (LV2_PATH, LADSPA_PATH, VST_PATH) but always adds the
system's folders after them, and registers what it finds there too. lilv
takes the first bundle of a URI it finds, so the test's Snarlix wins over
a system-wide one (checked with lv2info under the same path); after the
first start every other plug-in is disabled in the scratch registry, so
the menus and commands hold the build under test alone among plug-ins.

    audacity_test.py LV2_BUNDLE SNARLIX_RENDER
"""
import fcntl
import json
import math
import os
import re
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
URI = "https://www.quorvella.com/plugins/snarlix"
# The effect's plain window in Audacity 3.2.4: its size, the text fields of
# Tone, Power, In Gain and Out Gain with what is typed there, and Apply;
# positions inside the window. The renderer gets the same values. Mode
# stays Crunch: Audacity lists its choices in an order of its own
# (Potato, Crunch, Hiss here), which a keyboard walk cannot count on.
WINDOW_SIZE = "440x371"
CONTROLS = [((168, 164), "1.37"), ((168, 203), "1.62"), ((168, 242), "2.5"), ((168, 281), "0.8")]
APPLY = (391, 23)
RENDERED_AS = ["--tone", "1.37", "--power", "1.62", "--in", "2.5", "--out", "0.8"]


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


def keep_only_snarlix(path, uri):
    """Disables in Audacity's registry every plug-in effect that is not
    the test's Snarlix (Audacity's own effects and Nyquist's stay): other
    plug-ins the machine holds reach neither the menus nor the commands."""
    lines = open(path).read().split("\n")
    sections, current = [], None
    for i, line in enumerate(lines):
        if line.startswith("["):
            current = {"effect": line.startswith("[pluginregistry/Effect/"), "keys": {}}
            sections.append(current)
        elif current is not None and "=" in line:
            key = line.split("=", 1)[0]
            current["keys"][key] = i
    for section in sections:
        keys = section["keys"]
        if not section["effect"] or "Enabled" not in keys or "EffectFamily" not in keys:
            continue
        family = lines[keys["EffectFamily"]].split("=", 1)[1]
        where = lines[keys["Path"]].split("=", 1)[1] if "Path" in keys else ""
        if family in ("Audacity", "Nyquist") or (family == "LV2" and where == uri):
            continue
        lines[keys["Enabled"]] = "Enabled=0"
    with open(path, "w") as f:
        f.write("\n".join(lines))


def menu_path(menus, wanted_id):
    """The Effect menu's items down to the one whose id starts with
    wanted_id, each as (the number of items selectable after it on its
    level, its label): a menu is walked from its last item upwards, which
    no item that is greyed out at the top (Repeat Last Effect) can upset.
    None if it is not there."""
    level_items, path, inside = {}, None, False
    stack = []
    for item in menus:
        depth, label = item["depth"], item["label"]
        if depth == 0:
            inside = label == "Effect"
            continue
        if not inside:
            continue
        del stack[depth - 1:]
        stack.append(label)
        parent = tuple(stack[:-1])
        if label != "----":
            level_items.setdefault(parent, []).append(label)
        if path is None and item.get("id", "").startswith(wanted_id):
            path = list(stack)
    if path is None:
        return None
    steps = []
    for depth in range(len(path)):
        siblings = level_items[tuple(path[:depth])]
        steps.append((len(siblings) - 1 - siblings.index(path[depth]), path[depth]))
    return steps


def parse_menus(text):
    # Audacity writes some ids with a bare backslash, which JSON refuses.
    return json.loads(re.sub(r'\\(?!["\\/bfnrtu])', r"\\\\", text))


def processes_holding(paths):
    """The processes that have one of the files open; processes may come
    and go while /proc is read."""
    holders = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            for fd in os.listdir("/proc/%s/fd" % entry):
                if os.readlink("/proc/%s/fd/%s" % (entry, fd)) in paths:
                    holders.append(int(entry))
                    break
        except OSError:
            continue
    return holders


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

    # The scripting pipes have fixed names per user, machine-wide: one
    # Audacity at a time, whatever test run, worktree or build starts it,
    # so the lock is a file in /tmp (every copy of this test takes the same
    # one), not one of ctest's. An Audacity that is none of ours (a user's,
    # with its scripting module on) may hold the pipes too: wait for it to
    # let them go, and say who holds them when it does not.
    lock = open("/tmp/snarlix-audacity-test.%d.lock" % os.getuid(), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    pipes = Pipe(os.getuid(), None)
    holders_until = time.monotonic() + 60
    while processes_holding({pipes.to_path, pipes.from_path}):
        if time.monotonic() > holders_until:
            fail("another Audacity (process %s) holds the scripting pipes %s: close it first"
                 % (", ".join(map(str, processes_holding({pipes.to_path, pipes.from_path}))), pipes.to_path))
        time.sleep(0.5)
    global DEADLINE
    DEADLINE = time.monotonic() + 110

    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "audacity"], capture_output=True, text=True)
    version = r.stdout.split("+")[0].split("-")[0].split(".")
    if r.returncode != 0 or len(version) != 3 or not all(v.isdigit() for v in version):
        fail("needs Debian's audacity package (scripts/deps.sh installs it)")

    scratch = tempfile.mkdtemp(prefix="snarlix-audacity-")
    home = os.path.join(scratch, "home")
    config = os.path.join(home, ".config", "audacity")
    os.makedirs(config)
    lv2_folder = os.path.join(home, ".lv2")
    shutil.copytree(bundle, os.path.join(lv2_folder, os.path.basename(bundle.rstrip("/"))))
    temp = os.path.join(scratch, "audacity-temp")
    empty = os.path.join(scratch, "no-plug-ins")
    os.makedirs(empty)

    clip = os.path.join(scratch, "clip.wav")
    left = [0.2 + 1.5 * math.sin(i * 0.013) * math.sin(i * 0.00021) for i in range(FRAMES)]
    right = [1.2 * math.sin(i * 0.021 + 1.0) for i in range(FRAMES)]
    write_float_wav(clip, [left, right])

    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    # The test's folders first, where Audacity takes them (it adds the
    # system's after them); the bundle is in ~/.lv2, as a user's plug-in is.
    env.update(LV2_PATH=lv2_folder, LADSPA_PATH=empty, VST_PATH=empty)
    found = subprocess.run(["lv2info", URI], env=dict(env, LV2_PATH=lv2_folder + ":/usr/lib/lv2:/usr/local/lib/lv2"),
                           capture_output=True, text=True).stdout
    if "Bundle:" not in found or lv2_folder not in found.split("Bundle:", 1)[1].split("\n", 1)[0]:
        fail("lilv does not take the test's Snarlix before the system's:\n" + found)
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

    def expect_rendered(out, options, how):
        """Audacity's export must be what the renderer makes of the clip
        with those options, bit for bit."""
        expected = os.path.join(scratch, "rendered.wav")
        r = subprocess.run([render] + options + [clip, expected], env=env, capture_output=True, text=True)
        if r.returncode != 0:
            fail("snarlix-render failed: " + r.stderr)
        got, want = read_wav(out), read_wav(expected)
        if got[:3] != (3, 32, 2):
            fail("Audacity exported format %d, %d bits, %d channels, not stereo 32-bit float" % got[:3])
        if got[3] != want[3]:
            a = struct.unpack("<%df" % (len(got[3]) // 4), got[3])
            b = struct.unpack("<%df" % (len(want[3]) // 4), want[3])
            if len(a) != len(b):
                fail("%s: Audacity's result has %d samples, the renderer's %d" % (how, len(a), len(b)))
            i = next(i for i in range(len(a)) if struct.pack("<f", a[i]) != struct.pack("<f", b[i]))
            fail("%s: Audacity's result differs from the renderer's at frame %d, channel %d: %r, not %r"
                 % (how, i // 2, i % 2, a[i], b[i]))
        if got[3] == read_wav(clip)[3]:
            fail("%s: Audacity's result is the clip itself: the effect did not run" % how)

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
        keep_only_snarlix(path, URI)

        audacity = start(script_pipe=True)
        pipe = Pipe(os.getuid(), display)
        pipe.open(audacity)
        if checkers(audacity.pid):
            fail("Audacity checks the registered plug-in again at start-up")
        print("audacity test: takes commands after %d tries" % pipe.wait_until_ready(), flush=True)
        pipe.send('Import2: Filename="%s"' % clip)
        pipe.send("SelectAll:")
        pipe.send("Snarlix:")
        out = os.path.join(scratch, "audacity.wav")
        pipe.send('Export2: Filename="%s" NumChannels=2' % out)

        expect_rendered(out, [], "applied from a script")
        print("audacity test: applied to a stereo clip, bit for bit the renderer's output", flush=True)

        # Then on a fresh copy of the clip through the effect's window, as
        # a user does it: the window found in the Effect menu by its name,
        # as Audacity lists its menus, and reached with the keyboard from
        # the menu's end; values typed into Audacity's own controls of the
        # plug-in's ports, and Apply.
        pipe.send("SelectAll:")
        pipe.send("RemoveTracks:")
        pipe.send('Import2: Filename="%s"' % clip)
        pipe.send("SelectAll:")
        steps = menu_path(parse_menus(pipe.send("GetInfo: Type=Menus Format=JSON")), "Effect_LV2_Quorvella_Snarlix_")
        if steps is None:
            fail("Snarlix is not in Audacity's Effect menu")
        print("audacity test: in the Effect menu as %s" % " > ".join(label for _, label in steps), flush=True)
        xdo = Xdo(display)
        project = xdo.wait_for(lambda: xdo.visible("clip"), "the project window")[0]
        xdo.run("windowfocus", "--sync", project)
        xdo.run("key", "--clearmodifiers", "alt+c")
        time.sleep(0.5)
        for depth, (after, _) in enumerate(steps):
            if depth > 0:
                xdo.run("key", "Right")
                time.sleep(0.3)
            # A menu opens on its first item; Up goes round to its last.
            for _ in range(after + 1):
                xdo.run("key", "Up")
                time.sleep(0.15)
        xdo.run("key", "Return")
        window = xdo.wait_for(lambda: xdo.visible("Snarlix"), "the effect's window")[0]
        geometry = xdo.run("getwindowgeometry", window).split("Geometry:")[-1].strip()
        print("audacity test: the effect's window opens (%s)" % geometry, flush=True)
        # Where Audacity 3.2.4 lays out its plain window for these ports
        # (latency, freewheel and enabled first, then the six parameters in
        # port order), inside the window.
        if geometry != WINDOW_SIZE:
            fail("the effect's window is %s, not the %s whose controls this test knows" % (geometry, WINDOW_SIZE))
        time.sleep(0.5)
        xdo.run("windowfocus", "--sync", window)
        for (x, y), text in CONTROLS:
            xdo.run("mousemove", "--window", window, str(x), str(y), "click", "--repeat", "3", "1")
            time.sleep(0.2)
            xdo.run("type", text)
            xdo.run("key", "Tab")
            time.sleep(0.2)
        xdo.run("mousemove", "--window", window, str(APPLY[0]), str(APPLY[1]), "click", "1")
        xdo.wait_for(lambda: not xdo.visible("Snarlix"), "the effect's window to close on Apply")
        pipe.wait_until_ready()
        out = os.path.join(scratch, "audacity-window.wav")
        pipe.send('Export2: Filename="%s" NumChannels=2' % out)
        expect_rendered(out, RENDERED_AS, "set in the effect's window")
        print("audacity test: values set in the effect's window, applied: bit for bit the renderer's output with them")
    finally:
        stop()


main()
