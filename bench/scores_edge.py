#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Abuse of one tuvak-scores straight (no proxy), with the server's resident memory after each:
chunked bodies of 50 MB and 1 GB and a gzip bomb (250 MB of zeros in about 250 KB), each sent
as fast as the client can until the server stops it; then 200 clients that send their request a
byte a second, from one address and from 200, while /healthz is timed.

  bench/scores_edge.py BUILD_DIR
"""
import gzip
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def memory(pid):
    fields = {}
    for line in open(f"/proc/{pid}/status"):
        key, _, value = line.partition(":")
        fields[key] = value.strip()
    return f"RSS {fields['VmRSS']}, peak {fields['VmHWM']}"


def send_body(port, head, chunks):
    """Sends the head and then chunks until the server stops taking them; the answer and bytes sent."""
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(head)
    sent = 0
    started = time.perf_counter()
    try:
        for chunk in chunks:
            s.sendall(chunk)
            sent += len(chunk)
    except OSError as error:
        stopped = type(error).__name__
    else:
        stopped = "all sent"
    try:
        s.settimeout(5)
        answer = s.recv(200).split(b"\r\n")[0].decode(errors="replace")
    except OSError as error:
        answer = type(error).__name__
    s.close()
    return answer or "(closed)", sent, stopped, time.perf_counter() - started


def chunked(total, size=65536):
    piece = b"%x\r\n" % size + b"x" * size + b"\r\n"
    for _ in range(total // size):
        yield piece
    yield b"0\r\n\r\n"


def healthz_times(port, seconds, source="127.0.0.1"):
    times = []
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30, source_address=(source, 0))
        started = time.perf_counter()
        connection.request("GET", "/healthz")
        status = connection.getresponse().status
        times.append((time.perf_counter() - started, status))
        connection.close()
        time.sleep(0.2)
    return times


def slow_clients(port, sources, seconds):
    """Clients that send a POST's head and body a byte a second; returns when seconds passed."""
    request = b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123456789"
    sockets = []
    for source in sources:
        try:
            sockets.append(socket.create_connection(("127.0.0.1", port), source_address=(source, 0), timeout=5))
        except OSError:
            pass
    closed = 0
    for i in range(seconds):
        for s in sockets:
            try:
                s.send(request[i:i + 1])
            except OSError:
                pass
        time.sleep(1)
    for s in sockets:
        s.setblocking(False)
        try:
            said = s.recv(4096)
            if said == b"" or said.startswith(b"HTTP/1.1 408"):
                closed += 1
        except BlockingIOError:
            pass
        except OSError:
            closed += 1
        s.close()
    return len(sockets), closed


def main():
    build = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="tuvak-edge-")
    port = free_port()
    log = open(os.path.join(folder, "server.log"), "w")
    server = subprocess.Popen([os.path.join(build, "server/tuvak-scores"), "--game", os.path.join(build, "game"),
                               "--port", str(port), "--database", f"sqlite:{folder}/scores.db", "--work",
                               f"{folder}/work", "--verifiers", "0"], stdout=log, stderr=log)
    try:
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                time.sleep(0.025)
        print(f"started: {memory(server.pid)}")
        head = b"POST /api/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
        for name, total in (("chunked 50 MB", 50 << 20), ("chunked 1 GB", 1 << 30)):
            answer, sent, stopped, took = send_body(port, head, chunked(total))
            print(f"{name}: {answer}; the client got {sent / 1e6:.1f} MB out before '{stopped}' "
                  f"in {took:.2f} s; server {memory(server.pid)}")
        bomb = gzip.compress(b"\0" * (250 << 20), 9)
        answer, sent, stopped, took = send_body(
            port, b"POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n"
            % len(bomb), [bomb])
        print(f"gzip bomb ({len(bomb) / 1024:.0f} KB, 250 MB inflated): {answer}; server {memory(server.pid)}")
        waiting = http.client.HTTPConnection("127.0.0.1", port)
        waiting.request("GET", "/healthz")
        print(f"stored afterwards: {waiting.getresponse().read().decode().strip()}")

        for label, sources in (("one address", ["127.0.0.1"] * 200),
                               ("200 addresses", [f"127.0.1.{1 + i}" for i in range(200)])):
            result = {}
            clients = threading.Thread(target=lambda: result.update(zip(("open", "closed"),
                                                                        slow_clients(port, sources, 12))))
            clients.start()
            time.sleep(0.5)
            times = healthz_times(port, 11, source="127.0.0.3")
            clients.join()
            worst = max(t for t, _ in times)
            statuses = sorted({s for _, s in times})
            print(f"200 slow clients (a byte a second) from {label}: {result['open']} connected, "
                  f"{result['closed']} closed by the server after 12 s; /healthz {len(times)} times, statuses "
                  f"{statuses}, slowest {worst * 1000:.0f} ms; server {memory(server.pid)}")
    finally:
        server.terminate()
        server.wait(timeout=30)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
