"""What the window does on the networks schools have: behind a proxy that refuses, fails or holds
the tunnel, a captive portal, a stalled handshake or a connection cut inside the response's head,
the window shows the program's own page naming the cause in Persian and English, and the panel
comes back by itself once the fault is gone. The faults come from a proxy of the test's own."""

import base64
import json
import os
import select
import socket
import subprocess
import threading
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, Response, data, html, js, wait_until, windows_of
from shell import PANEL_HOST, PANEL_PATH, PANEL_URL
from test_network_retry import NetworkManager

PANEL_PAGE = """<!doctype html><p>panel</p><script>%s
report("panel", {history: history.length});
</script>""" % PAGE_REPORT_JS

PORTAL = "http://portal.school.example/login?from=tunnel"
SLOW_BYTES_PER_SECOND = 8 * 1024
# Nothing to paint until the parser is past 40 KB of head: some 5 s at the slow link's pace.
SLOW_PANEL_PAGE = "<!doctype html><head><!-- %s --></head>" % ("x" * 40960) + PANEL_PAGE[15:]
SIGN_IN = b"Proxy-Authorization: Basic " + base64.b64encode(b"pupil:secret")


class FaultyProxy:
    """A CONNECT proxy in front of the harness's HTTPS server. `fault` says what it does with
    a tunnel to the panel's host: None passes it on; "403", "502" (any status) answers the
    CONNECT with that status and a page of its own; "302" sends the portal's address; "hold"
    reads the request and answers nothing; "stall" opens the tunnel and then says nothing;
    "slow" passes the tunnel at 8 KB/s each way; "auth" asks for a sign-in (407) until the
    request carries pupil's. Tunnels to other hosts always pass."""

    def __init__(self, https_port):
        self.https_port = https_port
        self.fault = None
        self.connects = []
        self._socket = socket.create_server(("127.0.0.1", 0))
        self.url = "http://127.0.0.1:%d" % self._socket.getsockname()[1]
        self._open = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while True:
            try:
                client, _ = self._socket.accept()
            except OSError:
                return
            with self._lock:
                self._open.append(client)
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        try:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = client.recv(65536)
                if not chunk:
                    return
                head += chunk
            target = head.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
            host = target.rsplit(":", 1)[0]
            fault = self.fault if host == PANEL_HOST else None
            self.connects.append((target, fault, time.monotonic()))
            # A proxy keeps the connection after asking, as real ones do, for the answer.
            while fault == "auth" and SIGN_IN not in head:
                client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                               b"Proxy-Authenticate: Basic realm=\"school\"\r\n"
                               b"Content-Length: 0\r\n\r\n")
                head = b""
                while b"\r\n\r\n" not in head:
                    chunk = client.recv(65536)
                    if not chunk:
                        return
                    head += chunk
                self.connects.append((target, "auth", time.monotonic()))
            if fault == "hold":
                client.recv(1)  # until the program gives up and closes
                return
            if fault and fault.isdigit():
                body = b"<html><body><h1>Blocked by the school's web filter</h1></body></html>"
                extra = b"Location: %s\r\n" % PORTAL.encode() if fault.startswith("3") else b""
                client.sendall(b"HTTP/1.1 %s Proxy says no\r\n%sContent-Type: text/html\r\n"
                               b"Content-Length: %d\r\n\r\n%s"
                               % (fault.encode(), extra, len(body), body))
                time.sleep(0.5)
                return
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if fault == "stall":
                client.settimeout(15)
                try:
                    while client.recv(65536):
                        pass
                except OSError:
                    pass
                return
            upstream = socket.create_connection(("127.0.0.1", self.https_port))
            with upstream:
                self._relay(client, upstream, slow=fault == "slow")
        except OSError:
            pass
        finally:
            with self._lock:
                if client in self._open:
                    self._open.remove(client)
            client.close()

    @staticmethod
    def _relay(client, upstream, slow):
        sockets = [client, upstream]
        while True:
            readable, _, _ = select.select(sockets, [], [], 60)
            if not readable:
                return
            for s in readable:
                chunk = s.recv(65536)
                if not chunk:
                    return
                if slow:  # 8 KB/s each way
                    for at in range(0, len(chunk), 1024):
                        time.sleep(1024 / SLOW_BYTES_PER_SECOND)
                        (upstream if s is client else client).sendall(chunk[at:at + 1024])
                    continue
                (upstream if s is client else client).sendall(chunk)

    def cut_open_tunnels(self):
        with self._lock:
            for client in self._open:
                try:
                    client.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def close(self):
        self._socket.shutdown(socket.SHUT_RDWR)
        self._thread.join()
        self._socket.close()
        self.cut_open_tunnels()


class NetworkFaultsTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.route(PANEL_HOST, PANEL_PATH, html(PANEL_PAGE))
        self.proxy = FaultyProxy(self.servers.https_port)
        self.addCleanup(self.proxy.close)

    def launch_behind_proxy(self, **kwargs):
        env = dict(kwargs.pop("env", {}), PLATFORM_TEST_PROXY=self.proxy.url)
        return self.launch(env=env, **kwargs)

    def shown_page(self, program, after=0, timeout=40):
        """The program's page once shown: its case and its English and Persian words."""
        self.wait_for_report(lambda r: r["kind"] == "load" and r["top"] and
                             r["href"] == "about:blank" and r["_time"] > after,
                             program=program, timeout=timeout, what="the program's page")
        return self.run_js(program, """
            const text = (id) => { const e = document.getElementById(id);
                                   return e ? e.textContent : null; };
            return {cases: [...document.querySelectorAll("section")].map((s) => s.dataset.case),
                    en: text("text-en"), fa: text("text-fa"),
                    buttons: [...document.querySelectorAll("a")].map((a) => a.id)};
        """)

    def panel_back(self, program, after, timeout):
        return self.wait_for_report(lambda r: r["kind"] == "panel" and r["_time"] > after,
                                    program=None, timeout=timeout, what="the panel back")

    def close_and_wait(self, program):
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)

    def test_a_proxy_that_refuses_fails_or_holds_the_tunnel_is_named_and_the_panel_comes_back(
            self):
        proxy_name = "127.0.0.1:%d" % int(self.proxy.url.rsplit(":", 1)[1])
        cases = [
            # (fault, the page's case, words of its English text)
            ("403", "proxy-refused", "The school network's proxy refused the connection (403)"),
            ("502", "proxy-refused", "The school network's proxy refused the connection (502)"),
            ("hold", "proxy-silent",
             "No answer through the school network's proxy (%s)" % proxy_name),
        ]
        for fault, case, words in cases:
            with self.subTest(fault=fault):
                self.proxy.fault = fault
                program = self.launch_behind_proxy()
                self.window_of(program)
                page = self.shown_page(program, after=program.started)
                print("%s: page after %.1f s" % (fault, time.monotonic() - program.started))
                self.assertLessEqual(time.monotonic() - program.started, 35 + 5)
                self.assertEqual(page["cases"], [case])
                self.assertIn(words, page["en"])
                self.assertIn("پراکسی شبکهٔ مدرسه", page["fa"])
                self.assertIn(proxy_name if fault == "hold" else fault, program.stderr)

                self.proxy.fault = None
                fixed = time.monotonic()
                back = self.panel_back(program, fixed, timeout=40)
                print("%s: panel back %.1f s after the fix" % (fault, back["_time"] - fixed))
                self.assertEqual((back["href"], back["history"]), (PANEL_URL, 1))
                self.close_and_wait(program)

    def click_link(self, program, window, link_id):
        """Clicks the page's link as a user would: the pointer on it, the button pressed."""
        where = self.run_js(program, """
            const r = document.getElementById(%r).getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        """ % link_id)
        info = window.info()
        x = int(info["Absolute upper-left X"]) + int(where[0])
        y = int(info["Absolute upper-left Y"]) + int(where[1])
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.display.env(), check=True)

    def press(self, window, key):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window.id), "key", key],
                       env=self.display.env(), check=True)

    def test_a_captive_portal_offers_its_sign_in_page_and_full_connectivity_brings_the_panel(
            self):
        network = NetworkManager(self, self.new_home().root)
        network.say("portal")
        stand_ins = self.stand_ins()
        stand_ins.add("xdg-open")
        self.proxy.fault = "302"
        program = self.launch_behind_proxy(env=network.env(), path_prepend=[stand_ins.dir])
        window = self.window_of(program)
        page = self.shown_page(program, after=program.started)
        shown = time.monotonic()
        self.assertEqual(page["cases"], ["portal"])
        self.assertIn("This network asks you to sign in", page["en"])
        self.assertIn("این شبکه می‌خواهد", page["fa"])
        self.assertIn("open-portal", page["buttons"])

        self.click_link(program, window, "open-portal")
        call = stand_ins.wait_for_call(lambda c: True, name="xdg-open")
        # The portal intercepts plain http to any host: the panel's own names no stranger.
        self.assertEqual(call["argv"], ["http://%s/" % PANEL_HOST])

        # Signed in to the network once the waits between tries have grown to 16 s: the
        # portal lets the tunnel through, and the network manager says so.
        time.sleep(max(0, shown + 16.5 - time.monotonic()))  # tries at 1, 3, 7, 15 and 31 s
        self.proxy.fault = None
        network.say("up")
        up = time.monotonic()
        back = self.panel_back(program, up, timeout=10)
        print("panel back %.1f s after full connectivity" % (back["_time"] - up))
        self.assertLessEqual(back["_time"] - up, 5)
        self.assertEqual((back["href"], back["history"]), (PANEL_URL, 1))
        self.close_and_wait(program)

    def test_a_stalled_handshake_and_a_cut_inside_the_head_show_the_page_and_then_the_panel(
            self):
        cases = [
            # (fault at the proxy, the server's answer, the page's case)
            # Held until the proxy gives up on it after 15 s: the server was never reached.
            ("stall", None, "unreachable"),
            (None, Response("", cut="head"), "broken"),
        ]
        for fault, answer, case in cases:
            with self.subTest(case=case):
                self.proxy.fault = fault
                if answer:
                    self.servers.route(PANEL_HOST, PANEL_PATH, answer)
                program = self.launch_behind_proxy()
                self.window_of(program)
                page = self.shown_page(program, after=program.started)
                self.assertEqual(page["cases"], [case], program.stderr)
                self.proxy.fault = None
                self.servers.route(PANEL_HOST, PANEL_PATH, html(PANEL_PAGE))
                fixed = time.monotonic()
                back = self.panel_back(program, fixed, timeout=40)
                print("%s: panel back %.1f s after the fix" % (case, back["_time"] - fixed))
                self.assertEqual((back["href"], back["history"]), (PANEL_URL, 1))
                self.close_and_wait(program)

    def test_reload_keys_reload_the_panel_and_retry_the_programs_page_at_once(self):
        window_program = self.launch_behind_proxy()
        window = self.window_of(window_program)
        opened = self.panel_back(window_program, 0, timeout=20)
        for key in ("F5", "ctrl+r"):
            with self.subTest(key=key):
                before = time.monotonic()
                self.press(window, key)
                reloaded = self.panel_back(window_program, before, timeout=10)
                self.assertGreater(reloaded["_time"], opened["_time"])
        self.close_and_wait(window_program)

        # On the program's page: the waits between tries have grown to 16 s when the fault
        # goes, so the panel back at once is the key's doing.
        self.proxy.fault = "403"
        program = self.launch_behind_proxy()
        window = self.window_of(program)
        self.shown_page(program, after=program.started)
        time.sleep(16.5)  # tries at 1, 3, 7, 15 and 31 s
        self.proxy.fault = None
        pressed = time.monotonic()
        self.press(window, "F5")
        back = self.panel_back(program, pressed, timeout=10)
        self.assertLess(back["_time"] - pressed, 4)
        self.close_and_wait(program)

    def test_an_untrusted_certificate_is_not_bypassed_and_a_trusted_authority_brings_the_panel(
            self):
        # The test's authority is not trusted by the engine, and the trust store that stands in
        # for the system's holds nothing yet. The probe's reports go to a host of the same
        # certificate, so the window is read through the program's lines and the requests.
        store = os.path.join(self.new_home().root, "ca-certificates.crt")
        with open(store, "w") as f:
            f.write("")
        program = self.launch(env={"PLATFORM_TEST_TLS_CERT": None,
                                   "PLATFORM_TEST_TRUST_STORE": store}, probe=False)
        self.window_of(program)
        program.wait_for_stderr("cannot reach %s (certificate not trusted)" % PANEL_URL)
        time.sleep(3)
        self.assertEqual(len(self.servers.requests(lambda r: r.path == PANEL_PATH)), 0)
        self.assertNotIn("showing", program.stderr)

        with open(self.servers.certs.ca_path) as ca, open(store, "w") as f:
            f.write(ca.read())
        added = time.monotonic()
        self.servers.wait_for_request(lambda r: r.path == PANEL_PATH, timeout=70,
                                      what="the panel asked for")
        program.wait_for_stderr("showing %s again" % PANEL_URL, timeout=10)
        print("panel back %.1f s after the authority was added" % (time.monotonic() - added))
        self.close_and_wait(program)

    def test_the_proxys_own_prompt_names_the_proxy_cancel_shows_the_page_and_a_wrong_password_asks_again(self):
        proxy_name = "127.0.0.1:%d" % int(self.proxy.url.rsplit(":", 1)[1])
        self.proxy.fault = "auth"
        program = self.launch_behind_proxy()
        main = self.window_of(program)

        def prompt():
            # The program's own dialog, a window of its own, titled with the proxy.
            return wait_until(lambda: [w for w in windows_of(self.display, program.pid)
                                       if w != main and w.viewable()] or None,
                              timeout=20, what="the sign-in prompt")[0]

        def gone(dialog):
            # Each request gets a dialog of its own; until the one answered has gone (a moment
            # on a busy machine), the next could be taken for it.
            wait_until(lambda: not dialog.exists() or not dialog.viewable(), timeout=10,
                       what="the prompt answered")

        def sign_in(dialog, password):
            self.assertEqual(dialog.name(), "Sign in to the network's proxy %s" % proxy_name)
            # Each field's text replaced, whatever the dialog filled in.
            for step in (["windowactivate", "--sync", str(dialog.id)],
                         ["key", "ctrl+a"], ["type", "--delay", "30", "pupil"], ["key", "Tab"],
                         ["key", "ctrl+a"], ["type", "--delay", "30", password],
                         ["key", "Return"]):
                subprocess.run(["xdotool", *step], env=self.display.env(), check=True)
            gone(dialog)

        first = prompt()
        self.assertEqual(first.name(), "Sign in to the network's proxy %s" % proxy_name)
        self.press(first, "Escape")
        gone(first)
        page = self.shown_page(program, after=program.started)
        self.assertEqual(page["cases"], ["proxy-sign-in"])
        self.assertIn("The network's proxy asks for a sign-in", page["en"])
        self.assertIn("sign-in", page["buttons"])

        # The page's button asks again, and the right password brings the panel.
        pressed = time.monotonic()
        self.click_link(program, main, "sign-in")
        sign_in(prompt(), "secret")
        back = self.panel_back(program, pressed, timeout=20)
        self.assertEqual(back["href"], PANEL_URL)
        self.assertIn((PANEL_HOST + ":443", "auth"), [c[:2] for c in self.proxy.connects
                                                      if c[2] > pressed])
        self.close_and_wait(program)

        # A wrong password asks once more, the right one shows the panel.
        program = self.launch_behind_proxy()
        main = self.window_of(program)
        for password in ("wrong", "secret"):
            sign_in(prompt(), password)
        back = self.panel_back(program, program.started, timeout=20)
        self.assertEqual(back["href"], PANEL_URL)
        self.close_and_wait(program)

    def test_on_a_slow_link_the_start_view_says_what_it_waits_for_until_the_panel_paints(self):
        self.servers.route(PANEL_HOST, PANEL_PATH, html(SLOW_PANEL_PAGE))
        self.proxy.fault = "slow"
        program = self.launch_behind_proxy()
        self.window_of(program)
        mapped = time.monotonic()
        program.wait_for_stderr("test-hooks: start view shown", timeout=5)
        self.assertLessEqual(time.monotonic() - mapped, 1.0)
        program.wait_for_stderr("test-hooks: start view says ", timeout=10)
        explained = time.monotonic()
        [line] = [l for l in program.stderr.splitlines() if "start view says" in l][:1]
        self.assertRegex(line, "(Connecting to|Waiting for) %s" % PANEL_HOST)
        panel = self.panel_back(program, program.started, timeout=60)
        self.assertIn("test-hooks: start view hidden", program.stderr)
        self.assertGreater(panel["_time"], explained)
        print("panel after %.1f s on the slow link" % (panel["_time"] - program.started))
        self.close_and_wait(program)

    def test_a_panel_whose_script_was_cut_loads_again_unless_it_has_had_input(self):
        page = PANEL_PAGE.replace("<p>panel</p>",
                                  '<p>panel</p><script async src="/app/board.js"></script>')
        board = "report('board', {});"
        cases = [
            # (the user clicks before the script fails, what the window does)
            (False, "loading %s again" % PANEL_URL),
            (True, "offering to load %s again" % PANEL_URL),
        ]
        for clicked, line in cases:
            with self.subTest(clicked=clicked):
                served = []

                def script(request, served=served, clicked=clicked):
                    served.append(request)
                    if len(served) > 1:
                        return js(board)
                    if clicked:
                        time.sleep(3)  # the user's click comes meanwhile
                    return js(board + "/*" + "x" * 4096 + "*/", cut=True)

                self.servers.route(PANEL_HOST, "/app/board.js", script)
                self.servers.route(PANEL_HOST, PANEL_PATH, html(page))
                program = self.launch_behind_proxy()
                window = self.window_of(program)
                opened = self.panel_back(program, program.started, timeout=20)
                if clicked:
                    # Painted, so the start view has given the window to the panel.
                    self.run_js(program, """await new Promise((r) => new PerformanceObserver(r)
                        .observe({type: "paint", buffered: true})); return true;""")
                    time.sleep(0.5)
                    info = window.info()
                    subprocess.run(["xdotool", "mousemove", "--sync",
                                    str(int(info["Absolute upper-left X"]) + 300),
                                    str(int(info["Absolute upper-left Y"]) + 300), "click", "1"],
                                   env=self.display.env(), check=True)
                program.wait_for_stderr("part of the page did not load: https://%s/app/board.js"
                                        % PANEL_HOST)
                program.wait_for_stderr(line, timeout=10)
                if clicked:
                    # The user's board stays as it is: no reload of its own.
                    time.sleep(4)
                    self.assertEqual(len(served), 1)
                else:
                    self.wait_for_report(lambda r: r["kind"] == "board",
                                         timeout=20)
                    self.assertGreater(self.panel_back(program, opened["_time"], 10)["_time"],
                                       opened["_time"])
                self.close_and_wait(program)

    def test_the_administrators_proxy_carries_the_panel_and_a_malformed_one_is_named(self):
        etc = os.path.join(self.new_home().root, "etc")
        os.makedirs(os.path.join(etc, "orvel-whiteboard"), 0o755)
        os.chmod(etc, 0o755)
        policy_file = os.path.join(etc, "orvel-whiteboard", "policies.json")

        def launch_with(policy):
            with open(policy_file, "w") as f:
                json.dump(policy, f)
            os.chmod(policy_file, 0o644)
            # No test proxy: what the engine is told is the policy's alone.
            return self.launch(env={"PLATFORM_TEST_SYSCONFDIR": etc,
                                    "PLATFORM_TEST_PROXY": None})

        program = launch_with({"Proxy": {"Mode": "manual", "Server": self.proxy.url}})
        self.window_of(program)
        back = self.panel_back(program, program.started, timeout=20)
        self.assertEqual(back["href"], PANEL_URL)
        self.assertIn((PANEL_HOST + ":443", None), [c[:2] for c in self.proxy.connects])
        self.assertIn("network: proxy %s, as the administrator's policy says" % self.proxy.url,
                      program.stderr)
        self.close_and_wait(program)

        # Half a setting is no setting: the line says why, and the system's (none here) holds.
        connects = len(self.proxy.connects)
        program = launch_with({"Proxy": {"Mode": "manual", "Server": self.proxy.url,
                                         "Bypass": "*.school.local"}})
        self.window_of(program)
        program.wait_for_stderr("administrator policy %s: Proxy Bypass must be a list of host "
                                "names; ignored" % policy_file)
        program.wait_for_stderr("cannot reach %s" % PANEL_URL)
        self.assertEqual(len(self.proxy.connects), connects)
        self.close_and_wait(program)

    def test_an_auto_proxy_takes_the_administrators_proxy_file_over_https(self):
        # The file sends the panel (and the harness's reports) through the test's proxy and
        # everything else direct; only the file, fetched by the program, says so.
        port = int(self.proxy.url.rsplit(":", 1)[1])
        self.servers.route("127.0.0.1", "/proxy.pac", data(
            ("function FindProxyForURL(url, host) {\n"
             "  if (host == %s || host == \"harness.test\") return \"PROXY 127.0.0.1:%d\";\n"
             "  return \"DIRECT\";\n}\n" % (json.dumps(PANEL_HOST), port)).encode(),
            content_type="application/x-ns-proxy-autoconfig"))
        pac = "https://127.0.0.1:%d/proxy.pac" % self.servers.https_port
        etc = os.path.join(self.new_home().root, "etc")
        os.makedirs(os.path.join(etc, "orvel-whiteboard"), 0o755)
        os.chmod(etc, 0o755)
        policy_file = os.path.join(etc, "orvel-whiteboard", "policies.json")

        # The session's own setting, which the policy overrides for the engine alone.
        session_proxy = "http://session-proxy.example:3128"
        proxy_variables = ("http_proxy", "https_proxy", "GIO_USE_PROXY_RESOLVER")
        stand_ins = self.stand_ins()
        stand_ins.add("spd-say", env_keys=proxy_variables)

        def launch_with(pac):
            with open(policy_file, "w") as f:
                json.dump({"Proxy": {"Mode": "auto", "PAC": pac}}, f)
            os.chmod(policy_file, 0o644)
            return self.launch(env={"PLATFORM_TEST_SYSCONFDIR": etc, "PLATFORM_TEST_PROXY": None,
                                    "http_proxy": session_proxy},
                               path_prepend=[stand_ins.dir])

        program = launch_with(pac)
        self.window_of(program)
        back = self.panel_back(program, program.started, timeout=20)
        self.assertEqual(back["href"], PANEL_URL)
        self.assertIn((PANEL_HOST + ":443", None), [c[:2] for c in self.proxy.connects])
        self.assertTrue(self.servers.requests(lambda r: r.path == "/proxy.pac"))
        self.assertIn("network: proxies from the proxy file %s, as the administrator's policy "
                      "says" % pac, program.stderr)
        # A program the window starts gets the session's setting, not the engine's.
        self.run_js(program, 'await window.__ORVEL_IPC__.invoke("tts_speak", {text: "hi"});')
        call = stand_ins.wait_for_call(name="spd-say")
        self.assertEqual(call["env"], {"http_proxy": session_proxy, "https_proxy": None,
                                       "GIO_USE_PROXY_RESOLVER": None})
        self.close_and_wait(program)

        # A file that cannot be fetched: the window opens all the same, and the line says so.
        missing = pac.replace("proxy.pac", "missing.pac")
        program = launch_with(missing)
        self.window_of(program)
        program.wait_for_stderr("network: cannot fetch the proxy file %s (the server answered "
                                "404); the network's WPAD instead" % missing)
        program.wait_for_stderr("cannot reach %s" % PANEL_URL)
        self.close_and_wait(program)
