#!/usr/bin/python3
"""Movaro as a screen reader sees it: over AT-SPI on a private session bus, the main window's
buttons are found by name and role, Add is pressed through its action, and the file dialog
opens. Runs on the X server the test command provides; skipped (77) where the buses cannot
start.

Usage: atspi_test.py EXE_DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
LIMIT_S = 60  # every wait; a loaded machine makes them slower, never shorter

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def fail(reason):
    print(f"FAIL: {reason}")
    sys.exit(1)


def descendants(pid):
    """Every process below `pid`, children first found first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def end(process):
    """Ends a process this test started, and what it started in turn (the bus's services)."""
    if process is None or process.poll() is not None:
        return
    below = descendants(process.pid)
    for pid in [process.pid] + below:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    deadline = time.monotonic() + 10
    for pid in below:
        while time.monotonic() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.1)
        else:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def wait_for(what, check):
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.2)
    fail(f"no {what} within {LIMIT_S} s")


def main():
    exe_dir = sys.argv[1]
    if not os.environ.get("DISPLAY"):
        skip("no X display (run under xvfb-run)")
    if shutil.which("dbus-daemon") is None or not os.path.exists(
            "/usr/libexec/at-spi-bus-launcher"):
        skip("dbus-daemon or at-spi2-core is not installed (scripts/setup.sh installs them)")

    work = tempfile.mkdtemp()
    bus = movaro = None
    try:
        with open(os.path.join(work, "bus.conf"), "w") as config:
            config.write(BUS_CONFIG.format(folder=work))
        bus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1",
                                f"--config-file={work}/bus.conf"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            skip(f"the session bus did not start: {bus.stderr.read().strip()}")

        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        environment = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                           DBUS_SESSION_BUS_ADDRESS=address, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        environment.pop("AT_SPI_BUS_ADDRESS", None)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=address, HOME=home, XDG_RUNTIME_DIR=runtime)

        # The accessibility bus is started on demand by the session bus; without it there is
        # nothing to test.
        launched = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True, text=True, timeout=LIMIT_S)
        if launched.returncode != 0:
            skip(f"the accessibility bus did not start: {launched.stderr.strip()}")

        import pyatspi  # needs the bus above; the import reads its address

        movaro = subprocess.Popen([os.path.join(exe_dir, "Movaro")], env=environment)

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                child = desktop.getChildAtIndex(index)
                if child is not None and child.name == "Movaro":
                    return child
            if movaro.poll() is not None:
                fail(f"Movaro ended with {movaro.returncode}")
            return None

        app = wait_for("Movaro on the accessibility bus", application)

        def find(name, role):
            return pyatspi.findDescendant(
                app, lambda node: node is not None and node.name == name and
                node.getRole() == role)

        expected = [("Add", pyatspi.ROLE_PUSH_BUTTON), ("Start", pyatspi.ROLE_PUSH_BUTTON),
                    ("Move Up", pyatspi.ROLE_PUSH_BUTTON), ("View Log", pyatspi.ROLE_PUSH_BUTTON),
                    ("Destination", pyatspi.ROLE_TEXT)]
        for name, role in expected:
            wait_for(f"{role} named {name!r}", lambda: find(name, role))

        # A box is read as its choice; its label is the one that names it.
        def labelled_by(node, label):
            for relation in node.getRelationSet():
                if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and any(
                        relation.getTarget(i).name == label
                        for i in range(relation.getNTargets())):
                    return True
            return False

        wait_for("combo box labelled 'Profile:'", lambda: pyatspi.findDescendant(
            app, lambda node: node is not None and node.getRole() == pyatspi.ROLE_COMBO_BOX and
            labelled_by(node, "Profile:")))

        add = find("Add", pyatspi.ROLE_PUSH_BUTTON)
        action = add.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            fail(f"Add offers no Press action, only {names}")
        try:
            action.doAction(names.index("Press"))
        except Exception as error:  # GLib.GError, from the introspection bindings
            # Qt 6.4 answers the call only once the press is handled, and the press opens a
            # modal dialog: the answer comes when it closes. The dialog itself is the proof.
            if "reply" not in str(error):
                raise

        def file_dialog():
            for index in range(app.childCount):
                window = app.getChildAtIndex(index)
                if window is not None and window.getRole() in (
                        pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER) and \
                        window.getState().contains(pyatspi.STATE_SHOWING):
                    return window
            return None

        dialog = wait_for("file dialog after pressing Add", file_dialog)
        print(f"pressing Add opened {dialog.getRoleName()} {dialog.name!r}")
        print("Movaro works over AT-SPI")
    finally:
        end(movaro)
        end(bus)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
