"""Persian speech from the panel's message to Debian's speech-dispatcher and espeak-ng.

The stand-in spd-say first on PATH records its arguments and then runs the real /usr/bin/spd-say
with them, recording its exit status. spd-say starts a speech-dispatcher of the test's own
(autospawn), configured from the test home's XDG_CONFIG_HOME: no sound device exists here, so its
espeak-ng module writes the sound to a file, with the voice and text it was given beside it."""

import os
import signal
import unittest

from harness import wait_until
from test_bridge import FIXTURES, BridgeCase, said

REAL_SPD_SAY = "/usr/bin/spd-say"
TEXT = "سلام، این یک آزمایش گفتار است"
# What spd-say prints when it cannot reach or start the service.
NO_SERVICE = ("Failed to connect to Speech Dispatcher", "Autospawn failed")


class PersianSpeechTest(BridgeCase):
    def configure_speech_dispatcher(self, home):
        config = os.path.join(home.config, "speech-dispatcher")
        module = os.path.join(config, "modules", "espeak-ng-file.conf")
        self.out = os.path.join(home.root, "spoken")
        os.makedirs(os.path.dirname(module))
        for name, target in (("speechd.conf", os.path.join(config, "speechd.conf")),
                             ("espeak-ng-file.conf", module)):
            with open(os.path.join(FIXTURES, "speech-dispatcher", name), encoding="utf-8") as f:
                text = f.read().replace("@MODULE@", module).replace("@OUT@", self.out)
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
        self.addCleanup(self.stop_speech_dispatcher, home)

    def stop_speech_dispatcher(self, home):
        # The autospawned service leaves the program's process group; it is this test's own.
        pidfile = os.path.join(home.runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
        try:
            with open(pidfile) as f:
                os.kill(int(f.read().strip()), signal.SIGTERM)
        except (FileNotFoundError, ValueError, ProcessLookupError):
            pass

    def test_persian_text_is_spoken_by_the_real_spd_say(self):
        if not os.access(REAL_SPD_SAY, os.X_OK):
            self.skipTest("%s is not installed" % REAL_SPD_SAY)
        home = self.new_home()
        self.configure_speech_dispatcher(home)
        self.start("""
            await ready();
            speak(%r, {lang: "fa-IR"});
            await finish("scenario");""" % TEXT, home=home,
                   env={"BRIDGE_SPD_SAY_REAL": REAL_SPD_SAY})
        self.result()
        self.record.wait_for_speeches(1)
        self.assertEqual(self.record.speeches(), [said(TEXT, "fa")])

        speak = next(e for e in self.record.entries() if len(e.get("argv", ())) > 1)
        status = wait_until(lambda: next((e for e in self.record.entries()
                                          if e["pid"] == speak["pid"] and "status" in e), None),
                            20, what="the real spd-say to exit")
        if status["status"] != 0 and any(s in status["output"] for s in NO_SERVICE):
            self.skipTest("speech-dispatcher cannot run here: " + status["output"].strip())
        self.assertEqual(status["status"], 0, status["output"])

        wait_until(lambda: os.path.exists(self.out + ".wav") and os.path.getsize(
            self.out + ".wav") > 44, 20, what="espeak-ng to write the sound")
        with open(self.out + ".voice", encoding="utf-8") as f:
            self.assertEqual(f.read(), "fa")
        with open(self.out + ".text", encoding="utf-8") as f:
            self.assertEqual(f.read(), TEXT)


if __name__ == "__main__":
    unittest.main()
