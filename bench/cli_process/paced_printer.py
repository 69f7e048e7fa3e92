# Prints RATE numbered lines per second for SECONDS seconds, in 10 ms bursts.
import sys, time
rate, seconds = int(sys.argv[1]), float(sys.argv[2])
burst = rate // 100
out = sys.stdout
start = time.monotonic()
print("started at %.4f" % time.time(), file=sys.stderr, flush=True)
n = 0
for tick in range(int(seconds * 100)):
    out.write("".join("line %d of the paced printer\n" % (n + i) for i in range(burst)))
    out.flush()
    n += burst
    delay = start + (tick + 1) / 100 - time.monotonic()
    if delay > 0:
        time.sleep(delay)
print("printed %d lines in %.2fs" % (n, time.monotonic() - start), file=sys.stderr)
