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
FastTypingChild.Plan. Every typed field is read back with dbfread: cut (the start of it stored),
lost (not stored as typed), wrong household (a household other than A, B, C changed, or two of
them are one), contradicted (a message answered before the driver saw it), crashes.

The other scenarios (SCENARIOS) each start the program afresh and type around a value: a figure
per household across ">" and "<", a total too big, another machine's save mid-burst, Esc in a
lock wait, chapter 12's and the parcel's dialogs filled with Tab, three members typed through
the member dialog's shortcuts in one burst. Each typed value is then right, lost (not stored
and no message says so), misplaced (its cell holds another number, or another household
changed), cut (part of its digits stored) or contradicted (stored though a message says it was
not, or a message answered by a key typed before it showed)."""
import argparse, fcntl, json, os, re, shutil, signal, struct, subprocess, sys, tempfile, threading, time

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
KEY_NAMES = {"\t": "Tab", "\r": "Return", "\n": "Return", "\x1b": "Escape"}
NAV_TEXT = {"NavNext": ">", "NavPrior": "<"}


def fail(msg):
    raise RuntimeError(msg)


T0 = time.time()


def say(what):
    """Progress on stderr, for a run that goes wrong."""
    print("%7.1f %s" % (time.time() - T0, what), file=sys.stderr, flush=True)


def until(what, condition, cap=300):
    """Polls condition until it gives something; the cap only ends a run that went wrong."""
    say("waiting for " + what)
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


def dbf_layout(f):
    """A table file's record count, header and record lengths, and per field (upper-case name)
    its offset in the record, width, decimals and kind."""
    head = f.read(32)
    count = struct.unpack("<I", head[4:8])[0]
    head_len, rec_len = struct.unpack("<HH", head[8:12])
    fields, offset = {}, 1
    while True:
        d = f.read(32)
        if not d or d[0] == 0x0D:
            break
        fields[d[:11].split(b"\0")[0].decode("latin1").upper()] = (offset, d[16], d[17], chr(d[11]))
        offset += d[16]
    return count, head_len, rec_len, fields


def clear_fields(path, zero=(), blank=()):
    """Zeros the numeric fields `zero` and blanks the character fields `blank` of every record,
    in place, before the program starts: each run types from zeros, so the chapters' rules
    between rows hold for the typed values alone."""
    with open(path, "r+b") as f:
        count, head_len, rec_len, fields = dbf_layout(f)
        spans = [(off, width, (b"0" if kind != "C" else b"").rjust(width))
                 for name, (off, width, _, kind) in fields.items()
                 if (name in zero and kind in "NF") or (name in blank and kind == "C")]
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
    notes, typed, lost, wrong, cut = [], 0, 0, 0, 0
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
                if got != value and got and str(value).startswith(str(got)):
                    cut += 1   # part of its digits stored
                    if len(notes) < 4:
                        notes.append("cut: %s %s %s: stored %s, typed %s" % (slot, table, field, got, value))
                elif got != value:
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
    return typed, lost, wrong, cut, notes, homes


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


def key_name(ch):
    return KEY_NAMES.get(ch) or KEY_TOKENS.get(ch, ch)


def type_keys(keys, delay):
    names = [key_name(ch) for ch in keys]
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

def start_program(args, plan, busy_core):
    """The program on a copy of the register, "Start" pressed and answered, the household window
    open and focused."""
    work = tempfile.mkdtemp(prefix="typing-")
    home = os.path.join(work, "xdg")
    data = os.path.join(home, "data", "HOLVIK-C", "Data")
    tables = sorted(plan["clear"])
    # The tables a run writes are copies; the others are links to the register's files, which
    # the program only reads here (a register of 10,000 households is nearly 1 GB).
    written = {t.lower() for t in tables} | {"identificare.dbf", "log.dbf", "cap12.dbf", "cap2b.dbf", "cap2a.dbf",
                                             "cap3.dbf", "fisiere.dbf"}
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
    run = {"work": work, "data": data, "tables": tables, "before": snapshot(data, tables), "notes": [],
           "messages": []}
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
    run["log"] = open(os.path.join(work, "program.log"), "wb")
    prog = subprocess.Popen(cmd, env=env, stdout=run["log"], stderr=subprocess.STDOUT)
    run["prog"] = prog
    try:
        return reach_household_window(run, prog)
    except BaseException:
        # A start that did not get as far leaves no program behind.
        prog.kill()
        prog.wait()
        raise


def reach_household_window(run, prog):
    app = until("the program on the accessibility bus", lambda: app_of(prog.pid) if prog.poll() is None else fail("ended"))
    run["app"] = app
    main = until("the main window", lambda: find(app, lambda r, n: r == "push button" and n == "Start"))
    main_title = until("the main window's title", lambda: next(
        (app.get_child_at_index(i).get_name() for i in range(app.get_child_count())
         if showing(app.get_child_at_index(i))), None))
    focus_title(main_title)
    click_at(centre(main))
    # The message is answered once read: a key pressed before the program's settle time after
    # its show (0.5 s) would not count.
    until("the message", lambda: top_window(app, "Atentie !"))
    time.sleep(READ_S)
    type_keys("\r", 0)
    click_at(centre(until("Evidenta", lambda: find(app, lambda r, n: r == "push button" and n == "Evidenta"))))
    run["ev"] = until("the household window", lambda: top_window(app, "Evidenta gospodarii"))
    focus_title("Evidenta gospodarii")
    # The window's own "Inchide", found before the chapters' panels (which have one too) show.
    run["close"] = centre(button(run["ev"], "Inchide"))
    return run


def windows_shown(app):
    out = []
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        if w is not None and showing(w):
            out.append("%r %s" % (w.get_name(), [t for t in labels(w) if t][:6]))
    return "; ".join(out)


def close_household_window(run):
    """"Inchide", every message that shows on the way answered as a clerk does (read, then Enter)."""
    app = run["app"]
    answer_messages(run, settle=1.0)
    click_at(run["close"])
    say("closing the household window")
    t0 = time.time()
    while top_window(app, "Evidenta gospodarii") is not None:
        if not answer_messages(run, settle=0.3):
            time.sleep(0.1)
        if time.time() - t0 > 10 and not run.get("reclicked"):
            # A window that stays after "Inchide" is noted, and Esc tried, before the run counts
            # as one that stopped answering.
            run["reclicked"] = True
            run["notes"].append("\"Inchide\" clicked: the household window stays; Esc tried")
            focus_title("Evidenta gospodarii")
            type_keys("\x1b", 0)
        if time.time() - t0 > 30:
            fail("the household window did not close; showing: %s" % windows_shown(app))


def finish(run):
    """The program ended; crashes counted; the tables read back."""
    prog, crash = run["prog"], run.get("crash", False)
    if prog.poll() is None:
        prog.send_signal(signal.SIGTERM)
        try:
            prog.wait(60)
        except subprocess.TimeoutExpired:
            prog.kill()
    elif prog.returncode != 0:
        crash = True
        run["notes"].append("the program ended with %d" % prog.returncode)
    run["log"].close()
    if crash:
        run["notes"].append(open(os.path.join(run["work"], "program.log"), errors="replace").read()[-1500:])
    run["crash"] = crash
    run["after"] = snapshot(run["data"], run["tables"])
    run["cap12"] = records(run["data"], "Cap12.DBF")
    run["cap2b"] = records(run["data"], "Cap2b.DBF")
    run["cap1"] = records(run["data"], "Cap1.DBF")
    shutil.rmtree(run["work"], ignore_errors=True)


def scenario_chapters(args, plan, delay, busy_core):
    """Chapters 2a, 3 and 7 across households A, B, C and back to B (SLOTS)."""
    run = start_program(args, plan, busy_core)
    holder = None
    try:
        ev = run["ev"]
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
                if args.lock and slot == "A" and b == 2:
                    holder = hold_lock(os.path.join(run["data"], "dbf-writers.lck"), 2.0)
                type_keys(burst["keys"], delay)
            if leave == "close":
                click_at(run["close"])
            else:
                shown = labels(ev)
                click_at(nav[leave])
                # The clerk looks at the next household before aiming at one of its cells; the
                # keys already typed are not waited for.
                until("the household to change", lambda: labels(ev) != shown)
        until("the household window to close", lambda: top_window(run["app"], "Evidenta gospodarii") is None, cap=600)
    except Exception as e:
        run["crash"] = True
        run["notes"].append("driver: %s" % e)
    finally:
        if holder:
            holder.join()
        finish(run)
    typed, lost, wrong, cut, more, _ = judge(plan, run["before"], run["after"])
    # No message is expected here: one that went before the driver saw it was answered by a key
    # typed before it showed.
    return {"typed": typed, "lost": lost, "misplaced": wrong, "cut": cut,
            "contradicted": run.get("closed_unread", 0), "crash": run["crash"], "notes": run["notes"] + more}


# ------------------------------------------------------------------ the scenarios around a value

MESSAGE_TITLES = ("Eroare", "Atentie !", "Informatie", "Confirmare")
C7_I, C7_II = 2, 3          # chapter 7's value columns: semester I and II


def c7_field(code, col):
    return ("SEMI%d" if col == C7_I else "SEMII%d") % code


def message_shown(run):
    """The text of the message showing, or None."""
    app = run["app"]
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        try:
            if w is not None and showing(w) and w.get_name() in MESSAGE_TITLES:
                return " ".join(t for t in labels(w) if t).strip() or w.get_name()
        except Exception:
            pass
    return None


def watch_messages(run):
    """Notes a message that shows and one that goes without the driver's answer (a key typed
    as data answered it)."""
    text = message_shown(run)
    seen = run.setdefault("showing", None)
    if text and text != seen:
        run["messages"].append(text)
    if seen and not text and not run.get("answering"):
        run["closed_unread"] = run.get("closed_unread", 0) + 1
        run["notes"].append("a message closed by a key typed before it showed: %s" % seen[:120])
    run["showing"] = text
    run["answering"] = False
    return text


# A clerk reads a message before answering it; the program takes no key pressed within 0.5 s of
# a message's show as its answer.
READ_S = 1.0


def answer_messages(run, settle):
    """Answers every message that shows within `settle` s, read first as a clerk does."""
    answered = False
    t0 = time.time()
    while time.time() - t0 < settle:
        text = watch_messages(run)
        if text:
            time.sleep(READ_S)
            run["answering"] = True
            type_keys("\r", 0)
            # Gone, or followed at once by another (one that names the values it did not store).
            until("the message to close", lambda: message_shown(run) != text, cap=30)
            run["showing"], run["answering"] = None, False
            answered, t0 = True, time.time()
        else:
            time.sleep(0.1)
    return answered


def type_watching(run, steps, delay):
    """Types steps (keys, or ("click", xy)) in one xdotool run, the X server queueing them all,
    and watches for messages meanwhile."""
    cmd = ["xdotool"]
    for step in steps:
        if isinstance(step, tuple) and step[0] == "click":
            cmd += ["mousemove", str(step[1][0]), str(step[1][1]), "click", "1"]
        elif isinstance(step, tuple):
            cmd += ["key", step[1]]
        else:
            cmd += ["key", "--delay", str(delay)] + [key_name(ch) for ch in step]
    say("typing " + " ".join(cmd[1:])[:200])
    proc = subprocess.Popen(cmd)
    while proc.poll() is None:
        watch_messages(run)
        time.sleep(0.05)
    if proc.returncode:
        fail("xdotool ended with %d" % proc.returncode)


def set_stored(path, idid, year, values):
    """Another machine's save: numeric fields of one record written in place, under the data
    folder's writers' lock."""
    with open(os.path.join(os.path.dirname(path), "dbf-writers.lck"), "a+") as lock:
        fcntl.lockf(lock, fcntl.LOCK_EX)
        with open(path, "r+b") as f:
            count, head_len, rec_len, fields = dbf_layout(f)
            f.seek(head_len)
            rows = f.read(count * rec_len)

            def num(rec, name):
                off, width, _, _ = fields[name]
                return int(float(rec[off:off + width].strip() or b"0"))
            for r in range(count):
                rec = rows[r * rec_len:(r + 1) * rec_len]
                if rec[:1] != b"*" and num(rec, "IDID") == idid and num(rec, "ANUL") == year:
                    for name, value in values.items():
                        off, width, dec, _ = fields[name]
                        text = ("%.*f" % (dec, value)) if dec else str(value)
                        f.seek(head_len + r * rec_len + off)
                        f.write(text.rjust(width).encode("latin1"))
                    return
        fail("no record %d/%d in %s" % (idid, year, path))


def c7_button(plan):
    return next(b["button"] for b in plan["bursts"] if b["table"].lower() == "cap7.dbf")


def open_c7(run, plan):
    page = button(run["ev"], c7_button(plan))
    click_at(centre(page))
    until("chapter 7", lambda: page.get_state_set().contains(Atspi.StateType.CHECKED))


def aim(run, code, col):
    """The clerk clicks chapter 7's row `code` (as printed, 1-based) in column col."""
    click_at(centre(grid_cell(run["ev"], code - 1, col)))


def told_rows(messages):
    """What the messages say was not stored: named rows, every row ("NU au fost memorate"), and
    the values typed while a message showed, named one by one."""
    rows, everything, values = set(), False, []
    for m in messages:
        for group in re.findall(r"Nu s-au memorat valorile tastate in timp ce se afisa mesajul: ([^.]*)\.", m):
            values += [v.strip() for v in group.split(",") if v.strip()]
        if "NU au fost memorate" in m:
            everything = True
        for row in re.findall(r"[Rr]andul (\d+) a fost modificat", m):
            rows.add(int(row))
        for group in re.findall(r"[Nn]u s-au memorat:? randurile ([0-9, si]+)", m):
            rows |= {int(x) for x in re.findall(r"\d+", group)}
        for group in re.findall(r"[Nn]u s-a memorat modificarea \((?:randul|randurile) ([0-9, si]+)\)", m):
            rows |= {int(x) for x in re.findall(r"\d+", group)}
    return rows, everything, values


def judge_cells(run, typed, told=(set(), False, []), allowed=None, table="Cap7.DBF"):
    """typed: [((idid, year), field, code, value)] in typing order. A value is right stored where aimed,
    or not stored when a message says its row was not; lost when it is not stored and nothing
    says so; cut when a part of its digits is stored; misplaced when its cell holds another
    number, or another household's record of the table changed; contradicted when it is stored
    though a message says it was not. allowed[field]: what else the cell may hold (another
    machine's value)."""
    before, after = run["before"], run["after"]
    rows, everything, named = told
    named = list(named)
    out = {"typed": len(typed), "lost": 0, "misplaced": 0, "cut": 0, "contradicted": 0}
    ours = {home for home, _, _, _ in typed}
    for home, field, code, value in typed:
        got = after.get((table,) + home, {}).get(field)
        was = before.get((table,) + home, {}).get(field)
        not_stored = everything or code in rows
        if not not_stored and str(value) in named:
            named.remove(str(value))
            not_stored = True
        keep = {was} | ({allowed[field]} if allowed and field in allowed else set())
        if got == value:
            kind = "contradicted" if not_stored else None
        elif got in keep:
            kind = None if not_stored else "lost"
        elif got and str(got) in str(value):
            kind = "cut"
        else:
            kind = "misplaced"
        if kind:
            out[kind] += 1
            run["notes"].append("%s: household %s %s holds %s, typed %s" % (kind, home, field, got, value))
    for (t, idid, y) in after:
        if t == table and (idid, y) not in ours and after[(t, idid, y)] != before.get((t, idid, y)):
            out["misplaced"] += 1
            rec, was = after[(t, idid, y)], before.get((t, idid, y), {})
            run["notes"].append("misplaced: household %d changed: %s" % (
                idid, sorted((f, v) for f, v in rec.items() if was.get(f) != v)[:8]))
    return out


def households_changed_now(run, table="Cap7.DBF"):
    """The household a value just stored went to (the one record of the table that changed)."""
    now = snapshot(run["data"], [table])
    return sorted(k[1:] for k in now if now[k] != run["before"].get(k))


def scenario(body):
    """Starts the program, runs body(run) (which types and returns how to judge), closes the
    household window answering the messages, ends the program and judges."""
    def go(args, plan, delay, busy_core):
        run = start_program(args, plan, busy_core)
        judge_run = None
        try:
            judge_run = body(run, plan, delay)
            close_household_window(run)
        except Exception as e:
            run["crash"] = True
            run["notes"].append("driver: %s" % e)
        finally:
            for t in run.get("threads", []):
                t.join()
            finish(run)
        r = judge_run(run) if judge_run else {"typed": 0, "lost": 0, "misplaced": 0, "cut": 0, "contradicted": 0}
        if run.get("closed_unread"):
            r["contradicted"] += run["closed_unread"]
        r.update(crash=run["crash"], notes=run["notes"] + ["message: " + m.replace("\n", " ")[:160] for m in run["messages"]])
        return r
    go.__doc__ = body.__doc__
    return go


@scenario
def scenario_navigation(run, plan, delay):
    """One figure per household: row 03 clicked, 501 ">" 502 ">" 503 Tab "<" 604 Enter, every
    key and click queued at once: 501, 502, 503 each in its own household's row 03, 604 in the
    second household's row 03, semester II."""
    open_c7(run, plan)
    nav = {n: centre(button(run["ev"], NAV_TEXT[n])) for n in NAV_TEXT}
    # The households each value was typed for, as the window showed them: the first before the
    # burst, the second where the burst ends ("<" back), the third one ">" on from it.
    shown = {"a": household_shown(run)}
    type_watching(run, ["501", ("click", nav["NavNext"]), "502", ("click", nav["NavNext"]), "503\t",
                        ("click", nav["NavPrior"]), "604\r"], delay)
    shown["b"] = household_now_shown(run)
    before = labels(run["ev"])
    click_at(nav["NavNext"])
    until("the next household", lambda: labels(run["ev"]) != before)
    shown["c"] = household_now_shown(run)

    def judged(run):
        a, b, c = shown["a"], shown["b"], shown["c"]
        if len({a, b, c}) != 3:
            run["notes"].append("households shown: %s" % [a, b, c])
        typed = [(a, "SEMI3", 3, 501), (b, "SEMI3", 3, 502), (c, "SEMI3", 3, 503), (b, "SEMII3", 3, 604)]
        return judge_cells(run, typed)
    return judged


@scenario
def scenario_overflow(run, plan, delay):
    """A total overflow: row 12 = 123456789 Enter (stored), then row 03 = 999999999 Tab 7 Enter:
    row 01 would reach ten digits, so 999999999 is refused at entry (the panel names row 01 and
    the limit), and 7 (row 03, semester II) and every later save are stored."""
    open_c7(run, plan)
    aim(run, 12, C7_I)
    type_watching(run, ["123456789\r"], delay)
    aim(run, 3, C7_I)
    type_watching(run, ["999999999\t7\r"], delay)
    panel = until("the panel's word", lambda: next((t for t in labels(run["ev"]) if "Valoare refuzata" in t), None)
                  or (message_shown(run) and "none"), cap=20)
    run["panel"] = panel

    def judged(run):
        home = (households_changed(run) or [(-1, 0)])[0]
        r = judge_cells(run, [(home, "SEMI12", 12, 123456789), (home, "SEMII3", 3, 7)])
        r["typed"] += 1
        got = run["after"].get(("Cap7.DBF",) + home, {}).get("SEMI3")
        if got == 999999999 or run["panel"] == "none" or "randul 01" not in run["panel"]:
            r["lost" if got in (0, None) else "misplaced"] += 1
            run["notes"].append("999999999 in row 03: stored %s; panel %r" % (got, run["panel"]))
        elif got:
            r["cut"] += 1
        return r
    return judged


def households_changed(run, table="Cap7.DBF"):
    after, before = run["after"], run["before"]
    return sorted({k[1:] for k in after if k[0] == table and after[k] != before.get(k)})


CONFLICT_KEYS = "950\t940\t900\t890\t\r700\t690\t650\t640\r"
CONFLICT_CELLS = [(3, "SEMI3", 950), (3, "SEMII3", 940), (4, "SEMI4", 900), (4, "SEMII4", 890),
                  (6, "SEMI6", 700), (6, "SEMII6", 690), (7, "SEMI7", 650), (7, "SEMII7", 640)]
ELSEWHERE = {"SEMI3": 990, "SEMII3": 980}   # above row 04's values: the rule 03 >= 04 holds


@scenario
def scenario_conflict(run, plan, delay):
    """A message raised mid-burst: the grid loaded, another machine saves row 03 of chapter 7
    (990, 980), the clerk types 950 Tab 940 Tab 900 Tab 890 Tab Enter 700 Tab 690 Tab 650 Tab 640
    Enter from row 03 (rows 03, 04, 06, 07). The save shows that row 03 changed elsewhere; what
    the messages say is not stored must be what the table lacks, no number cut, and the Enter
    typed as data must not answer the message."""
    open_c7(run, plan)
    aim(run, 3, C7_I)
    cap7 = table_file(run["data"], "Cap7.DBF")
    home = household_shown(run)
    set_stored(cap7, home[0], home[1], ELSEWHERE)
    type_watching(run, [CONFLICT_KEYS], delay)

    def judged(run):
        typed = [(home, f, code, v) for code, f, v in CONFLICT_CELLS]
        return judge_cells(run, typed, told_rows(run["messages"]), ELSEWHERE)
    return judged


def household_now_shown(run):
    """The household the window shows now, after values were typed: a probe figure typed into
    chapter 7's row 10, semester II, found in the one record that holds it, then cleared."""
    probe, field = 7, "SEMII10"
    def holders():
        now = snapshot(run["data"], ["Cap7.DBF"])
        return [k[1:] for k in now if now[k].get(field) == probe and run["before"].get(k, {}).get(field) != probe]
    aim(run, 10, C7_II)
    type_keys("%d\r" % probe, 0)
    got = until("the probe value stored", holders, cap=60)
    aim(run, 10, C7_II)
    type_keys("0\r", 0)
    until("the probe value cleared", lambda: not holders(), cap=60)
    return got[0]


def household_shown(run):
    """The household the window shows: the record the driver writes to stands for it, found by
    a figure typed and stored first (chapter 7's row 10, semester II, then cleared again)."""
    before = households_changed_now(run)
    aim_cell = (10, C7_II)
    aim(run, *aim_cell)
    type_keys("1\r", 0)
    changed = until("the probe value stored", lambda: [i for i in households_changed_now(run) if i not in before], cap=60)
    aim(run, *aim_cell)
    type_keys("0\r", 0)
    until("the probe value cleared", lambda: not [i for i in households_changed_now(run) if i not in before], cap=60)
    aim(run, 3, C7_I)
    return changed[0]


ESC_CELLS = [(3, "SEMI3", 900), (3, "SEMII3", 880), (4, "SEMI4", 860), (4, "SEMII4", 840), (5, "SEMI5", 820),
             (5, "SEMII5", 800), (6, "SEMI6", 780), (6, "SEMII6", 760), (7, "SEMI7", 740), (7, "SEMII7", 720)]


@scenario
def scenario_escwait(run, plan, delay):
    """Esc in a lock wait: another machine holds the writers' lock 8 s; the clerk types 10 values
    Tab across rows 03-07 (03 at least 04 and 05 at least 06 by the chapter's rule) and presses
    Esc 2 s into the wait. What the message says is stored must be what the table holds, and no
    row holds a value typed for another."""
    open_c7(run, plan)
    home = household_shown(run)
    holder = hold_lock(os.path.join(run["data"], "dbf-writers.lck"), 8.0)
    run.setdefault("threads", []).append(holder)
    t0 = time.time()
    type_watching(run, ["".join("%d\t" % v for _, _, v in ESC_CELLS)], delay)
    # The wait's window shows 1 s into the wait; the clerk gives up at 2 s.
    time.sleep(max(0.0, 2.0 - (time.time() - t0)))
    type_keys("\x1b", 0)
    answer_messages(run, settle=9.0)

    def judged(run):
        typed = [(home, f, code, v) for code, f, v in ESC_CELLS]
        return judge_cells(run, typed, told_rows(run["messages"]))
    return judged


KEY_TOKENS = {".": "period", " ": "space", "-": "minus", "/": "slash", ";": "semicolon", ",": "comma"}
CAP12_KEYS = ["A12\t15.03.2018\tGRAU\t\t\t\t77\t16.04.2018\tS\t99\t17.05.2018", ("key", "alt+m")]
CAP12_STORED = {"AVIZNR": "A12", "AVIZDATA": "2018-03-15", "PROD1": "GRAU", "PROD2": "", "PROD3": "", "PROD4": "",
                "ATESTNR": "77", "ATESTDATA": "2018-04-16", "CARSERIA": "S", "CARNR": "99", "CARDATA": "2018-05-17"}


def records(data, table):
    path = table_file(data, table)
    return [{k.upper(): ("" if v is None else str(v).strip()) for k, v in rec.items()}
            for rec in dbfread.DBF(path, load=False, char_decode_errors="replace")]


def fill_dialog(run, page_text, add_text, title, keys, delay):
    """The page's button, the page's add button, then the dialog typed into in one burst, until
    it closes (or a message shows)."""
    page = button(run["ev"], page_text)
    click_at(centre(page))
    until("the page " + page_text, lambda: page.get_state_set().contains(Atspi.StateType.CHECKED))
    click_at(centre(button(run["ev"], add_text)))
    until("the dialog", lambda: top_window(run["app"], title))
    type_watching(run, keys, delay)
    until("the dialog to close", lambda: top_window(run["app"], title) is None or message_shown(run), cap=60)


@scenario
def scenario_cap12(run, plan, delay):
    """A dialog with date fields filled end to end with Tab between fields, dates typed whole:
    chapter 12, "Adauga Atestat": A12 Tab 15.03.2018 Tab GRAU Tab Tab Tab Tab 77 Tab 16.04.2018
    Tab S Tab 99 Tab 17.05.2018 Alt+M, read back from Cap12.DBF (the one record added)."""
    before = records(run["data"], "Cap12.DBF")
    fill_dialog(run, "Cap.12 - Atestate de producator", "Adauga Atestat", "Atestate de producator", CAP12_KEYS, delay)

    def judged(run):
        return judge_record(run, [r for r in run["cap12"] if r not in before], CAP12_STORED)
    return judged


# Act, Nr. act, the date, a holder typed on a line of its own before the members the dialog put
# there, the mentions, the tarla and its number, the parcel's number, four fields left with Tab
# (cadastral number, block, the two choices) and the check box, 2 ha 50 ari, the north neighbour.
PARCEL_KEYS = ["ZZ ACT\t12\t15.03.2018\tABC\n\tlanga drum\tLIVADA\t7\t3\t\t\t\t\t\t2\t50\t\tNORD",
               ("key", "alt+m")]
PARCEL_STORED = {"ACT": "ZZ ACT", "NRACT": "12", "DATAELIB": "2018-03-15", "MENTIUNI": "langa drum",
                 "TARLA": "LIVADA", "NRTARLA": "7", "NRPARC": "3", "NRCAD": "", "SUPIN": "25000", "VECN": "NORD"}


@scenario
def scenario_parcel(run, plan, delay):
    """The parcel dialog filled end to end with Tab between fields, a date typed whole and two
    memos: Cap.2b, "Adauga parcela", PARCEL_KEYS, Alt+M; the parcel added read back from
    Cap2b.DBF, its holders starting with the one typed (no tab stored)."""
    before = records(run["data"], "Cap2b.DBF")
    # An indented page button.
    fill_dialog(run, "-  Cap.2b - Identificarea pe parcele", "Adauga parcela", "Identificarea pe parcele",
                PARCEL_KEYS, delay)

    def judged(run):
        added = [r for r in run["cap2b"] if r not in before]
        out = judge_record(run, added, PARCEL_STORED)
        holders = added[0].get("TITULARI", "") if added else ""
        out["typed"] += 1
        if "\t" in holders or not holders.startswith("ABC;"):
            out["lost" if "ABC" not in holders else "misplaced"] += 1
            run["notes"].append("TITULARI holds %r, typed 'ABC' on a line before the members" % holders)
        return out
    return judged


# A member typed whole from the row number (a letter there starts the name): name, initial,
# first name, the code left empty, the relation (Down: "fiu/fiica"), then 13 Tabs past the
# deceased mark and the eleven land fields to the mentions.
def member_keys(name, first, mention):
    return [name + "\tI\t" + first + "\t\t", ("key", "Down"), "\t" * 13 + mention]


MEMBERS = [("POPAX", "Ion", "fara mentiuni"), ("RUSUX", "Dan", "al doilea"), ("LUCAX", "Ana", "al treilea")]


@scenario
def scenario_members(run, plan, delay):
    """Chapter 1: "Adauga persoana" clicked, then in one burst a member typed whole with its
    mentions, Alt+M, Alt+G, the next member, Alt+M, Alt+G, the third, Alt+M (the dialogs closed
    and opened by their shortcuts, never waited for). Right: the three members, each with its
    own names and mentions, read back from Cap1.DBF."""
    before = records(run["data"], "Cap1.DBF")
    page = button(run["ev"], "Cap.1 - Componenta gospodariei")
    click_at(centre(page))
    until("the page Cap.1", lambda: page.get_state_set().contains(Atspi.StateType.CHECKED))
    click_at(centre(button(run["ev"], "Adauga persoana")))
    until("the dialog", lambda: top_window(run["app"], "Componenta gospodariei"))
    steps = []
    for i, (name, first, mention) in enumerate(MEMBERS):
        if i:
            steps.append(("key", "alt+g"))
        steps += member_keys(name, first, mention)
        steps.append(("key", "alt+m"))
    type_watching(run, steps, delay)
    until("the dialog to close", lambda: top_window(run["app"], "Componenta gospodariei") is None
          or message_shown(run), cap=60)

    def judged(run):
        added = [r for r in run["cap1"] if r not in before]
        out = {"typed": 3 * len(MEMBERS), "lost": 0, "misplaced": 0, "cut": 0, "contradicted": 0}
        for name, first, mention in MEMBERS:
            rec = next((r for r in added if r.get("NUME") == name), None)
            if rec is None:
                near = [r for r in added if name.startswith(r.get("NUME", "")) and r.get("NUME")]
                out["cut" if near else "lost"] += 3
                run["notes"].append("member %s: %s" % (name, "name cut to %r" % near[0]["NUME"] if near else "not stored"))
                continue
            for field, value in (("PRENUME", first), ("MENTIUNI", mention)):
                got = rec.get(field, "")
                if got != value:
                    kind = "cut" if got and value.startswith(got) else "lost" if not got else "misplaced"
                    out[kind] += 1
                    run["notes"].append("%s: %s %s holds %r, typed %r" % (kind, name, field, got, value))
        names = {m[0] for m in MEMBERS}
        for r in added:
            if r.get("NUME") not in names:
                out["misplaced"] += 1
                run["notes"].append("a member added that was not typed: %s %s" % (r.get("NUME"), r.get("PRENUME")))
        return out
    return judged


def judge_record(run, added, wanted):
    """The one record a dialog added against the fields typed: lost (not stored, or no record),
    misplaced (stored in another field, or a field typed empty holding something), cut (a part of
    what was typed)."""
    out = {"typed": sum(1 for v in wanted.values() if v), "lost": 0, "misplaced": 0, "cut": 0, "contradicted": 0}
    if len(added) != 1:
        run["notes"].append("%d records added" % len(added))
    rec = added[0] if added else {}
    held = {v for k, v in rec.items() if k in wanted and v}
    for field, value in wanted.items():
        got = rec.get(field, "")
        if got == value:
            continue
        if not value:
            kind = "misplaced"
        elif got and got in value:
            kind = "cut"
        elif not got and value not in held:
            kind = "lost"
        else:
            kind = "misplaced"
        out[kind] += 1
        run["notes"].append("%s: %s holds %r, typed %r" % (kind, field, got, value))
    return out


SCENARIOS = {"chapters": scenario_chapters, "navigation": scenario_navigation, "overflow": scenario_overflow,
             "conflict": scenario_conflict, "escwait": scenario_escwait, "cap12": scenario_cap12,
             "parcel": scenario_parcel, "members": scenario_members}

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
    p.add_argument("--delays", default="0,12,60")
    p.add_argument("--busy-core", type=int, default=None)
    p.add_argument("--lock", action="store_true", help="chapters: another writer holds the lock 2 s")
    p.add_argument("--scenarios", default=",".join(SCENARIOS))
    args = p.parse_args()
    Atspi.init()
    plan = json.load(open(args.plan))
    mode = ("busy core %d" % args.busy_core) if args.busy_core is not None else "quiet"
    busy = None
    if args.busy_core is not None:
        busy = subprocess.Popen(["taskset", "-c", str(args.busy_core), sys.executable, "-c", "while True: pass"])
    failed = False
    try:
        for name in args.scenarios.split(","):
            for delay in [int(d) for d in args.delays.split(",")]:
                r = SCENARIOS[name](args, plan, delay, args.busy_core)
                cond = mode + (", lock 2 s" if args.lock and name == "chapters" else "")
                print("| %s | %s | %d ms | %d | %d | %d | %d | %d | %d |" % (
                    name, cond, delay, r["typed"], r["lost"], r["misplaced"], r["cut"], r["contradicted"],
                    int(r["crash"])), flush=True)
                for n in r["notes"][:16]:
                    print("    " + n.replace("\n", "\n    "))
                failed |= bool(r["lost"] or r["misplaced"] or r["cut"] or r["contradicted"] or r["crash"])
    finally:
        if busy:
            busy.kill()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
