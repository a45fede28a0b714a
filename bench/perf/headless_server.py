"""The program started headless for a benchmark: a settings file of its own with a free port
and no authentication, pinned to some cores, and a first viewer that has loaded the page."""

import http.client
import os
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(bin_dir, work, cpus, env):
    """The server process (its PID is the program's own: taskset execs it) and its port."""
    port = free_port()
    ini = os.path.join(work, "quorvel-server.ini")
    with open(ini, "w") as f:
        f.write("[Data]\nPort=%d\nAuthentication=None\nAutoStart=0\n" % port)
    server = subprocess.Popen(["taskset", "-c", cpus, os.path.join(bin_dir, "quorvel-server"),
                               "--headless", "--settings", ini],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            break
        except OSError:
            time.sleep(0.1)
    return server, port


def open_viewer(port, query="png=true"):
    """A keep-alive connection that has loaded the page, and the headers a browser would send
    with its /json requests (the page's cookie among them)."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    c.request("GET", "/?" + query)
    r = c.getresponse()
    r.read()
    headers = {"Accept-Encoding": "gzip, deflate"}
    cookie = r.getheader("Set-Cookie")
    if cookie:
        headers["Cookie"] = cookie.split(";")[0]
    return c, headers
