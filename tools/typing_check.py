#!/usr/bin/env python3
"""Types into the program as shipped as a fast clerk does, through a real X server, and checks
every value in the table files. Run by tools/typing_check.sh, which starts Xvfb, a session bus and
the accessibility bus (the driver finds buttons and cells where the clerk sees them).

Each run starts the program normally on a copy of a generated register, presses "Start",
answers its message with Enter once it shows, opens "Evidenta", and in the household window
types chapters 2a, 3 and 7 with xdotool (one xdotool run per burst: the X server queues every
key), Tab and Enter across rows, chooses chapters and presses ">" and "<" with a value still
in the editor, all without waiting for the program:
  household A: 2a (Enter down), 3 (Tab), 7 (Tab, the last value left in the editor), ">"
  household B: 7 (Enter down, the last value left in the editor), ">"
  household C: 7 (Tab, the last value left in the editor), "<"
  household B: 3 (Tab), then "Inchide".
With --lock, another process holds the data folder's writers' lock for 2 s from the start of
chapter 7 in household A. The keys, cells and stored numbers come from the pages tests'
FastTypingChild.Plan. Every typed field is read back with dbfread: lost (not stored as typed),
wrong household (a household other than A, B, C changed, or two of them are one), crashes."""
import argparse, fcntl, json, os, shutil, signal, struct, subprocess, sys, tempfile, threading, time

import dbfread
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

SLOTS = [  # household slot, plan bursts typed there in order, how it is left
    ("A", [0, 1, 2], "NavNext"),
    ("B", [3], "NavNext"),
    ("C", [2], "NavPrior"),
    ("B", [1], "close"),
]
BUTTONS = ("push button", "toggle button", "check box", "radio button")
KEY_NAMES = {"\t": "Tab", "\r": "Return", "\x1b": "Escape"}
NAV_TEXT = {"NavNext": ">", "NavPrior": "<"}


def fail(msg):
    raise RuntimeError(msg)


def until(what, condition, cap=300):
    """Polls condition until it gives something; the cap only ends a run that went wrong."""
    t0 = time.time()
    while True:
        got = condition()
        if got:
            return got
        if time.time() - t0 > cap:
            fail("gave up waiting for " + what)
        time.sleep(0.05)


# ------------------------------------------------------------------ tables

def table_file(data, table):
    for name in os.listdir(data):
        if name.lower() == table.lower():
            return os.path.join(data, name)
    fail("no table " + table)


def clear_fields(path, zero=(), blank=()):
    """Zeros the numeric fields `zero` and blanks the character fields `blank` of every record,
    in place, before the program starts: each run types from zeros, so the chapters' rules
    between rows hold for the typed values alone."""
    with open(path, "r+b") as f:
        head = f.read(32)
        count = struct.unpack("<I", head[4:8])[0]
        head_len, rec_len = struct.unpack("<HH", head[8:12])
        spans, offset = [], 1
        while True:
            d = f.read(32)
            if not d or d[0] == 0x0D:
                break
            name = d[:11].split(b"\0")[0].decode("latin1").upper()
            kind, width = chr(d[11]), d[16]
            if (name in zero and kind in "NF") or (name in blank and kind == "C"):
                spans.append((offset, width, (b"0" if kind != "C" else b"").rjust(width)))
            offset += width
        f.seek(head_len)
        data = bytearray(f.read(count * rec_len))
        for r in range(count):
            base = r * rec_len
            for off, width, value in spans:
                data[base + off:base + off + width] = value
        f.seek(head_len)
        f.write(data)


def snapshot(data, tables):
    out = {}
    for table in tables:
        for rec in dbfread.DBF(table_file(data, table), load=False, char_decode_errors="replace"):
            key = (table, int(rec["IDID"] or 0), int(rec["ANUL"] or 0))
            out[key] = {k.upper(): (int(round(v)) if isinstance(v, (int, float)) else v) for k, v in rec.items()}
    return out


def judge(plan, before, after):
    """typed, lost, wrong-household counts and what went wrong."""
    changed = {k for k in after if after[k] != before.get(k)}
    notes, typed, lost, wrong = [], 0, 0, 0
    wanted = {}   # slot: the bursts typed into its household
    for slot, bursts, _ in SLOTS:
        wanted.setdefault(slot, []).extend(bursts)
    homes = {}
    # The household that holds most of what was typed for a slot is the one it was typed into;
    # a slot with more chapters first, as a burst typed into two households matches both.
    for slot in sorted(wanted, key=lambda s: -len(set(wanted[s]))):
        votes = {}
        for b in wanted[slot]:
            table = plan["bursts"][b]["table"]
            for field, value in plan["bursts"][b]["fields"].items():
                for (t, idid, year) in changed:
                    if t == table and (idid, year) not in homes.values() and after[(t, idid, year)].get(field) == value:
                        votes[(idid, year)] = votes.get((idid, year), 0) + 1
        if votes:
            homes[slot] = max(votes, key=votes.get)
        else:
            notes.append("nothing typed for household %s is stored anywhere" % slot)
    for slot, bursts in wanted.items():
        home = homes.get(slot)
        for b in bursts:
            table = plan["bursts"][b]["table"]
            for field, value in plan["bursts"][b]["fields"].items():
                typed += 1
                got = after.get((table, home[0], home[1]), {}).get(field) if home else None
                if got != value:
                    lost += 1
                    if len(notes) < 4:
                        notes.append("%s %s %s: stored %s, typed %s" % (slot, table, field, got, value))
    # What each changed household holds of each burst, for the report of a failed run.
    if lost or wrong or len(homes) != len(wanted):
        for home in sorted({(idid, year) for (_, idid, year) in changed}):
            held = []
            for b, burst in enumerate(plan["bursts"]):
                rec = after.get((burst["table"], home[0], home[1]), {})
                n = sum(rec.get(f) == v for f, v in burst["fields"].items())
                if n:
                    held.append("%s %d/%d" % (burst["name"], n, len(burst["fields"])))
            notes.append("household %d: %s%s" % (home[0], ", ".join(held) or "nothing typed",
                                                 " (slot %s)" % "".join(s for s in homes if homes[s] == home)))
    ours = set(homes.values())
    for (t, idid, year) in sorted(changed):
        if (idid, year) not in ours:
            wrong += 1
            if len(notes) < 12:
                rec, was = after[(t, idid, year)], before.get((t, idid, year), {})
                diff = sorted((f, v) for f, v in rec.items() if was.get(f) != v)
                notes.append("household %d (%s) changed in %s: %s" % (idid, year, t, diff[:12]))
    return typed, lost, wrong, notes, homes


# ------------------------------------------------------------------ the screen

def app_of(pid):
    desk = Atspi.get_desktop(0)
    for i in range(desk.get_child_count()):
        a = desk.get_child_at_index(i)
        try:
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            pass
    return None


def showing(acc):
    try:
        return acc.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def find(root, match, depth=0):
    """The first showing accessible under root for which match(role, name) holds."""
    try:
        role, name = acc_role(root), root.get_name()
    except Exception:
        return None
    if depth > 0 and not showing(root):
        return None
    if match(role, name):
        return root
    if role in ("table", "tree table", "list"):
        return None
    for i in range(root.get_child_count()):
        c = root.get_child_at_index(i)
        if c is not None:
            got = find(c, match, depth + 1)
            if got is not None:
                return got
    return None


def acc_role(acc):
    return acc.get_role_name()


def top_window(app, title):
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        if w is not None and showing(w) and w.get_name() == title:
            return w
    return None


def centre(acc):
    e = acc.get_extents(Atspi.CoordType.SCREEN)
    return e.x + e.width // 2, e.y + e.height // 2


def click_at(xy):
    subprocess.run(["xdotool", "mousemove", "--sync", str(xy[0]), str(xy[1]), "click", "1"], check=True)


def focus_title(title):
    wid = until("window " + title, lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^" + title.replace(".", "\\.") + "$"],
        capture_output=True, text=True).stdout.split())
    subprocess.run(["xdotool", "windowfocus", "--sync", wid[0]], check=True)


def type_keys(keys, delay):
    names = [KEY_NAMES.get(ch, ch) for ch in keys]
    subprocess.run(["xdotool", "key", "--delay", str(delay)] + names, check=True)


def button(window, text):
    return until("button " + text, lambda: find(window, lambda r, n: r in BUTTONS and n.strip() == text))


def labels(window):
    out = []

    def walk(acc, depth):
        try:
            if depth and not showing(acc):
                return
            role = acc_role(acc)
            if role == "label":
                out.append(acc.get_name())
            if role in ("table", "tree table", "list", "page tab list"):
                return
            for i in range(acc.get_child_count()):
                c = acc.get_child_at_index(i)
                if c is not None:
                    walk(c, depth + 1)
        except Exception:
            pass
    walk(window, 0)
    return out


def grid_cell(window, row, col):
    """The cell, scrolled into sight with the wheel as a clerk would (a grid keeps its scrolling
    from the household or chapter before)."""
    def cell():
        t = find(window, lambda r, n: r == "table")
        if t is None:
            return None
        try:
            box = t.get_extents(Atspi.CoordType.SCREEN)
            c = t.get_accessible_at(row, col)
            at = c.get_extents(Atspi.CoordType.SCREEN) if c is not None else None
        except Exception:
            return None
        if at is None:
            at = Atspi.Rect()   # not laid out: above what shows
        # Clear of the header row at the top and of the bottom edge.
        if at.height > 0 and at.y >= box.y + at.height and at.y + at.height <= box.y + box.height:
            return c
        wheel = "4" if at.height <= 0 or at.y < box.y + at.height else "5"
        subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                        "click", "--repeat", "3", wheel], check=True)
        return None
    return until("the chapter's grid", cell)


# ------------------------------------------------------------------ one run of the program

def run_program(args, plan, delay, busy_core, lock):
    work = tempfile.mkdtemp(prefix="typing-")
    home = os.path.join(work, "xdg")
    data = os.path.join(home, "data", "HOLVIK-C", "Data")
    tables = sorted(plan["clear"])
    # The tables a run writes are copies; the others are links to the register's files, which
    # the program only reads here (a register of 10,000 households is nearly 1 GB).
    written = {t.lower() for t in tables} | {"identificare.dbf", "log.dbf"}
    os.makedirs(data)
    for name in os.listdir(args.data):
        src, dst = os.path.join(args.data, name), os.path.join(data, name)
        if name.lower().endswith(".dbf") and name.lower() not in written:
            os.link(src, dst)
        else:
            shutil.copy2(src, dst)
    for table, fields in plan["clear"].items():
        clear_fields(table_file(data, table), zero={f.upper() for f in fields})
    # Every household may take chapters in the years shown (none entered later).
    clear_fields(table_file(data, "Identificare.DBF"), blank={"ANULIN"})
    before = snapshot(data, tables)
    # A runtime folder of its own: the program's one-copy lock lives there, and other runs
    # of the program on this machine are none of this one's business.
    os.makedirs(os.path.join(work, "tmp"))
    os.makedirs(os.path.join(work, "run"), mode=0o700)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               TMPDIR=os.path.join(work, "tmp"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    cmd = [args.program]
    if busy_core is not None:
        cmd = ["taskset", "-c", str(busy_core)] + cmd
    log = open(os.path.join(work, "program.log"), "wb")
    prog = subprocess.Popen(cmd, env=env, stdout=log, stderr=subprocess.STDOUT)
    crash, notes = False, []
    holder = None
    try:
        app = until("the program on the accessibility bus", lambda: app_of(prog.pid) if prog.poll() is None else fail("ended"))
        main = until("the main window", lambda: find(app, lambda r, n: r == "push button" and n == "Start"))
        main_title = until("the main window's title", lambda: next(
            (app.get_child_at_index(i).get_name() for i in range(app.get_child_count())
             if showing(app.get_child_at_index(i))), None))
        focus_title(main_title)
        click_at(centre(main))
        # The message is answered once it shows: a key typed before would not count.
        until("the message", lambda: top_window(app, "Atentie !"))
        type_keys("\r", 0)
        click_at(centre(until("Evidenta", lambda: find(app, lambda r, n: r == "push button" and n == "Evidenta"))))
        ev = until("the household window", lambda: top_window(app, "Evidenta gospodarii"))
        focus_title("Evidenta gospodarii")
        nav = {n: centre(button(ev, NAV_TEXT[n])) for n in NAV_TEXT}
        pages = {}   # the chapters' buttons stay where they are
        for slot, bursts, leave in SLOTS:
            for b in bursts:
                burst = plan["bursts"][b]
                if burst["button"] not in pages:
                    pages[burst["button"]] = button(ev, burst["button"])
                click_at(centre(pages[burst["button"]]))
                until("the chapter " + burst["button"],
                      lambda: pages[burst["button"]].get_state_set().contains(Atspi.StateType.CHECKED))
                click_at(centre(grid_cell(ev, burst["row"], burst["col"])))
                if lock and slot == "A" and b == 2:
                    holder = hold_lock(os.path.join(data, "dbf-writers.lck"), 2.0)
                type_keys(burst["keys"], delay)
            if leave == "close":
                click_at(centre(button(ev, "Inchide")))
            else:
                shown = labels(ev)
                click_at(nav[leave])
                # The clerk looks at the next household before aiming at one of its cells; the
                # keys already typed are not waited for.
                until("the household to change", lambda: labels(ev) != shown)
        until("the household window to close", lambda: top_window(app, "Evidenta gospodarii") is None, cap=600)
    except Exception as e:
        crash = True
        notes.append("driver: %s" % e)
    finally:
        if holder:
            holder.join()
        if prog.poll() is None:
            prog.send_signal(signal.SIGTERM)
            try:
                prog.wait(60)
            except subprocess.TimeoutExpired:
                prog.kill()
        elif prog.returncode != 0:
            crash = True
            notes.append("the program ended with %d" % prog.returncode)
        log.close()
    after = snapshot(data, tables)
    typed, lost, wrong, more, homes = judge(plan, before, after)
    if crash:
        notes.append(open(os.path.join(work, "program.log"), errors="replace").read()[-1500:])
    shutil.rmtree(work, ignore_errors=True)
    return {"typed": typed, "lost": lost, "wrong": wrong, "crash": crash, "notes": notes + more, "homes": homes}


def hold_lock(path, seconds):
    """Another machine's writer: holds the data folder's writers' lock for a while."""
    taken = threading.Event()

    def hold():
        with open(path, "a+") as f:
            fcntl.lockf(f, fcntl.LOCK_EX)
            taken.set()
            time.sleep(seconds)
    t = threading.Thread(target=hold)
    t.start()
    taken.wait()
    return t


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--plan", required=True)
    p.add_argument("--data", required=True, help="a generated register, copied for each run")
    p.add_argument("--delays", default="0,12,40")
    p.add_argument("--busy-core", type=int, default=None)
    p.add_argument("--lock", action="store_true")
    args = p.parse_args()
    Atspi.init()
    plan = json.load(open(args.plan))
    mode = ("busy core %d" % args.busy_core) if args.busy_core is not None else "quiet"
    if args.lock:
        mode += ", lock 2 s"
    busy = None
    if args.busy_core is not None:
        busy = subprocess.Popen(["taskset", "-c", str(args.busy_core), sys.executable, "-c", "while True: pass"])
    failed = False
    try:
        for delay in [int(d) for d in args.delays.split(",")]:
            r = run_program(args, plan, delay, args.busy_core, args.lock)
            print("| %s | %d ms | %d | %d | %d | %d |" % (mode, delay, r["typed"], r["lost"], r["wrong"], int(r["crash"])),
                  flush=True)
            for n in r["notes"]:
                print("    " + n)
            failed |= bool(r["lost"] or r["wrong"] or r["crash"])
    finally:
        if busy:
            busy.kill()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
