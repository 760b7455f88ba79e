#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""nginx in front of tuvak-scores, configured by server/nginx/tuvak-scores.conf as shipped (only
ports and certificate paths replaced): HTTPS with a certificate made here, the client's address
passed on to the server, bodies bounded, the rate limit, and 200 slow clients that do not delay
/healthz. nginx runs as an unprivileged user on loopback ports; it all ends within seconds.

  nginx_proxy_test.py TUVAK_SCORES GAME_DIR SOURCE_DIR
"""
import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def as_user(command):
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command


def wait_for_port(port, process, what):
    for _ in range(200):
        if process.poll() is not None:
            sys.exit(f"{what} ended at start")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.025)
    sys.exit(f"{what} is not listening on {port}")


class Proxy:
    def __init__(self, port, cert):
        self.port = port
        self.context = ssl.create_default_context(cafile=cert)

    def request(self, method, path, body=None, headers=None, source="127.0.0.1"):
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, timeout=10, context=self.context,
                                                 source_address=(source, 0))
        started = time.perf_counter()
        chunked = (headers or {}).get("Transfer-Encoding") == "chunked"
        connection.request(method, path, body=body, headers=headers or {}, encode_chunked=chunked)
        answer = connection.getresponse()
        data = answer.read()
        connection.close()
        return answer.status, data, time.perf_counter() - started


def configure(source, folder, server_port, proxy_port, cert, key):
    site = open(os.path.join(source, "server/nginx/tuvak-scores.conf")).read()
    replacements = [
        ("server 127.0.0.1:8080;", f"server 127.0.0.1:{server_port};"),
        ("listen 443 ssl;", f"listen 127.0.0.1:{proxy_port} ssl;"),
        ("listen [::]:443 ssl;", ""),
        ("/etc/ssl/tuvak-scores/fullchain.pem", cert),
        ("/etc/ssl/tuvak-scores/privkey.pem", key),
    ]
    for old, new in replacements:
        if old not in site:
            sys.exit(f"the configuration no longer holds '{old}'")
        site = site.replace(old, new)
    with open(os.path.join(folder, "site.conf"), "w") as out:
        out.write(site)
    temp_paths = "\n".join(f"    {kind}_temp_path {folder}/{kind};" for kind in
                           ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    with open(os.path.join(folder, "nginx.conf"), "w") as out:
        out.write(f"""daemon off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log info;
events {{ worker_connections 1024; }}
http {{
    access_log {folder}/access.log;
{temp_paths}
    include {folder}/site.conf;
}}
""")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run_checks(proxy, server_log):
    status, body, _ = proxy.request("GET", "/healthz")
    check(status == 200 and json.loads(body)["ok"] is True, f"healthz through the proxy: {status} {body!r}")

    # The server names the client the proxy saw, not the proxy.
    status, body, _ = proxy.request("POST", "/api/runs", b"a run\n", {"Content-Type": "text/plain"},
                                    source="127.0.0.7")
    check(status == 202, f"a run through the proxy: {status} {body!r}")
    time.sleep(0.1)
    check("127.0.0.7 POST /api/runs 202" in open(server_log).read(), "the server logged the client's address")

    # Bodies past the bound stop at the proxy, however they are sent.
    status, _, _ = proxy.request("POST", "/api/runs", b"x" * (300 * 1024), {"Content-Type": "text/plain"},
                                 source="127.0.0.8")
    check(status == 413, f"300 KB with a length: {status}")
    chunks = (b"y" * 65536 for _ in range(16))
    status, _, _ = proxy.request("POST", "/api/runs", chunks, {"Transfer-Encoding": "chunked"}, source="127.0.0.9")
    check(status == 413, f"1 MB chunked: {status}")

    # Runs from one address past the burst wait.
    statuses = [proxy.request("POST", "/api/runs", f"run {i}\n".encode(), {"Content-Type": "text/plain"},
                              source="127.0.0.10")[0] for i in range(12)]
    check(statuses[:11] == [202] * 11 and statuses[11] == 429, f"a burst of runs from one address: {statuses}")

    # 200 clients, each from an address of its own, that send a byte and then nothing.
    slow = []
    for i in range(200):
        s = socket.create_connection(("127.0.0.1", proxy.port), source_address=(f"127.0.1.{1 + i}", 0))
        s.send(b"\x16")
        slow.append(s)
    times = []
    for _ in range(5):
        status, _, took = proxy.request("GET", "/healthz", source="127.0.0.11")
        check(status == 200, f"healthz beside slow clients: {status}")
        times.append(took)
    for s in slow:
        s.close()
    print(f"healthz through nginx beside 200 slow clients: slowest {max(times) * 1000:.0f} ms")
    check(max(times) < 1.0, f"healthz took {max(times):.2f} s")


def main():
    scores, game, source = sys.argv[1:4]
    if shutil.which("nginx") is None and not os.path.exists("/usr/sbin/nginx"):
        sys.exit("nginx is not installed (scripts/setup.sh installs it)")
    folder = tempfile.mkdtemp(prefix="tuvak-nginx-")
    processes = []
    try:
        os.chmod(folder, 0o755)
        cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        server_port, proxy_port = free_port(), free_port()
        configure(source, folder, server_port, proxy_port, cert, key)
        if os.geteuid() == 0:
            shutil.chown(folder, "nobody", "nogroup")
            for name in os.listdir(folder):
                shutil.chown(os.path.join(folder, name), "nobody", "nogroup")
        server_log = os.path.join(folder, "server.log")
        with open(server_log, "w") as log:
            processes.append(subprocess.Popen(
                [scores, "--game", game, "--port", str(server_port), "--database", f"sqlite:{folder}/scores.db",
                 "--work", f"{folder}/work", "--verifiers", "0", "--posts-per-minute", "6000",
                 "--trusted-proxy", "127.0.0.1"], stdout=log, stderr=log))
        wait_for_port(server_port, processes[0], "tuvak-scores")
        processes.append(subprocess.Popen(as_user(["/usr/sbin/nginx", "-p", folder, "-e", f"{folder}/error.log",
                                                   "-c", f"{folder}/nginx.conf"]),
                                          stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT))
        wait_for_port(proxy_port, processes[1], "nginx")
        run_checks(Proxy(proxy_port, cert), server_log)
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        subprocess.run(["chmod", "-R", "u+w", folder])
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
