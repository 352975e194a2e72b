#!/usr/bin/python3
"""The application as a screen reader reads it: the real program with nine
simulated units (added by address, on loopback addresses of the test's own),
on an X server and a D-Bus session bus of the test's own, read through the
accessibility bridge (at-spi) with pyatspi.

Eight panels are opened through the list's own toggle, as a screen reader
user would; the ninth entry stays unticked. Once in English, once in German. Every wait has a condition and a
generous cap: nothing is timed.

Exit status 77 (skipped) where Xvfb, dbus-daemon, at-spi or pyatspi is
missing; scripts/setup installs them.
"""
import atexit
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
from xml.etree import ElementTree

SOURCE = os.environ.get("KELM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("KELM_BINARY_DIR", os.path.join(SOURCE, "build", "ci"))
APP = os.path.join(BINARY, "src", "kelmcontrol")
SIM = os.path.join(BINARY, "tools", "kelm-sim", "kelm-sim")
# A port below the ephemeral range and loopback addresses no other test uses
# (in a network of the test's own where it can have one).
PORT = 16177
UNITS = [("U%d" % i, "127.77.1.%d" % i, "Booth %d" % i) for i in range(1, 10)]
OPENED = UNITS[:8]
# Booth 2 at raw gain 120 shows -1.1 dB; Booth 3 talks back, Booth 4 is on program.
GAIN_UNIT, GAIN_RAW = "U2", 120
TALKBACK_UNIT, PROGRAM_UNIT = "Booth 3", "Booth 4"
CAP = 60.0

for tool in ("Xvfb", "dbus-daemon"):
    if not shutil.which(tool):
        print("%s is not installed (scripts/setup installs it)" % tool)
        sys.exit(77)
if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
    print("at-spi2-core is not installed (scripts/setup installs it)")
    sys.exit(77)
try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Gio, GLib
    import pyatspi
except (ImportError, ValueError):
    print("python3-pyatspi is not installed (scripts/setup installs it)")
    sys.exit(77)

with open(os.path.join(SOURCE, "src", "Resources", "Strings.json"), encoding="utf-8") as f:
    STRINGS = json.load(f)
# A text the markup starts with before its table text replaces it.
KEY_LIKE = re.compile(r"^[A-Za-z]\w*\.\w+\.\w+$")


def translated(language):
    """The string table in the language, as the program's translation has it."""
    table = dict(STRINGS)
    path = os.path.join(SOURCE, "translations", "kelmcontrol_%s.ts" % language)
    for context in ElementTree.parse(path).getroot().iter("context"):
        if context.findtext("name") != "Strings":
            continue
        for message in context.iter("message"):
            key, translation = message.findtext("comment"), message.findtext("translation")
            if key in table and translation:
                table[key] = translation
    return table


TABLES = {"en": STRINGS, "de": translated("de")}
# The figures follow the locale, the words the language.
LOCALES = {"en": "C.UTF-8", "de": "de_DE.UTF-8"}
LANGUAGE_VARIABLE = "KELM_SCREEN_READER_LANGUAGE"
# The language of the class whose session runs.
SHOWN = {"language": "en"}


def text(key):
    return TABLES[SHOWN["language"]][key]


def of_unit(own, unit):
    return text("UnitControlName").replace("{0}", own).replace("{1}", unit)


NAME_CHANGE = "object:property-change:accessible-name"


def listener_registered():
    """Whether the at-spi registry lists the test's listener, which a program
    that starts then asks for."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    try:
        events = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                               "org.a11y.atspi.Registry", "GetRegisteredEvents", None, None,
                               Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    finally:
        bus.close_sync(None)
    return any(event in ("Object:PropertyChange:AccessibleName", "object:property-change:accessible-name")
               for _, event in events)


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, condition):
    deadline = time.monotonic() + CAP
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.05)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def states(node):
    return set(node.getState().getStates())


def shown_text(node):
    """The part's text, the way this bridge carries a value text."""
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return None


class Session:
    """Xvfb, a private session bus (the at-spi bus starts on it when asked),
    the simulated units and the program, each ended at the close."""

    def __init__(self, language):
        self.dir = tempfile.mkdtemp(prefix="kelm-a11y-")
        self.processes = []
        self.logs = []
        self.closed = False
        # Whatever ends the test, nothing of the session stays behind.
        atexit.register(self.close)
        read, write = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            # Not ctest's output: a server left behind by a killed test would
            # keep ctest waiting on it.
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.processes.append(xvfb)
        os.close(write)
        with os.fdopen(read) as named:
            display = named.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "run")
        os.makedirs(os.path.join(home, ".config", "KelmControl"))
        os.makedirs(runtime, mode=0o700)
        env.update(DISPLAY=":" + display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_RUNTIME_DIR=runtime,
                   LANG=LOCALES[language], LC_ALL=LOCALES[language], LANGUAGE="",
                   QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                "--address=unix:dir=" + runtime],
                               stdout=subprocess.PIPE, text=True, env=env, start_new_session=True,
                               stderr=self.log("bus.log"))
        self.bus = bus
        self.processes.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.env = env
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                               "XDG_RUNTIME_DIR")})

        units = [{"address": address, "name": name} for _, address, name in UNITS]
        with open(os.path.join(home, ".config", "KelmControl", "KelmControl.conf"), "w") as conf:
            conf.write("[General]\nmulticastPort=%d\nlanguage=%s\nmanualUnits=\"%s\"\n" % (
                PORT, language, json.dumps(units, separators=(",", ":")).replace('"', '\\"')))

        sim_args = [SIM, "--report-to", "127.0.0.1:%d" % PORT]
        for unit, address, name in UNITS:
            sim_args += ["--unit", "%s@%s,instance=%s,nopublish" % (unit, address, name)]
        self.sim = subprocess.Popen(sim_args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=self.log("sim.log"), text=True,
                                    env=env, start_new_session=True)
        self.processes.append(self.sim)

    def tell_sim(self, *commands):
        for command in commands:
            self.sim.stdin.write(command + "\n")
        self.sim.stdin.flush()

    def start_app(self):
        self.app = subprocess.Popen(
            [APP, "--interface", "lo", "--dnssd-backend", "embedded"], env=self.env,
            stdout=self.log("app.log"), stderr=subprocess.STDOUT,
            start_new_session=True)
        self.processes.append(self.app)

    def log(self, name):
        handle = open(os.path.join(self.dir, name), "w")
        self.logs.append(handle)
        return handle

    def close(self):
        if self.closed:
            return
        self.closed = True
        # The program first, then what it stands on.
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
            # What it started (the at-spi bus and registry) is in its group.
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        for pipe in (getattr(self, "sim", None) and self.sim.stdin,
                     getattr(self, "bus", None) and self.bus.stdout):
            if pipe:
                try:
                    pipe.close()
                except BrokenPipeError:
                    pass
        for handle in self.logs:
            handle.close()
        # The at-spi bus and registry that the session bus started are in its
        # process group, and went with it.
        for name, who in (("app.log", "The program"), ("sim.log", "The units")):
            log = os.path.join(self.dir, name)
            if os.path.exists(log):
                with open(log, errors="replace") as said:
                    told = said.read()
                if told:
                    sys.stderr.write("%s said:\n%s" % (who, told))
        shutil.rmtree(self.dir, ignore_errors=True)


class ScreenReaderTest(unittest.TestCase):
    language = os.environ.get(LANGUAGE_VARIABLE, "en")
    # Booth 2's gain as its box shows it.
    gain_shown = {"en": "-1.1", "de": "-1,1"}[language]
    session = None
    names_heard = []

    @classmethod
    def setUpClass(cls):
        SHOWN["language"] = cls.language
        cls.names_heard = []
        cls.session = Session(cls.language)
        # Run even when the set-up fails, unlike tearDownClass.
        cls.addClassCleanup(cls.session.close)
        # Listening before the program starts, it knows of the listener from
        # its first event on.
        pyatspi.Registry.registerEventListener(cls.heard, NAME_CHANGE)
        wait_for("the registry to know the listener", listener_registered)
        cls.session.tell_sim("set %s gain %d" % (GAIN_UNIT, GAIN_RAW),
                             "set U3 talkback on", "set U4 program on",
                             "set U1 talkback-mode latching")
        cls.session.start_app()
        cls.app = wait_for("the program on the accessibility bus", cls.find_app)
        cls.unit_list = wait_for("the unit list with every unit", cls.find_full_list)
        for row in cls.rows():
            if row.name in [name for _, _, name in OPENED]:
                action = row.queryAction()
                names = [action.getName(i) for i in range(action.nActions)]
                action.doAction(names.index("Toggle"))
        wait_for("eight panels with values", lambda: len(cls.live_panels()) == len(OPENED))

    @classmethod
    def tearDownClass(cls):
        pyatspi.Registry.deregisterEventListener(cls.heard, NAME_CHANGE)

    @classmethod
    def heard(cls, event):
        # The bridge sends the object whose name changed, read at once.
        told = event.any_data
        if not isinstance(told, str):
            try:
                told = told.name if told is not None else event.source.name
            except GLib.GError:
                return
        cls.names_heard.append((event.source_role, told))

    @classmethod
    def find_app(cls):
        if cls.session.app.poll() is not None:
            raise AssertionError("the program ended with %s" % cls.session.app.returncode)
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "kelmcontrol":
                return app
        return None

    @classmethod
    def find_full_list(cls):
        for node in walk(cls.app):
            if node.getRoleName() == "list" and node.name == text("DeviceListName"):
                if node.childCount == len(UNITS):
                    return node
        return None

    @classmethod
    def rows(cls):
        return [cls.unit_list.getChildAtIndex(i) for i in range(cls.unit_list.childCount)]

    @classmethod
    def panels(cls):
        return [n for n in walk(cls.app) if n.getRoleName() == "panel"
                and n.name in [name for _, _, name in UNITS]]

    @classmethod
    def live_panels(cls):
        # A panel with values shows a figure in its gain box.
        live = []
        for panel in cls.panels():
            box = cls.part(panel, "text")
            if box is not None and re.match(r"^[-−+]?\d+[.,]\d$", shown_text(box) or ""):
                live.append(panel)
        return live

    @staticmethod
    def part(panel, role, name_start=None):
        for node in walk(panel):
            if node.getRoleName() == role and (name_start is None or node.name.startswith(name_start)):
                return node
        return None

    def panel(self, unit):
        for panel in self.panels():
            if panel.name == unit:
                return panel
        self.fail("no panel named %s" % unit)

    def test_each_panel_is_named_after_its_unit_and_so_are_its_controls(self):
        panels = self.panels()
        self.assertEqual(sorted(p.name for p in panels), sorted(name for _, _, name in OPENED))
        for panel in panels:
            talkback = self.part(panel, "push button", text("KelmPanel.butTalkback.Caption"))
            self.assertIsNotNone(talkback, panel.name)
            self.assertEqual(talkback.name, of_unit(text("KelmPanel.butTalkback.Caption"), panel.name))
            for node in walk(panel):
                if pyatspi.STATE_FOCUSABLE in states(node) and node.getRoleName() in (
                        "push button", "combo box", "check box", "dial", "text"):
                    # A combo's own list is no control of the panel.
                    if node.parent is not None and node.parent.getRoleName() == "list":
                        continue
                    self.assertTrue(node.name.endswith(of_unit("", panel.name)),
                                    "%s %r in %s" % (node.getRoleName(), node.name, panel.name))

    def test_the_title_describes_itself_in_plain_text(self):
        for panel in self.panels():
            title = [n for n in walk(panel) if n.getRoleName() == "label" and n.name == panel.name]
            self.assertEqual(len(title), 1, panel.name)
            self.assertEqual(title[0].description, panel.name)

    def test_every_list_entry_reads_as_a_check_box_ticked_or_not(self):
        opened = [name for _, _, name in OPENED]
        rows = self.rows()
        self.assertEqual([r.name for r in rows], [name for _, _, name in UNITS])
        for row in rows:
            self.assertEqual(row.getRoleName(), "check box", row.name)
            self.assertEqual(pyatspi.STATE_CHECKED in states(row), row.name in opened, row.name)
            action = row.queryAction()
            self.assertIn("Toggle", [action.getName(i) for i in range(action.nActions)])

    def test_the_dial_reads_the_figure_the_box_shows_in_db(self):
        for panel in self.live_panels():
            dial = self.part(panel, "dial")
            box = self.part(panel, "text")
            figure = shown_text(box)
            value = dial.queryValue()
            self.assertAlmostEqual(value.currentValue,
                                   float(figure.replace("−", "-").replace(",", ".")), places=9,
                                   msg=panel.name)
            self.assertEqual(shown_text(dial), "%s %s" % (figure, text("KelmPanel.labelDb.text")))
        self.assertEqual(shown_text(self.part(self.panel("Booth 2"), "text")), self.gain_shown)

    def test_the_meter_reads_its_step_in_words(self):
        steps = [text("MeterQuietText")] + [
            text("MeterAboveText").replace("{0}", mark) for mark in ("−12", "−6", "0", "+6")]
        for panel in self.live_panels():
            meter = self.part(panel, "progress bar")
            self.assertIsNotNone(meter, panel.name)
            self.assertIn(shown_text(meter), steps, panel.name)

    def test_the_tallies_read_their_state(self):
        cases = {"Talkback": TALKBACK_UNIT, "Program": PROGRAM_UNIT}
        for panel in self.live_panels():
            for tally, unit_on in cases.items():
                on = panel.name == unit_on
                own = text(tally + ("OnText" if on else "OffText"))
                node = self.part(panel, "check box", own)
                self.assertIsNotNone(node, "%s: %s" % (panel.name, own))
                self.assertEqual(node.name, of_unit(own, panel.name))
                self.assertEqual(pyatspi.STATE_CHECKED in states(node), on, node.name)

    def test_a_tally_that_lights_is_told(self):
        for state, own in (("on", "TalkbackOnText"), ("off", "TalkbackOffText")):
            self.session.tell_sim("set U5 talkback " + state)
            name = of_unit(text(own), "Booth 5")
            wait_for("the tally's new name told",
                     lambda: any(told == name for _, told in self.names_heard))
            tally = self.part(self.panel("Booth 5"), "check box", text(own))
            self.assertEqual(tally.name, name)
            self.assertEqual(pyatspi.STATE_CHECKED in states(tally), state == "on")

    def test_lists_are_named_after_what_they_set(self):
        own = ["KelmPanel.%s.accessibleName" % key
               for key in ("comboInputSel", "comboTalkbackMode", "comboProgramMode")]
        for panel in self.live_panels():
            combos = [n for n in walk(panel) if n.getRoleName() == "combo box"]
            self.assertEqual(sorted(c.name for c in combos),
                             sorted(of_unit(text(k), panel.name) for k in own))
            talkback = self.part(panel, "combo box", text("KelmPanel.comboTalkbackMode.accessibleName"))
            self.assertEqual(shown_text(talkback), text(
                "KelmPanel.comboTalkbackMode.item2" if panel.name == "Booth 1"
                else "KelmPanel.comboTalkbackMode.item0"))

    def test_no_key_is_ever_a_name(self):
        keys = set(STRINGS)
        for node in walk(self.app):
            for told in (node.name, node.description):
                self.assertNotIn(told, keys, node.getRoleName())
                self.assertIsNone(KEY_LIKE.match(told), "%s %r" % (node.getRoleName(), told))
        pump()
        for role, name in self.names_heard:
            self.assertNotIn(name, keys, role)
            self.assertIsNone(KEY_LIKE.match(name), "%s %r" % (role, name))

    def test_a_panel_being_built_is_not_told(self):
        # The names a panel's controls were given while it was built are
        # heard of when it shows, not as changes: no reader knew the panel.
        tallies = tuple(text(key) for key in (
            "TalkbackOnText", "TalkbackOffText", "ProgramOnText", "ProgramOffText"))
        built = set()
        for panel in self.live_panels():
            for node in walk(panel):
                if node.getRoleName() in ("dial", "combo box", "push button", "text",
                                          "progress bar", "check box") and \
                        not node.name.startswith(tallies):
                    built.add(node.name)
        self.assertGreater(len(built), 8 * 10)
        pump()
        told = [name for _, name in self.names_heard if name in built]
        self.maxDiff = None
        self.assertEqual(sorted(set(told)), [])


# A network of the test's own (only loopback): the units' port is bound by
# other tests' units and programs at the same time, and nothing the session
# sends (the program's DNS-SD included) leaves the machine.
ISOLATED = ["unshare", "--net", "--map-root-user", "--", "sh", "-c",
            'ip link set lo up && exec "$@"', "sh"]


def each_language():
    """English, then German (every text read comes through the translation),
    each in a process of its own: libatspi keeps the first bus it found."""
    isolated = shutil.which("unshare") and shutil.which("ip") and subprocess.run(
        ISOLATED + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    if not isolated:
        print("no network namespace of its own (unshare): the units share the machine's ports")
    statuses = []
    for language in LOCALES:
        print("== %s" % language, flush=True)
        statuses.append(subprocess.run((ISOLATED if isolated else []) + [sys.executable] + sys.argv,
                                       env=dict(os.environ, **{LANGUAGE_VARIABLE: language}))
                        .returncode)
    return 0 if all(status == 0 for status in statuses) else 1


if __name__ == "__main__":
    # Ended from outside (a test run's time-out), it still ends its session.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if LANGUAGE_VARIABLE not in os.environ:
        sys.exit(each_language())
    # pyatspi 2.46 calls libatspi's older names.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    unittest.main(verbosity=2)
