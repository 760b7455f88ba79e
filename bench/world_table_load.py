#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Load on the world table over loopback: two tuvak-scores processes on one PostgreSQL (started
here in a temporary folder, as nobody when run as root), N real whole-game runs from C client
threads (each made a distinct run by a later END, so all are one game: the first is verified,
the rest refused as that game again, each after its own replay), and one server killed with
SIGKILL once half the runs have their verdict. Prints POST and table latencies (p50,
p99), runs verified per core-second of the servers and their replays, and checks that every run
answered 202 was verified exactly once.

  bench/world_table_load.py BUILD_DIR [--runs 1000] [--clients 20]
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

PG_BIN = "/usr/lib/postgresql/15/bin/"


def with_end_later(run, n):
    """The run with its END n retraces later: another run of the same game."""
    lines = run.rstrip("\n").split("\n")
    frame, word = lines[-1].split()[:2]
    assert word == "END", lines[-1]
    lines[-1] = f"{int(frame) + n} END"
    return "\n".join(lines) + "\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def as_user(command):
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def request(url, body=None, timeout=30):
    started = time.perf_counter()
    data = body.encode() if body is not None else None
    req = urllib.request.Request(url, data=data, method="POST" if body is not None else "GET")
    try:
        with urllib.request.urlopen(req, timeout=timeout) as answer:
            return answer.status, answer.read(), time.perf_counter() - started
    except urllib.error.HTTPError as error:
        return error.code, error.read(), time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=1000)
    parser.add_argument("--clients", type=int, default=20)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = tempfile.mkdtemp(prefix="tuvak-load-")
    os.chmod(folder, 0o755)
    servers = []
    pg_data = os.path.join(folder, "pg", "data")
    try:
        # A whole game's run as the game writes it, played offline.
        player = os.path.join(folder, "player")
        shutil.copytree(os.path.join(build, "game"), player)
        subprocess.run(["./tuvak", "--headless", "--script", os.path.join(source, "tests/replays/game.keys"),
                        "--frames", "34629", "--scores", "http://127.0.0.1:1/"], cwd=player,
                       stderr=subprocess.DEVNULL, check=True)
        waiting = os.path.join(player, "runs-waiting")
        with open(os.path.join(waiting, os.listdir(waiting)[0])) as f:
            run = f.read()

        os.makedirs(os.path.dirname(pg_data))
        if os.geteuid() == 0:
            shutil.chown(os.path.dirname(pg_data), "nobody", "nogroup")
        pg_port = free_port()
        subprocess.run(as_user([PG_BIN + "initdb", "-D", pg_data, "-A", "trust", "-U", "tuvak"]),
                       stdout=subprocess.DEVNULL, check=True)
        subprocess.run(as_user([PG_BIN + "pg_ctl", "-D", pg_data, "-o",
                                f"-k {os.path.dirname(pg_data)} -p {pg_port} -c listen_addresses=127.0.0.1",
                                "-l", os.path.join(os.path.dirname(pg_data), "log"), "-w", "start"]),
                       stdout=subprocess.DEVNULL, check=True)
        database = f"postgresql://tuvak@127.0.0.1:{pg_port}/postgres"

        urls = []
        for name in ("a", "b"):
            port = free_port()
            log = open(os.path.join(folder, f"server-{name}.log"), "w")
            servers.append(subprocess.Popen(
                [os.path.join(build, "server", "tuvak-scores"), "--game", os.path.join(build, "game"),
                 "--database", database, "--port", str(port), "--work", os.path.join(folder, "work"),
                 "--verifiers", "1", "--lease", "10", "--queue-limit", str(10 * args.runs),
                 "--posts-per-minute", "1000000", "--worker", name], stdout=log, stderr=log))
            urls.append(f"http://127.0.0.1:{port}")
        for url in urls:
            for _ in range(100):
                try:
                    request(url + "/healthz", timeout=1)
                    break
                except OSError:
                    time.sleep(0.05)

        accepted = {}
        post_times = []
        table_times = []
        lock = threading.Lock()
        sent = [0]
        done = threading.Event()

        def client(number):
            for i in range(number, args.runs, args.clients):
                body = with_end_later(run, i)
                for attempt in range(4):
                    url = urls[(i + attempt) % 2]
                    try:
                        status, answer, seconds = request(url + "/api/runs", body)
                    except OSError:
                        continue  # the killed server: the other one takes it
                    if status == 202:
                        with lock:
                            accepted[i] = json.loads(answer)["id"]
                            post_times.append(seconds)
                            sent[0] += 1
                        break

        def table_reader():
            while not done.is_set():
                try:
                    status, _, seconds = request(urls[0] + "/api/table")
                    if status == 200:
                        table_times.append(seconds)
                except OSError:
                    pass
                time.sleep(0.05)

        reader = threading.Thread(target=table_reader)
        reader.start()
        started = time.perf_counter()
        threads = [threading.Thread(target=client, args=(n,)) for n in range(args.clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        posted = time.perf_counter() - started
        # Server b dies in the middle of a replay once half the runs are verified.
        while json.loads(request(urls[0] + "/healthz")[1])["waiting"] > args.runs // 2:
            time.sleep(0.2)
        servers[1].send_signal(signal.SIGKILL)
        killed_after = time.perf_counter() - started
        # Until every accepted run has its verdict (the killed server's run after its lease).
        ids = sorted(set(accepted.values()))
        while True:
            states = [json.loads(request(f"{urls[0]}/api/runs/{i}")[1])["state"] for i in ids[-50:]]
            _, health, _ = request(urls[0] + "/healthz")
            if json.loads(health)["waiting"] == 0 and all(s != "queued" for s in states):
                break
            time.sleep(0.5)
        verified_after = time.perf_counter() - started
        done.set()
        reader.join()
        servers[0].send_signal(signal.SIGTERM)
        servers[0].wait(timeout=60)
        servers[1].wait(timeout=60)
        cpu = os.times()
        core_seconds = cpu.children_user + cpu.children_system

        counts = subprocess.run(
            ["psql", "-h", "127.0.0.1", "-p", str(pg_port), "-U", "tuvak", "-d", "postgres", "-At", "-c",
             "SELECT COUNT(*), COUNT(*) FILTER (WHERE state = 'verified'), SUM(verifications), "
             "MAX(verifications), COUNT(*) FILTER (WHERE score = 6070 AND name = 'AUTO') FROM runs"],
            capture_output=True, text=True, check=True).stdout.strip().split("|")
        rows, verified, verifications, most, right = (int(x) for x in counts)
        same = int(subprocess.run(
            ["psql", "-h", "127.0.0.1", "-p", str(pg_port), "-U", "tuvak", "-d", "postgres", "-At", "-c",
             "SELECT COUNT(*) FROM runs WHERE state = 'refused' AND same_as > 0"],
            capture_output=True, text=True, check=True).stdout.strip())
        print(f"runs sent {args.runs} from {args.clients} clients; answered 202: {len(accepted)} "
              f"({len(ids)} ids); server b killed (SIGKILL) at {killed_after:.1f} s with half the runs verified")
        print(f"database: {rows} runs, {verified} verified, {same} refused as the same game, {verifications} "
              f"verifications (at most {most} per run), {right} with the replay's AUTO 6070")
        ok = (rows == len(ids) == len(accepted) == args.runs and verifications == rows == right and verified == 1
              and same == rows - 1)
        print(f"every accepted run replayed exactly once, one entry for the one game: {'yes' if ok else 'NO'}")
        print(f"POST  p50 {1000 * percentile(post_times, 0.5):.1f} ms  p99 {1000 * percentile(post_times, 0.99):.1f} ms")
        print(f"table p50 {1000 * percentile(table_times, 0.5):.1f} ms  p99 {1000 * percentile(table_times, 0.99):.1f} ms "
              f"({len(table_times)} reads)")
        print(f"all posted in {posted:.1f} s, all verified after {verified_after:.1f} s")
        print(f"servers and replays used {core_seconds:.1f} core-seconds (the killed server's replay under way is not counted): "
              f"{verifications / core_seconds:.2f} runs verified per core-second")
        return 0 if ok else 1
    finally:
        for server in servers:
            if server.poll() is None:
                server.kill()
                server.wait()
        if os.path.exists(pg_data):
            subprocess.run(as_user([PG_BIN + "pg_ctl", "-D", pg_data, "-m", "fast", "stop"]),
                           stdout=subprocess.DEVNULL)
        subprocess.run(["chmod", "-R", "u+w", folder])
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
