#!/usr/bin/python3
# Reads and drives the wizard through AT-SPI alone, the way a screen reader does: says a screen
# reader is on (org.a11y.Status), finds the wizard on the registry, reads the start-up page, the
# searching popup and the device list, selects with real X input (a click and Down) and through
# Selection, presses "선택 프린터 연결" through its action, reads the printer-added page, presses the
# painted test-print button through its action, reads the message box as an alert and answers it,
# reads the test page's status line until it says the page printed, and ends the wizard through
# its title band's close button and the question's "예". Meanwhile it listens, as a screen reader
# does, for what the wizard announces: focus, activation, pages shown, the list refilled, the
# selection, the start-up line's and the connection's progress text, the test page's printed line.
# With LUMIRO_A11Y_ASK_DIR set it then follows the status line through the box's troubles, each
# asked of the test that runs it ("ASK NAME" on its output; the test makes the change and answers
# with the file NAME.done in that folder): the box's queue stopped (the stopped line, after another
# test print), enabled again (the printed line), the box's CUPS stopped (the unreachable line,
# after another test print); each line read and announced.
# Usage: a11y_reader.py EXPECTED_FIRST_IP EXPECTED_SECOND_IP. Prints one line per step; exit 0 when
# every step passed, 1 with the reason otherwise.
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

TITLE = "Lumiro 네트워크 프린터"
STARTING = "Lumiro 네트워크 프린터가 시작 중 입니다. 잠시만 기다려 주십시오."
CHECKING = "Lumiro 네트워크 프린터 최신 버전을 확인 중입니다..."
WAIT_LINE1 = "프린터 서버가 설정된 Lumiro 제품을 검색하고 있습니다."
LIST_TITLE = "Lumiro 검색 리스트"
CONNECT = "선택 프린터 연결"
ADDED_TITLE = "프린터 추가 성공"
TEST_PRINT = "테스트 페이지 인쇄"
TEST_PRINT_SENT = "테스트 프린트를 요청하였습니다."
TEST_PAGE_PRINTED = "테스트 페이지를 인쇄하였습니다."
TEST_PAGE_STOPPED = "테스트 페이지를 인쇄하지 못하였습니다. 프린터가 중지되어 있습니다. (Stopped for the test)"
TEST_PAGE_UNREACHABLE = ("테스트 페이지를 인쇄하지 못하였습니다. 프린터에 연결할 수 없습니다. "
                         "(The printer may not exist or is unavailable at this time.)")
CONFIRM_EXIT = "종료하시겠습니까?"
ITEM_IP = "IP주소:"
ITEM_PRINTER = "USB 포트에 연결된 프린터: "
PROGRESS = "프린터 설정을 진행중입니다"

EVENT_TYPES = ("object:state-changed:focused", "window:activate", "object:children-changed",
               "object:selection-changed", "object:property-change:accessible-name")
EVENTS = []


def on_event(event):
    try:
        source = event.source
        role_name = source.get_role_name() if source is not None else ""
        name = source.get_name() if source is not None else ""
    except GLib.Error:
        role_name = name = "?"
    if event.type.startswith("object:property-change:accessible-name") or event.type.startswith("window:"):
        # The event carries the name itself: a line that is gone again by now is still heard.
        if isinstance(event.any_data, str) and event.any_data:
            name = event.any_data
    child = ""
    if event.type.startswith("object:children-changed"):
        try:
            child = event.any_data.get_name() if event.any_data is not None else ""
        except (AttributeError, GLib.Error):
            child = ""
    EVENTS.append((event.type, role_name, name or "", child or ""))


def serve(seconds):
    """Lets the AT-SPI events in while time passes."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.005)


def heard(kind, role_name=None, name_part=None, child=None):
    for t, r, n, c in EVENTS:
        if not t.startswith(kind):
            continue
        if role_name is not None and r != role_name:
            continue
        if name_part is not None and name_part not in n:
            continue
        if child is not None and c != child:
            continue
        return True
    return False


class Failed(Exception):
    pass


def step(text):
    print("STEP", text, flush=True)


def until(what, probe, seconds=30.0):
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
        except GLib.Error:
            last = None
        if last:
            return last
        serve(0.05)
    raise Failed("timed out waiting for " + what)


def screen_reader_on():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    value = GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True)))
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set", value, None,
                  Gio.DBusCallFlags.NONE, 10000, None)


def wizard_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "lumiro-wizard":
            return app
    return None


def walk(node, out=None):
    """Every object under node, depth first, in reading order."""
    if out is None:
        out = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        out.append(child)
        walk(child, out)
    return out


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def role(node):
    return node.get_role()


def of_role(nodes, r):
    return [n for n in nodes if role(n) == r and showing(n)]


def names(nodes):
    return [n.get_name() for n in nodes]


def text_of(node):
    t = node.get_text_iface()
    return t.get_text(0, -1) if t is not None else ""


def top_windows(app, r):
    app.clear_cache()
    return [w for w in (app.get_child_at_index(i) for i in range(app.get_child_count())) if w is not None and role(w) == r]


def frame_of(app):
    frames = top_windows(app, Atspi.Role.FRAME)
    return frames[0] if frames else None


def press(node):
    action = node.get_action_iface()
    if action is None or action.get_n_actions() < 1 or action.get_action_name(0) != "click":
        raise Failed("no click action on %r" % node.get_name())
    if not action.do_action(0):
        raise Failed("click refused on %r" % node.get_name())


def button(nodes, name):
    for b in of_role(nodes, Atspi.Role.PUSH_BUTTON):
        if b.get_name() == name:
            return b
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, env=dict(os.environ))


def ask(what):
    """Has the test make a change on the box side, and waits until it says it has."""
    print("ASK", what, flush=True)
    done = os.path.join(os.environ["LUMIRO_A11Y_ASK_DIR"], what + ".done")
    until("the test to make " + what, lambda: os.path.exists(done), 60)
    with open(done, encoding="utf-8") as answer:
        if answer.read().strip() != "ok":
            raise Failed("the test could not make " + what)


def main():
    first_ip, second_ip = sys.argv[1], sys.argv[2]
    listener = Atspi.EventListener.new(on_event)
    for kind in EVENT_TYPES:
        listener.register(kind)
    screen_reader_on()
    step("screen reader on")

    app = until("the wizard on the registry", wizard_app)
    frame = until("the main window as a frame", lambda: frame_of(app))
    if frame.get_name() != TITLE:
        raise Failed("frame named %r" % frame.get_name())
    step("frame %s" % frame.get_name())

    # The start-up page's line (it changes while the version is checked) and its close button.
    def startup_line():
        # A line that changes while the person waits is a notification, which readers speak.
        labels = names(of_role(walk(frame), Atspi.Role.NOTIFICATION))
        return [t for t in labels if t in (STARTING, CHECKING)]
    step("start-up line %s" % until("the start-up page's line", startup_line)[0])

    # The searching popup: a dialog of its own, named by its line, whose lines are read.
    def popup():
        for w in top_windows(app, Atspi.Role.DIALOG):
            labels = names(of_role(walk(w), Atspi.Role.LABEL))
            if WAIT_LINE1 in labels:
                return labels
        return None
    step("searching popup %s" % " | ".join(until("the searching popup", popup)))

    # The device list: every button, text and item, the items in answer order.
    def device_list():
        frame.clear_cache()
        nodes = walk(frame)
        lists = of_role(nodes, Atspi.Role.LIST)
        if LIST_TITLE not in names(of_role(nodes, Atspi.Role.LABEL)) or not lists:
            return None
        if top_windows(app, Atspi.Role.DIALOG):
            return None  # the popup still stands over it
        items = [lists[0].get_child_at_index(i) for i in range(lists[0].get_child_count())]
        return (nodes, lists[0], items) if len(items) >= 2 else None
    nodes, lst, items = until("the filled device list", device_list, 60)
    item_names = [i.get_name() for i in items]
    step("buttons %s" % names(of_role(nodes, Atspi.Role.PUSH_BUTTON)))
    step("labels %s" % names(of_role(nodes, Atspi.Role.LABEL)))
    for n in item_names:
        step("item %s" % n)
        if "\n" in n or ITEM_IP not in n or ITEM_PRINTER not in n:
            raise Failed("item not read by its three lines: %r" % n)
    if ITEM_IP + first_ip not in item_names[0] or ITEM_IP + second_ip not in item_names[1]:
        raise Failed("items not in answer order: %r" % item_names)
    for wanted in ("취소", "재 검색", CONNECT, "최소화", "닫기"):
        if button(nodes, wanted) is None:
            raise Failed("no button %r" % wanted)

    # A click on the first item and Down, with real X input at the place AT-SPI gives.
    ext = items[0].get_extents(Atspi.CoordType.SCREEN)
    xdotool("mousemove", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2), "sleep", "0.3", "click", "1")
    time.sleep(0.3)
    xdotool("key", "Down")
    sel = lst.get_selection_iface()
    until("the second item selected after a click and Down", lambda: sel.is_child_selected(1) and not sel.is_child_selected(0), 10)
    second = lst.get_child_at_index(1)
    states = second.get_state_set()
    if not states.contains(Atspi.StateType.SELECTED) or not states.contains(Atspi.StateType.FOCUSED):
        raise Failed("second item not selected and focused")
    step("selected after click and Down: %s" % sel.get_selected_child(0).get_name())

    # The first item through Selection, the printer added through the button's action.
    if not sel.select_child(0):
        raise Failed("Selection refused the first item")
    until("the first item selected", lambda: sel.is_child_selected(0), 10)
    press(button(nodes, CONNECT))
    step("connect pressed")

    def added_page():
        frame.clear_cache()
        nodes = walk(frame)
        return nodes if ADDED_TITLE in names(of_role(nodes, Atspi.Role.LABEL)) else None
    nodes = until("the printer-added page", added_page, 60)
    step("printer-added labels %s" % names(of_role(nodes, Atspi.Role.LABEL)))
    entries = [text_of(e) for e in of_role(nodes, Atspi.Role.ENTRY)]
    step("printer-added fields %s" % entries)
    if first_ip not in entries:
        raise Failed("the device's address is not read: %r" % entries)
    step("printer-added buttons %s" % names(of_role(nodes, Atspi.Role.PUSH_BUTTON)))
    for wanted in ("< 이전", "마침", TEST_PRINT):
        if button(nodes, wanted) is None:
            raise Failed("no button %r on the printer-added page" % wanted)

    def alert_with(text):
        def probe():
            for a in top_windows(app, Atspi.Role.ALERT):
                inside = walk(a)
                if text in names(of_role(inside, Atspi.Role.LABEL)):
                    return a, inside
            return None
        return probe

    def test_print():
        press(button(nodes, TEST_PRINT))
        step("test print pressed")
        alert, inside = until("the test print's message box", alert_with(TEST_PRINT_SENT), 30)
        step("alert %s: %s" % (alert.get_name(), names(of_role(inside, Atspi.Role.LABEL))))
        press(button(inside, "확인"))
        until("the message box closed", lambda: not top_windows(app, Atspi.Role.ALERT), 10)

    # The page follows its test page: the status line, a notification, reads `line` in the end.
    def status_reads(line, seconds):
        def probe():
            frame.clear_cache()
            lines = names(of_role(walk(frame), Atspi.Role.NOTIFICATION))
            return lines if line in lines else None
        step("test page status %s" % " | ".join(until("the test page's line " + repr(line), probe, seconds)))

    test_print()
    status_reads(TEST_PAGE_PRINTED, 90)
    troubles = "LUMIRO_A11Y_ASK_DIR" in os.environ
    if troubles:
        ask("queue-stopped")
        test_print()
        status_reads(TEST_PAGE_STOPPED, 90)
        # The page still follows the waiting job: enabled, the box prints it.
        ask("queue-enabled")
        status_reads(TEST_PAGE_PRINTED, 90)
        ask("box-cups-stopped")
        test_print()
        status_reads(TEST_PAGE_UNREACHABLE, 120)

    # The end, through the title band's close button and the question.
    press(button(walk(frame), "닫기"))
    alert, inside = until("the quit question", alert_with(CONFIRM_EXIT), 30)
    press(button(inside, "예"))
    step("quit answered")

    # What was announced on the way, without being asked.
    serve(0.5)
    announced = [
        ("the window activated", heard("window:activate", "frame", TITLE)),
        ("the start-up line's change", heard("object:property-change:accessible-name", "notification", CHECKING)),
        ("a page shown", heard("object:children-changed:add", "frame")),
        ("the list refilled", heard("object:children-changed:add", "list")),
        ("the selection changed", heard("object:selection-changed", "list")),
        ("the focus on the second item", heard("object:state-changed:focused", "list item", ITEM_IP + second_ip)),
        ("the connection's progress text", heard("object:property-change:accessible-name", None, PROGRESS)),
        ("the test page printed", heard("object:property-change:accessible-name", "notification", TEST_PAGE_PRINTED)),
    ]
    if troubles:
        announced += [
            ("the box's queue stopped", heard("object:property-change:accessible-name", "notification", TEST_PAGE_STOPPED)),
            ("the box unreachable",
             heard("object:property-change:accessible-name", "notification", TEST_PAGE_UNREACHABLE)),
        ]
    for what, ok in announced:
        step("announced %s: %s" % (what, "yes" if ok else "NO"))
    missing = [what for what, ok in announced if not ok]
    if missing:
        for e in EVENTS:
            print("EVENT", e, flush=True)
        raise Failed("not announced: %s" % ", ".join(missing))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failed as failure:
        print("FAILED", failure, flush=True)
        sys.exit(1)
