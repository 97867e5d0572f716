#!/usr/bin/env python3
"""The desktop window's memory while its page asks a long general ledger.

Runs the program's window in its self-check mode (VELQUORN_SMOKE) on a private Xvfb, over a company
whose books are a copy of FILE (for example the books bench_reports leaves with
VELQUORN_BENCH_BOOKS_COPY), and samples the window process's resident size while the page asks the
whole general ledger first through the streamed channel and then through the message bridge (the
page names each step on its console). Reports, in MiB, the resident size at the start of each step
and the highest seen during it, and how long it lasted (as sampled), with the load average when the run ended.

    bench/window_memory.py --window build-bench/velquorn-window --books /tmp/books.db

A measured run, not a test: it asserts nothing, and its figures depend on the machine's load.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time


def rss_kib(pid, field="VmRSS:"):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    out = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                out += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return out


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def window_env(display, appdata, home):
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "VELQUORN_SMOKE_SNAPSHOT")}
    env.update(DISPLAY=display, GDK_BACKEND="x11", APPDATA=appdata, HOME=home, NO_AT_BRIDGE="1",
               VELQUORN_SMOKE="1", XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"))
    return env


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--window", required=True, help="the velquorn-window program")
    ap.add_argument("--books", required=True, help="a company file to copy as the company's books")
    args = ap.parse_args()

    xvfb, display = start_xvfb()
    scratch = tempfile.mkdtemp(prefix="velquorn-window-memory-")
    try:
        appdata, home = os.path.join(scratch, "appdata"), os.path.join(scratch, "home")
        os.makedirs(appdata)
        os.makedirs(home)
        env = window_env(display, appdata, home)
        # A first run makes the data folder and its company; its books are then replaced.
        subprocess.run([args.window], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        company = None
        for root, _, files in os.walk(appdata):
            if "accounting.db" in files:
                company = os.path.join(root, "accounting.db")
        if not company:
            sys.exit("the first run made no company file")
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(company + suffix):
                os.remove(company + suffix)
        shutil.copyfile(args.books, company)

        window = subprocess.Popen([args.window], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  errors="replace")
        step = ["opening"]
        starts, peaks, web_peaks, began, ended = {}, {}, {}, {}, {}
        errors = []
        console = []

        def read_output(stream, kept):
            # The page's console is written on standard error (WebKit's messages) or output.
            for line in stream:
                kept.append(line)
                if "Velquorn smoke step: " in line:
                    step[0] = line.split("Velquorn smoke step: ", 1)[1].strip().strip('"')

        threads = [threading.Thread(target=read_output, args=(window.stdout, console), daemon=True),
                   threading.Thread(target=read_output, args=(window.stderr, errors), daemon=True)]
        for t in threads:
            t.start()
        while window.poll() is None:
            now = step[0]
            if now not in starts:
                starts[now] = rss_kib(window.pid)
                began[now] = time.monotonic()
            ended[now] = time.monotonic()
            peaks[now] = max(peaks.get(now, 0), rss_kib(window.pid))
            web_peaks[now] = max(web_peaks.get(now, 0), sum(rss_kib(c) for c in children(window.pid)))
            time.sleep(0.01)
        for t in threads:
            t.join(timeout=5)
        result = next((l for l in errors if l.startswith("Velquorn smoke result ")), None)
        load = open("/proc/loadavg").read().split()[:3]
        print(f"window exit status {window.returncode}; load average {' '.join(load)}")
        if result:
            import json
            r = json.loads(result[len("Velquorn smoke result "):])
            print(f"ledger: {r['ledger']}")
        else:
            print("".join(errors[-20:]))
        for name in peaks:
            print(f"{name:40s} window at start {starts[name] / 1024:7.1f} MiB, peak {peaks[name] / 1024:7.1f} MiB;"
                  f" web process(es) peak {web_peaks[name] / 1024:7.1f} MiB; {ended[name] - began[name]:.1f} s")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
