#!/usr/bin/env python3
"""Whole-process timings of `runyard list` and `runyard details <slug> --json` on a catalogue of 1000
saved commands (process start, opening and migration check, query, slug table, print).

Usage: catalogue_commands_bench.py [path/to/runyard-cli] [runs]
Build the tool without sanitizers first, e.g.
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build/bench runyard-cli
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

tool = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bin/runyard-cli"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200

root = tempfile.mkdtemp(prefix="runyard-bench-")
env = dict(os.environ)
env.update({
    "HOME": root, "XDG_DATA_HOME": root + "/data", "XDG_CONFIG_HOME": root + "/config",
    "XDG_RUNTIME_DIR": root + "/run", "RUNYARD_STORAGE_DIR": root + "/storage",
    "RUNYARD_RUNTIME_DIR": root + "/runtime", "LANG": "en_US.UTF-8",
})
os.makedirs(root + "/run", mode=0o700)


def run(args):
    subprocess.run([tool] + args, env=env, check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


# 1000 commands with varied names (some repeats, some non-ASCII) created through the tool itself.
words = ["web", "api", "worker", "db", "Café", "queue", "build", "watch", "tunnel", "docs"]
start = time.perf_counter()
for i in range(1000):
    name = f"{words[i % len(words)]} {i // len(words)}"
    run(["new", "--name", name, "--command", f"npm run task-{i} --port {3000 + i}", "--dir", "/tmp",
         "--env", f"PORT={3000 + i}", "--env", "NODE_ENV=development"])
print(f"created 1000 commands in {time.perf_counter() - start:.1f} s")


def measure(label, argv):
    wall, cpu = [], []
    for _ in range(10):  # warm the page cache
        subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    for _ in range(runs):
        t0 = time.perf_counter()
        child = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall.append((time.perf_counter() - t0) * 1000)
        cpu.append((usage.ru_utime + usage.ru_stime) * 1000)
    wall.sort()
    print(f"{label:40s} wall median {statistics.median(wall):6.2f} ms  p90 {wall[int(len(wall) * 0.9) - 1]:6.2f} ms"
          f"  min {wall[0]:6.2f} ms   cpu median {statistics.median(cpu):6.2f} ms")


# The floor: an empty program linked to the same shared libraries as the tool.
floor = os.path.join(root, "empty-with-tool-libraries")
source = floor + ".cpp"
with open(source, "w") as f:
    f.write("int main() { return 0; }\n")
have_floor = subprocess.run(["g++", "-O2", source, "-o", floor, "-Wl,--no-as-needed", "-lsqlite3", "-licuuc",
                             "-licui18n", "-lcurl"]).returncode == 0

measure("/bin/true", ["/bin/true"])
if have_floor:
    measure("empty program, same libraries", [floor])
measure("runyard --version", [tool, "--version"])
measure("runyard list", [tool, "list"])
measure("runyard details worker-50 --json", [tool, "details", "worker-50", "--json"])
measure("runyard details worker-50", [tool, "details", "worker-50"])
