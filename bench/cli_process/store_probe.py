# Follows a run in the output store while it is written, as a reader polling every 50 ms would, and
# reports what such a reader saw: the drop notices (their largest count: every drop of the whole run,
# also those the per-run cap deletes before the run ends), whether the numbers only rose, and how stale
# the newest stored line got while the printer ran: at each poll, the time since the newest line then
# stored was printed by paced_printer.py (its start, from its "started at" line, plus the line's 10 ms
# burst), at most and as the 99th percentile.
#   store_probe.py DATABASE SLUG RATE ERRFILE       (stops when the run has ended)
import re, sqlite3, sys, time
path, slug, rate, errfile = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
burst = max(rate // 100, 1)
run_id, db = None, None


def connect():
    # A short busy time-out, and a new connection after any error: a connection opened while the tool
    # was still creating the file can otherwise wait seconds on it and miss the whole run.
    return sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=0.2)


while run_id is None:
    try:
        db = db or connect()
        row = db.execute("SELECT run_id FROM output_runs WHERE slug = ? ORDER BY started_at DESC LIMIT 1",
                         (slug,)).fetchone()
        run_id = row[0] if row else None
    except sqlite3.Error:
        pass
    if run_id is None:
        # Opened again each time: a connection made before the tool turned on the write-ahead log reads
        # only what has been checkpointed into the file.
        if db is not None:
            db.close()
        db = None
        time.sleep(0.01)
polls, cursor, dropped, rising, ended = [], 0, 0, True, False
while not ended:
    now = time.time()
    try:
        ended = db.execute("SELECT ended_at IS NOT NULL FROM output_runs WHERE run_id = ?", (run_id,)).fetchone()[0]
        rows = db.execute("SELECT seq, stream, text FROM output_lines WHERE run_id = ? AND seq > ? AND "
                          "(stream = 'sys' OR seq = (SELECT max(seq) FROM output_lines WHERE run_id = ? AND "
                          "stream = 'out')) ORDER BY seq", (run_id, cursor, run_id)).fetchall()
    except sqlite3.Error:
        db.close()
        db = connect()
        time.sleep(0.05)
        continue
    newest = None
    for seq, stream, text in rows:
        m = re.match("\u2026 (\\d+) line\\(s\\) dropped", text)
        if m:
            dropped = max(dropped, int(m.group(1)))
        m = re.match(r"line (\d+) of the paced printer", text)
        if m:
            newest = int(m.group(1))
    if rows:
        if rows[-1][0] < cursor:
            rising = False
        cursor = rows[-1][0]
    polls.append((now, newest))
    time.sleep(0.05)
started, total = 0.0, 0
for line in open(errfile, errors="replace"):
    m = re.search(r"started at ([0-9.]+)", line)
    if m:
        started = float(m.group(1))
    m = re.search(r"printed (\d+) lines in ([0-9.]+)s", line)
    if m:
        total = int(m.group(1))
last_print = started + (total // burst) / 100.0
stale, newest_print = [], None
for now, newest in polls:
    if newest is not None:
        newest_print = started + (newest // burst) / 100.0
    if newest_print is not None and now <= last_print:
        stale.append(now - newest_print)
stale.sort()
print("store probe: dropped %d over the whole run, numbers %s; newest stored line while printing: at most "
      "%.2f s old, 99th percentile %.2f s (%d polls)"
      % (dropped, "rising" if rising else "NOT RISING", stale[-1] if stale else float("nan"),
         stale[min(len(stale) - 1, int(0.99 * len(stale)))] if stale else float("nan"), len(stale)))
