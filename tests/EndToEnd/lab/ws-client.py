#!/usr/bin/env python3
"""A WebSocket client that is not the project's, for the API lab tests.

ws-client.py URL [--origin ORIGIN] [--bearer TOKEN] [--auth TOKEN] [--meters]
             [--until TEXT] [--seconds N]

Prints "open" once connected, then every message on a line of its own, and
ends when a message holds TEXT, after N seconds, or when the server closes
("closed CODE"). A refused upgrade prints "refused STATUS".
"""
import argparse
import asyncio
import json
import sys

import websockets


async def run(args):
    headers = {}
    if args.bearer:
        headers["Authorization"] = "Bearer " + args.bearer
    try:
        async with websockets.connect(args.url, origin=args.origin, extra_headers=headers,
                                      open_timeout=10, ping_interval=None) as socket:
            print("open", flush=True)
            if args.auth:
                await socket.send(json.dumps({"type": "auth", "token": args.auth}))
            if args.meters:
                await socket.send(json.dumps({"type": "subscribe", "meters": True}))
            try:
                while True:
                    message = await socket.recv()
                    print(message.strip(), flush=True)
                    if args.until and args.until in message:
                        return
            except websockets.ConnectionClosed as closed:
                print("closed %d" % closed.code, flush=True)
    except websockets.InvalidStatusCode as refused:
        print("refused %d" % refused.status_code, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--origin")
    parser.add_argument("--bearer")
    parser.add_argument("--auth")
    parser.add_argument("--meters", action="store_true")
    parser.add_argument("--until")
    parser.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()
    try:
        asyncio.run(asyncio.wait_for(run(args), args.seconds))
    except asyncio.TimeoutError:
        print("timeout", flush=True)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
