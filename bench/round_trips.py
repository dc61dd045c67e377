#!/usr/bin/env python3
"""A counting proxy on loopback between the program and the PostgreSQL test server: every connection the
program opens goes through it, and every flight of bytes from a client that follows the server's answer (or
opens the connection) is one round trip. With --delay-ms it holds every chunk for half that long in each
direction, so that a round trip costs that much more, as over a slow link.

    round_trips.py --listen PORT [--bind ADDRESS] --server PORT [--delay-ms MS] --log FILE -- COMMAND...

Runs COMMAND with the proxy listening, then writes one line per round trip to FILE: "TIME CONNECTION" (the
monotonic clock in seconds, the number of the connection from 1), and ends with COMMAND's exit status.
It listens on ADDRESS (loopback by default) and reaches the server on loopback. The proxy ends with COMMAND,
closing every connection it holds.
"""

import argparse
import asyncio
import subprocess
import sys
import time


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--listen", type=int, required=True)
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("--server", type=int, required=True)
    ap.add_argument("--delay-ms", type=float, default=0)
    ap.add_argument("--log", required=True)
    ap.add_argument("command", nargs="+")
    args = ap.parse_args()
    half = args.delay_ms / 2000.0
    trips = []
    connections = 0

    async def pump(reader, writer, on_chunk):
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                on_chunk()
                if half:
                    await asyncio.sleep(half)
                writer.write(data)
                await writer.drain()
        except (ConnectionError, asyncio.CancelledError):
            pass
        finally:
            writer.close()

    async def serve(client_reader, client_writer):
        nonlocal connections
        connections += 1
        number = connections
        last = {"from": "server"}
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.server)

        def from_client():
            if last["from"] == "server":
                trips.append((time.monotonic(), number))
            last["from"] = "client"

        def from_server():
            last["from"] = "server"

        await asyncio.gather(pump(client_reader, server_writer, from_client),
                             pump(server_reader, client_writer, from_server))

    server = await asyncio.start_server(serve, args.bind, args.listen)
    async with server:
        process = await asyncio.create_subprocess_exec(*args.command)
        code = await process.wait()
    with open(args.log, "w", encoding="utf-8") as f:
        for t, n in trips:
            f.write(f"{t:.6f} {n}\n")
    return code


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
