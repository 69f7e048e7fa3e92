# What `logs -f` printed, and when.
#
#   follow_reader.py record DATAFILE                 reads standard input to its end: the bytes go to
#                                                    DATAFILE, and DATAFILE.at gets, per read, the time it
#                                                    came and the offset it ends at
#   follow_reader.py check DATAFILE DATABASE RUNID   checks the NDJSON follow (`logs -f --json`) against the
#                                                    run as it is stored at the end, and prints one line
#
# The check: every printed line once, in ascending seq (for `seq`, the numbers themselves rising too);
# every line still stored at the end that came after the follower's first line was printed; lines not
# printed are lines the per-run cap trimmed before the follower read them (never a drop: the run must hold
# no drop notice and the follower must have printed none). Staleness of a printed line: when the follower
# printed it less when it reached the tool; that arrival is the stored `ts` (ms) for lines still stored at
# the end and, for paced_printer.py, its 10 ms tick (from its "started at" line) for every line.
import bisect, datetime, json, os, re, sqlite3, sys, time


def record(datafile):
    with open(datafile, "wb") as data, open(datafile + ".at", "w") as at:
        end = 0
        while True:
            chunk = os.read(0, 1 << 20)
            if not chunk:
                break
            now = time.time()
            data.write(chunk)
            end += len(chunk)
            at.write("%.6f %d\n" % (now, end))


def stored_time(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f").replace(
        tzinfo=datetime.timezone.utc).timestamp()


def percentile(values, fraction):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(fraction * len(values)))]


def check(datafile, database, run_id):
    stamps, ends = [], []
    with open(datafile + ".at") as at:
        for row in at:
            t, e = row.split()
            stamps.append(float(t))
            ends.append(int(e))
    printed = []  # (seq, stream, text, printed at)
    offset = 0
    with open(datafile, "rb") as data:
        for raw in data:
            offset += len(raw)
            line = json.loads(raw)
            printed.append((line["seq"], line["stream"], line["text"], stamps[bisect.bisect_left(ends, offset)]))
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True)
    stored = {seq: (stream, text, stored_time(ts)) for seq, stream, text, ts in db.execute(
        "SELECT seq, stream, text, ts FROM output_lines WHERE run_id = ?", (run_id,))}
    problems = []
    seqs = [p[0] for p in printed]
    if any(b <= a for a, b in zip(seqs, seqs[1:])):
        problems.append("seq not rising")
    numbers = [int(p[2]) for p in printed if p[1] == "out" and p[2].isdigit()]
    if any(b <= a for a, b in zip(numbers, numbers[1:])):
        problems.append("numbers not rising")
    dropped = re.compile("\u2026 \\d+ line\\(s\\) dropped")
    notices = sum(1 for p in printed if dropped.match(p[2])) + sum(1 for s in stored.values() if dropped.match(s[1]))
    if notices:
        problems.append("%d drop notice(s)" % notices)
    first = seqs[0] if seqs else 0
    seen = set(seqs)
    unseen = [s for s in stored if s >= first and s not in seen]
    if unseen:
        problems.append("%d stored line(s) never printed, from seq %d" % (len(unseen), min(unseen)))
    skipped = (seqs[-1] - first + 1 - len(seqs)) if seqs else 0
    # Staleness by the stored time of the lines still stored.
    late = [p[3] - stored[p[0]][2] for p in printed if p[0] in stored]
    # And by the printer's schedule, for a paced flood.
    paced = ""
    start = [p for p in printed if p[1] == "err" and p[2].startswith("started at ")]
    if start:
        t0 = float(start[0][2].split()[-1])
        burst = None
        m = [p for p in printed if p[1] == "out" and p[2].startswith("line ")]
        rate = int(os.environ.get("RATE", "0"))
        if rate and m:
            burst = rate // 100
            ticks = [p[3] - (t0 + (int(p[2].split()[1]) // burst + 1) * 0.01) for p in m]
            paced = ", by the printer's ticks: at most %.2f s, 99th percentile %.2f s, median %.2f s" % (
                max(ticks), percentile(ticks, 0.99), percentile(ticks, 0.5))
    print("printed %d line(s) (seq %d..%d), %d skipped as trimmed before read; %s; stale by stored time: "
          "at most %.2f s, 99th percentile %.2f s, median %.2f s, last line %.2f s%s" % (
              len(seqs), first, seqs[-1] if seqs else 0, skipped, "; ".join(problems) or "ok",
              max(late) if late else float("nan"), percentile(late, 0.99), percentile(late, 0.5),
              late[-1] if late else float("nan"),
              paced))
    return 1 if problems else 0


if __name__ == "__main__":
    if sys.argv[1] == "record":
        record(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4]))
