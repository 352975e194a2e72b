#!/usr/bin/env python3
"""Makes the README's screenshots (docs/screenshots/*.png) again.

Each picture is one run of the application against simulated units, as the
demo starts them, in an X server of its own (Xvfb): a settings and data
folder of the run's own, a fixed window size, language, fonts (DejaVu only),
style (Fusion), DPI and a frozen wall clock (the "since" times), the meters
held at fixed levels. It is driven with the pointer through the X server
(xdotool), as an operator would, waits for what the window shows through
the application's UI probe (KELM_UI_PROBE), and is captured with import and
squeezed with optipng. Run through scripts/screenshots, which builds first.

    screenshots.py BUILD_DIR OUT_DIR [NAME...]
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
FONTS = "/usr/share/fonts/truetype/dejavu"
# The wall clock every run shows: "Not answering since 14:03:00".
FROZEN_TIME = "2027-03-01 14:03:00"
WAIT_S = 30
# German panels are wider: two of them side by side.
GERMAN_SIZE = (1320, 760)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Unit:
    """A simulated unit: its name in the simulator, its address, its set-up."""

    def __init__(self, sim_name, name, address, setup=(), meter=2, attributes=""):
        self.sim_name = sim_name
        self.name = name
        self.address = address
        self.setup = list(setup)
        self.meter = meter
        self.attributes = attributes

    @property
    def id(self):
        return f"{self.address}:41161"


# The demo's three units (scripts/demo), set up alike.
DEMO_UNITS = [
    Unit("A", "Studio A", "127.0.0.2", ["gain 190", "input mic"], meter=2,
         attributes="firmware=2.10"),
    Unit("B", "Booth B", "127.0.0.3", ["gain 120", "talkback-mode latching"], meter=1,
         attributes="firmware=2.4"),
    Unit("C", "Commentary 3", "127.0.0.4",
         ["input phantom", "program-mode momentary", "talkback-mutes-pgm on"], meter=3,
         attributes="model=0000000000000021,firmware=3.1"),
]

# Twelve booths for the overview and the rows of panels.
BOOTHS = [
    Unit(f"U{i}", f"Booth {i}", f"127.0.0.{20 + i}",
         [f"gain {60 + 13 * i}"] + (["input mic"] if i % 3 == 0 else []),
         meter=(i * 7) % 5)
    for i in range(1, 13)
]


class Run:
    """One application run in an X server of its own against simulated units."""

    def __init__(self, build, units, language="en", scale=1, size=(1200, 760),
                 open_units=(), settings=None, commands=()):
        self.build = build
        self.units = units
        self.scale = scale
        self.size = size
        self.dir = tempfile.mkdtemp(prefix="kelm-screenshots-")
        self.probe = os.path.join(self.dir, "probe.json")
        # In a network of its own the default port is free, and shown as users see it.
        self.port = 6111 if os.environ.get("KELM_SCREENSHOTS_NETNS") == "1" else free_udp_port()
        self.procs = []
        self.sim = None
        self.display = None
        try:
            self._start_x()
            self._start_units()
            for line in commands:
                self.control(line)
            self._start_app(language, open_units, settings or {})
        except BaseException:
            self.close()
            raise

    # --- the X server, the units and the application -----------------------
    def _start_x(self):
        read, write = os.pipe()
        width = (self.size[0] + 200) * self.scale
        height = (self.size[1] + 200) * self.scale
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-dpi", str(96 * self.scale), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.procs.append(xvfb)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def _start_units(self):
        args = [os.path.join(self.build, "tools/kelm-sim/kelm-sim"),
                "--report-to", f"127.0.0.1:{self.port}"]
        for u in self.units:
            extra = "," + u.attributes if u.attributes else ""
            args += ["--unit", f"{u.sim_name}@{u.address},instance={u.name}{extra},nopublish"]
        self.sim = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=open(os.path.join(self.dir, "sim.log"), "w"),
                                    text=True)
        self.procs.append(self.sim)
        for u in self.units:
            for line in u.setup:
                self.control(f"set {u.sim_name} {line}")
            self.control(f"meter {u.sim_name} {u.meter}")

    def _start_app(self, language, open_units, settings):
        config = os.path.join(self.dir, "config")
        os.makedirs(os.path.join(config, "KelmControl"))
        manual = [{"address": u.address, "name": u.name} for u in self.units]
        values = {
            "multicastPort": str(self.port),
            "manualUnits": json.dumps(manual, separators=(",", ":")),
            "openPanels": json.dumps(sorted(u.id for u in open_units), separators=(",", ":")),
            "language": language,
        }
        values.update(settings)
        with open(os.path.join(config, "KelmControl", "KelmControl.conf"), "w") as f:
            f.write("[General]\n")
            for key, value in values.items():
                quoted = value.replace("\\", "\\\\").replace('"', '\\"')
                f.write(f'{key}="{quoted}"\n')
        fonts = os.path.join(self.dir, "fonts.conf")
        with open(fonts, "w") as f:
            # The system's rules (aliases, hinting), no font folder but DejaVu's.
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                    f"<fontconfig><dir>{FONTS}</dir>"
                    f"<cachedir>{self.dir}/fontcache</cachedir>"
                    '<include ignore_missing="yes">/etc/fonts/conf.d</include></fontconfig>\n')
        runtime = os.path.join(self.dir, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        env.update({
            # The user's own fonts and settings stay out.
            "HOME": self.dir,
            "DISPLAY": self.display,
            "XDG_CONFIG_HOME": config,
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            "XDG_CACHE_HOME": os.path.join(self.dir, "cache"),
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "FONTCONFIG_FILE": fonts,
            "QT_QPA_PLATFORM": "xcb",
            "QT_STYLE_OVERRIDE": "Fusion",
            "QT_SCALE_FACTOR": str(self.scale),
            "QT_FONT_DPI": "96",
            "QT_ACCESSIBILITY": "0",
            "NO_AT_BRIDGE": "1",
            "KELM_UI_PROBE": self.probe,
            "LD_PRELOAD": FAKETIME,
            "FAKETIME": FROZEN_TIME,
            # Timers and liveness run on the monotonic clock, which goes on.
            "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        })
        width, height = self.size
        app = subprocess.Popen(
            [os.path.join(self.build, "src/kelmcontrol"), "--dnssd-backend", "embedded",
             "-qwindowgeometry", f"{width}x{height}+0+0"],
            env=env, stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(self.dir, "app.log"), "w"), stderr=subprocess.STDOUT)
        self.procs.append(app)
        self.app = app
        self.wait(lambda: self.find("rootFrame", exact=True), "the window")

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- what the window shows --------------------------------------------
    def control(self, line):
        self.sim.stdin.write(line + "\n")
        self.sim.stdin.flush()

    def widgets(self):
        try:
            with open(self.probe) as f:
                return json.load(f)["widgets"]
        except (OSError, ValueError):
            return []

    def find(self, name, exact=False, within=None):
        for w in self.widgets():
            path = w["path"]
            if within and not path.startswith(within + "/"):
                continue
            if (path == name) if exact else (path == name or path.endswith("/" + name)):
                return w
        return None

    def wait(self, condition, what):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if self.app.poll() is not None:
                raise RuntimeError(f"the application ended while waiting for {what}")
            result = condition()
            if result:
                return result
            time.sleep(0.2)
        raise RuntimeError(f"timed out waiting for {what}")

    def panel(self, unit):
        """The panel showing `unit`, once its name is shown."""
        for w in self.widgets():
            if w["path"].endswith("/textDeviceName") and w.get("text") == unit.name:
                return self._panel_of(w)
        return None

    def _panel_of(self, name_label):
        prefix = name_label["path"].split("/KelmPanelContent/")[0] + "/KelmPanelContent"
        return self.find(prefix, exact=True)

    def settle(self, seconds=1.5):
        # Two probe writes and the LED frame clock's frames after the last change.
        time.sleep(seconds)

    # --- the pointer and the keyboard, through the X server ----------------
    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def click(self, widget, dx=None, dy=None):
        x = widget["x"] + (widget["width"] // 2 if dx is None else dx)
        y = widget["y"] + (widget["height"] // 2 if dy is None else dy)
        self.xdotool("mousemove", x * self.scale, y * self.scale, "click", "1")

    def hover(self, widget):
        self.xdotool("mousemove", (widget["x"] + widget["width"] // 2) * self.scale,
                     (widget["y"] + widget["height"] // 2) * self.scale)

    def pointer_away(self):
        # Below the window: no hover look anywhere in it.
        self.xdotool("mousemove", (self.size[0] + 100) * self.scale,
                     (self.size[1] + 100) * self.scale)

    # --- the picture --------------------------------------------------------
    def capture(self, path, rect=None, margin=0):
        x, y, w, h = rect or (0, 0, self.size[0], self.size[1])
        x, y = max(0, x - margin), max(0, y - margin)
        w, h = w + 2 * margin, h + 2 * margin
        s = self.scale
        subprocess.run(["import", "-window", "root", "-crop", f"{w * s}x{h * s}+{x * s}+{y * s}",
                        "+repage", path], check=True, env=dict(os.environ, DISPLAY=self.display))
        subprocess.run(["optipng", "-quiet", "-o5", "-strip", "all", path], check=True)


def rect(widget):
    return widget["x"], widget["y"], widget["width"], widget["height"]


def union(*widgets):
    left = min(w["x"] for w in widgets)
    top = min(w["y"] for w in widgets)
    right = max(w["x"] + w["width"] for w in widgets)
    bottom = max(w["y"] + w["height"] for w in widgets)
    return left, top, right - left, bottom - top


# --- the pictures -----------------------------------------------------------

def open_panels(run, units):
    for u in units:
        run.wait(lambda u=u: run.panel(u), f"the panel of {u.name}")


def shown_text(run, text):
    """A widget showing `text` (the start of it)."""
    return run.wait(lambda: next((w for w in run.widgets()
                                  if str(w.get("text", "")).startswith(text)), None),
                    f'"{text}" in the window')


def shot_demo(build, out):
    """The demo: three simulated units, two panels open."""
    shown = [DEMO_UNITS[0], DEMO_UNITS[2]]
    with Run(build, DEMO_UNITS, open_units=shown) as run:
        open_panels(run, shown)
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "demo.png"))


def shot_main(build, out):
    """The main page with a unit's panel open: ticked in the list by a click."""
    with Run(build, DEMO_UNITS) as run:
        row = run.wait(lambda: run.find("deviceList/" + DEMO_UNITS[0].id), "the list")
        run.click(row, dx=14)
        open_panels(run, [DEMO_UNITS[0]])
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "main.png"))


def shot_panel(build, out):
    """One panel up close, at twice the size: program on, talkback muting it."""
    unit = DEMO_UNITS[2]
    with Run(build, DEMO_UNITS, scale=2, open_units=[unit],
             commands=["set C gain 215", "set C input mic", "set C program-mode latching",
                       "set C talkback-mode momentary", "set C program on"]) as run:
        open_panels(run, [unit])
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "panel.png"), rect(run.panel(unit)), margin=10)


def shot_not_answering(build, out):
    """A panel whose unit stopped answering, at twice the size."""
    unit = DEMO_UNITS[1]
    with Run(build, DEMO_UNITS, scale=2, open_units=[unit]) as run:
        open_panels(run, [unit])
        run.settle()
        run.control("silence B")
        shown_text(run, "Not answering since")
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "panel-not-answering.png"), rect(run.panel(unit)),
                    margin=10)


def shot_rows(build, out):
    """Eight panels in rows; one unit has stopped answering."""
    shown = BOOTHS[:8]
    with Run(build, BOOTHS, size=(1600, 1000), open_units=shown) as run:
        open_panels(run, shown)
        run.control("silence U5")
        shown_text(run, "Not answering since")
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "panels-rows.png"))


def shot_locked(build, out):
    """A panel under the on-air lock, the pointer over a locked control."""
    unit = DEMO_UNITS[2]
    with Run(build, DEMO_UNITS, scale=2, open_units=[unit], settings={"onAirLock": "true"},
             commands=["set C gain 215", "set C input mic", "set C program-mode latching",
                       "set C talkback-mode momentary", "set C program on"]) as run:
        panel = open_panels(run, [unit]) or run.panel(unit)
        run.wait(lambda: run.find("lockMarker"), "the lock in the panel's header")
        combo = run.wait(lambda: run.find("comboInputSel", within=panel["path"]),
                         "the input list")
        run.hover(combo)
        # The padlock shows at once, the tooltip saying why a moment later.
        tip = run.wait(lambda: next((w for w in run.widgets() if w["class"] == "QTipLabel"), None),
                       "the tooltip")
        run.settle(0.5)
        run.capture(os.path.join(out, "panel-locked.png"), union(run.panel(unit), tip),
                    margin=10)


def shot_locked_de(build, out):
    """The window in German with the on-air lock on."""
    shown = [DEMO_UNITS[0], DEMO_UNITS[2]]
    with Run(build, DEMO_UNITS, language="de", size=GERMAN_SIZE, open_units=shown,
             settings={"onAirLock": "true"}) as run:
        open_panels(run, shown)
        run.wait(lambda: run.find("lockMarker"), "the lock in the panel's header")
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "locked-de.png"))


def shot_panel_de(build, out):
    """A panel in German."""
    shown = [DEMO_UNITS[2]]
    with Run(build, DEMO_UNITS, language="de", size=GERMAN_SIZE, open_units=shown) as run:
        open_panels(run, shown)
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "panel-de.png"))


def shot_overview(build, out):
    """The overview: twelve units, two talking, one not answering."""
    with Run(build, BOOTHS, open_units=BOOTHS,
             commands=["set U4 talkback on", "set U9 talkback on"] +
                      [f"set U{i} program on" for i in (1, 2, 3, 4, 5, 7, 8, 9, 10, 12)]) as run:
        open_panels(run, BOOTHS)
        run.control("silence U11")
        shown_text(run, "Not answering since")
        run.click(run.find("switchOverview"), dx=8)
        run.wait(lambda: run.find("overviewTile_" + BOOTHS[11].id), "the overview")
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "overview.png"))


def shot_settings_http(build, out):
    """The settings pane at its HTTP section: the web remote and other computers
    just ticked, not applied (nothing listens)."""
    with Run(build, DEMO_UNITS, open_units=[DEMO_UNITS[0]]) as run:
        open_panels(run, [DEMO_UNITS[0]])
        run.click(run.find("buttonSettings"))
        box = run.wait(lambda: run.find("checkHttpEnabled"), "the settings")
        # The fields scroll: the wheel over them, as the operator would.
        fields = run.find("scrollSettings")
        run.hover(fields)
        for _ in range(30):
            run.xdotool("click", "5")
        run.settle(0.5)
        for name in ("checkHttpEnabled", "checkHttpAllowLan"):
            run.click(run.find(name), dx=8)
            run.wait(lambda: (run.find(name) or {}).get("checked"), f"the tick of {name}")
        # The line under them grew: to the end again.
        run.hover(fields)
        for _ in range(30):
            run.xdotool("click", "5")
        run.pointer_away()
        run.settle()
        run.capture(os.path.join(out, "settings-http.png"))


SHOTS = {
    "demo": shot_demo,
    "main": shot_main,
    "panel": shot_panel,
    "panel-not-answering": shot_not_answering,
    "panels-rows": shot_rows,
    "panel-locked": shot_locked,
    "locked-de": shot_locked_de,
    "panel-de": shot_panel_de,
    "overview": shot_overview,
    "settings-http": shot_settings_http,
}


def in_private_network():
    """Runs this script again in a network namespace of its own, loopback
    alone and up: the interfaces list shows no machine's addresses, and no
    unit or announcement from elsewhere reaches the window."""
    if os.environ.get("KELM_SCREENSHOTS_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return True
    try:
        probe = subprocess.run(["unshare", "-rn", "true"], stderr=subprocess.DEVNULL)
    except OSError:
        probe = None
    if not probe or probe.returncode != 0:
        print("screenshots: no network namespace to be had (unshare -rn); the interface list "
              "shows this machine's", file=sys.stderr)
        return True
    env = dict(os.environ, KELM_SCREENSHOTS_NETNS="1")
    result = subprocess.run(["unshare", "-rn", sys.executable, os.path.abspath(__file__),
                             *sys.argv[1:]], env=env)
    sys.exit(result.returncode)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    in_private_network()
    build, out = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or list(SHOTS)
    for tool in ("Xvfb", "xdotool", "import", "optipng"):
        if not shutil.which(tool):
            sys.exit(f"screenshots: {tool} is missing (bash scripts/setup installs it)")
    if not os.path.exists(FAKETIME):
        sys.exit("screenshots: libfaketime is missing (bash scripts/setup installs it)")
    os.makedirs(out, exist_ok=True)
    for name in names:
        if name not in SHOTS:
            sys.exit(f"screenshots: no picture named {name} (there are: {', '.join(SHOTS)})")
        SHOTS[name](build, out)
        print(f"screenshots: {name}")


if __name__ == "__main__":
    main()
