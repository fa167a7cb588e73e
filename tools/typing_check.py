#!/usr/bin/env python3
"""Types into the chapter grids as a fast clerk does, through a real X server, and checks every
value in the table files. Run by tools/typing_check.sh (which starts Xvfb); not part of the tests:
its timing is the X server's.

For each key delay (ms) and each run of chapters 3 and 7 over a few households, the grid child
(FastTypingChild.UnderX of the pages tests) shows the chapter under X; xdotool types the whole
sequence (values, Tab or Enter), then F12; the child handles every key, lets the last save run
and says done. Every typed field is then read back with dbfread, and the next household's record
must be as it was."""
import argparse, os, subprocess, sys, tempfile, time

import dbfread

YEAR = 2019

RUNS = [  # page, chapter table, start column, start row, step, values
    (7, "Cap3", 2, 2, "tab", 26),
    (16, "Cap7", 2, 2, "tab", 40),
    (16, "Cap7", 2, 2, "enter", 40),
]


def table_file(data, table):
    for name in os.listdir(data):
        if name.lower() == table.lower() + ".dbf":
            return os.path.join(data, name)
    raise SystemExit("no table " + table)


def record(data, table, idid):
    for rec in dbfread.DBF(table_file(data, table), load=False, char_decode_errors="replace"):
        if int(rec["IDID"] or 0) == idid and int(rec["ANUL"] or 0) == YEAR:
            return {k.upper(): (int(round(v)) if isinstance(v, (int, float)) else v) for k, v in rec.items()}
    return None


def households(data, count):
    ids = sorted(int(r["IDID"]) for r in dbfread.DBF(table_file(data, "Cap7"), load=False)
                 if int(r["ANUL"] or 0) == YEAR)
    return ids[:count]


def run_one(args, data, idid, run, delay, busy_core):
    page, table, col, row, step, count = run
    work = tempfile.mkdtemp(prefix="typing-")
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", TYPING_DIR=work, TYPING_DATA=data,
               TYPING_IDID=str(idid), TYPING_PAGE=str(page), TYPING_COL=str(col),
               TYPING_ROW=str(row), TYPING_STEP=step, TYPING_COUNT=str(count))
    cmd = [args.child, "--gtest_filter=FastTypingChild.UnderX", "--gtest_also_run_disabled_tests"]
    if busy_core is not None:
        cmd = ["taskset", "-c", str(busy_core)] + cmd
    child = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    ready = os.path.join(work, "ready")
    t0 = time.time()
    while not os.path.exists(ready):
        if child.poll() is not None or time.time() - t0 > 120:
            out = child.communicate()[0].decode(errors="replace") if child.poll() is not None else ""
            child.kill()
            return {"typed": 0, "lost": 0, "crash": True, "log": out[-2000:]}
        time.sleep(0.05)
    cells = [line.split() for line in open(ready).read().splitlines() if line.strip()]
    neighbour_before = record(data, table, idid + 1)
    values, keys = [], []
    sep = "Tab" if step == "tab" else "Return"
    for k, (field, part) in enumerate(cells):
        # Falling values keep chapter 7's rules (a row at least its sub-rows) up to its row 55.
        v = 10 + (k * 7) % 80 if part == "ari" else 1000 + delay - k * 13
        values.append((field, part, v))
        keys += list(str(v)) + [sep]
    # One xdotool for the whole sequence, by key names: the X server queues every key.
    subprocess.run(["xdotool", "key", "--delay", str(delay)] + keys + ["Escape", "F12"], check=True)
    try:
        child.wait(timeout=600)
    except subprocess.TimeoutExpired:
        child.kill()
    out = child.communicate()[0].decode(errors="replace")
    crash = child.returncode != 0 or not os.path.exists(os.path.join(work, "done"))
    expected = {}
    for field, part, v in values:
        if part == "n":
            expected[field] = v
        else:
            expected[field] = expected.get(field, 0) + (v * 10000 if part == "ha" else v * 100)
    stored = record(data, table, idid) or {}
    lost = [f for f, v in expected.items() if stored.get(f) != v]
    neighbour_after = record(data, table, idid + 1)
    return {"typed": len(values), "lost": len(lost), "crash": crash,
            "neighbour_changed": neighbour_before != neighbour_after,
            "log": out[-2000:] if crash else "", "wrong": lost[:5]}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--child", required=True)
    p.add_argument("--data", required=True)
    p.add_argument("--delays", default="0,12,40")
    p.add_argument("--households", type=int, default=3)
    p.add_argument("--busy-core", type=int, default=None)
    args = p.parse_args()
    failed = False
    mode = "busy core %d" % args.busy_core if args.busy_core is not None else "quiet"
    busy = None
    if args.busy_core is not None:
        busy = subprocess.Popen(["taskset", "-c", str(args.busy_core), sys.executable, "-c", "while True: pass"])
    try:
        for delay in [int(d) for d in args.delays.split(",")]:
            typed = lost = crashes = moved = 0
            for idid in households(args.data, args.households):
                for run in RUNS:
                    r = run_one(args, args.data, idid, run, delay, args.busy_core)
                    typed += r["typed"]
                    lost += r["lost"]
                    crashes += r["crash"]
                    moved += bool(r.get("neighbour_changed"))
                    if r["lost"] or r["crash"] or r.get("neighbour_changed"):
                        print("  household %d %s %s: lost %d %s crash %s neighbour changed %s"
                              % (idid, run[1], run[4], r["lost"], r.get("wrong"), r["crash"], r.get("neighbour_changed")))
                        if r["log"]:
                            print(r["log"])
            print("%-12s delay %3d ms: typed %4d, lost %d, crashes %d, other household changed %d"
                  % (mode, delay, typed, lost, crashes, moved), flush=True)
            failed |= bool(lost or crashes or moved)
    finally:
        if busy:
            busy.kill()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
