#!/usr/bin/env python3
"""The VNC session of scripts/run.sh --vnc (scripts/vnc_session.sh) refuses a client without the run's password.

A session is started around a stand-in program on a free port; the test then speaks the RFB protocol to it as a
viewer would: the server offers VNC authentication and no unauthenticated access, refuses a client that asks
for none, refuses a wrong password, and lets in the password printed for the run (where this machine's openssl
can compute the DES answer). The password is on no process's command line, its file is its owner's alone, and
the private folder goes with the session.

    vnc_session_test.py SCRIPT    exit 0 passed, 1 failed, 77 skipped
"""
import os
import re
import select
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

SKIP = 77
HANG = 180  # seconds: only a hang reaches it; every wait below ends at an event


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            return data
        data += chunk
    return data


def handshake(port):
    """Connects and reads the security types the server offers (RFB 3.8)."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=HANG)
    version = recv_exact(sock, 12)
    if not version.startswith(b"RFB "):
        fail("no RFB server: %r" % version)
    sock.sendall(b"RFB 003.008\n")
    count = recv_exact(sock, 1)
    if not count or count[0] == 0:
        fail("the server offered no security type")
    return sock, list(recv_exact(sock, count[0]))


def des_answer(password, challenge):
    """The VNC authentication answer: the challenge under DES with the password's bytes bit-reversed as key."""
    key = password.encode()[:8].ljust(8, b"\0")
    key = bytes(int("{:08b}".format(b)[::-1], 2) for b in key)
    try:
        out = subprocess.run(["openssl", "enc", "-des-ecb", "-nopad", "-K", key.hex(), "-provider", "legacy",
                              "-provider", "default"], input=challenge, capture_output=True, timeout=HANG)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return out.stdout if out.returncode == 0 and len(out.stdout) == 16 else None


def vnc_auth(port, password):
    """The server's security result for a password: 0 accepted; None when the answer cannot be computed."""
    sock, types = handshake(port)
    with sock:
        sock.sendall(bytes([2]))
        challenge = recv_exact(sock, 16)
        answer = des_answer(password, challenge)
        if answer is None:
            return None
        sock.sendall(answer)
        result = recv_exact(sock, 4)
        return int.from_bytes(result, "big") if len(result) == 4 else -1


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def main():
    script = sys.argv[1]
    for tool in ("x11vnc", "xvfb-run", "openbox"):
        if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode != 0:
            print("SKIPPED: %s is not installed (scripts/install-deps.sh vnc)" % tool)
            sys.exit(SKIP)
    port = free_port()
    tmp = tempfile.mkdtemp()
    env = dict(os.environ, DALVEMO_VNC_PORT=str(port), TMPDIR=tmp)
    session = subprocess.Popen([script, "sleep", str(HANG * 2)], stdout=subprocess.PIPE, env=env,
                               start_new_session=True)
    try:
        password = None
        deadline = time.monotonic() + HANG
        while password is None and time.monotonic() < deadline:
            line = session.stdout.readline().decode()
            if not line:
                fail("the session ended before it told its password")
            match = re.search(r"VNC password for this session \(shown only now\): (\S+)", line)
            if match:
                password = match.group(1)
        if not password or len(password) != 8:
            fail("no password of 8 characters was told: %r" % password)

        # The server is up once it accepts a connection.
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=HANG).close()
                break
            except OSError:
                if session.poll() is not None or time.monotonic() > deadline:
                    fail("the VNC server never listened")
                select.select([], [], [], 0.05)

        sock, types = handshake(port)
        if 1 in types or 2 not in types:
            fail("the server offers %r: VNC authentication (2) and never none (1) expected" % types)
        with sock:
            sock.sendall(bytes([1]))  # a client that asks for no authentication
            result = recv_exact(sock, 4)
            if len(result) == 4 and int.from_bytes(result, "big") == 0:
                fail("a client without a password was let in")

        wrong = "X" if password[0] != "X" else "Y"
        wrong_result = vnc_auth(port, wrong + password[1:])
        if wrong_result == 0:
            fail("a wrong password was let in")
        right_result = vnc_auth(port, password)
        if right_result is None:
            print("note: this machine's openssl has no DES; the run's own password was not tried")
        elif right_result != 0:
            fail("the run's own password was refused (%r)" % right_result)

        for pid in descendants(session.pid):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    if password.encode() in f.read():
                        fail("the password is on the command line of process %d" % pid)
            except OSError:
                pass
        folders = [os.path.join(tmp, d) for d in os.listdir(tmp) if d.startswith("dalvemo-vnc.")]
        if len(folders) != 1:
            fail("no private folder of the session: %r" % os.listdir(tmp))
        mode = stat.S_IMODE(os.stat(folders[0]).st_mode)
        file_mode = stat.S_IMODE(os.stat(os.path.join(folders[0], "password")).st_mode)
        if mode & 0o077 or file_mode & 0o077:
            fail("the password's folder (%o) or file (%o) is readable by others" % (mode, file_mode))
    finally:
        if session.poll() is None:
            os.kill(session.pid, signal.SIGTERM)
            try:
                session.wait(timeout=HANG)
            except subprocess.TimeoutExpired:
                os.killpg(session.pid, signal.SIGKILL)
                session.wait()
    left = [d for d in os.listdir(tmp) if d.startswith("dalvemo-vnc.")]
    if left:
        fail("the private folder outlived the session: %r" % left)
    print("passed: only the run's password opens the session")
    sys.exit(0)


if __name__ == "__main__":
    main()
