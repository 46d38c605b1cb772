"""tools/check-layers: each wrong-way include is named by file and line, and this tree has none."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ.get("ORVEL_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE_DIR, "tools", "check-layers")

# (file under src/, its text, the line the check prints for it or None when it passes)
CASES = [
    ("base/ok.h", "#pragma once\n#include <string>\n", None),
    ("base/gtk.cpp", "#include <gtk/gtk.h>\n",
     "src/base/gtk.cpp:1: includes <gtk/gtk.h>: base stands below the toolkit and knows none of it"),
    ("base/up.cpp", '#include <string>\n#include "url/url.h"\n',
     "src/base/up.cpp:2: includes url/url.h, a header of url, which stands above base"),
    ("url/ok.cpp", '#include <unicode/uchar.h>\n#include "base/result.h"\n#include "url/url.h"\n',
     None),
    ("url/platform.cpp", '#include "platform/result.h"\n',
     "src/url/platform.cpp:1: includes platform/result.h, a header of platform, which stands "
     "above url"),
    ("url/pattern/glib.h", "#pragma once\n  #  include <glib-object.h>\n",
     "src/url/pattern/glib.h:2: includes <glib-object.h>: url stands below the toolkit and knows "
     "none of it"),
    ("url/webkit.cpp", "#include <webkit2/webkit2.h>\n",
     "src/url/webkit.cpp:1: includes <webkit2/webkit2.h>: url stands below the toolkit and knows "
     "none of it"),
    ("platform/ok.cpp", '#include <gtk/gtk.h>\n#include "url/url.h"\n#include "base/try.h"\n',
     None),
    ("platform/up.cpp", '#include "commands/command_table.h"\n',
     "src/platform/up.cpp:1: includes commands/command_table.h, a header of commands, which "
     "stands above platform"),
    ("commands/peers.cpp", '#include "update/commands.h"\n#include "speech/speech.h"\n', None),
    ("shell/climbs.cpp", '#include "../platform/core/app_state.h"\n',
     "src/shell/climbs.cpp:1: includes ../platform/core/app_state.h by a path that leaves the layer's "
     "include root"),
    ("update/bare.cpp", '#include "commands.h"\n',
     "src/update/bare.cpp:1: includes commands.h, which names no layer's folder"),
    ("main.cpp", '#include "shell/setup.h"\n#include "shell_build_settings.h"\n', None),
    ("page/ok.cpp", '#include <webkit2/webkit-web-extension.h>\n#include "url/url_pattern.h"\n'
     '#include "page/channel.h"\n', None),
    ("page/ui.cpp", '#include "platform/channel/acl.h"\n',
     "src/page/ui.cpp:1: includes platform/channel/acl.h: the page side and the rest share only "
     "the layers below both"),
    ("platform/page.cpp", '#include "page/channel.h"\n',
     "src/platform/page.cpp:1: includes page/channel.h: the page side and the rest share only "
     "the layers below both"),
    ("policy/ok.cpp", '#include <glib.h>\n#include "protocol/channel.h"\n#include "url/url.h"\n', None),
    ("policy/engine.cpp", "#include <webkit2/webkit2.h>\n",
     "src/policy/engine.cpp:1: includes <webkit2/webkit2.h>: policy stands below the toolkit and "
     "knows only GLib"),
    ("protocol/up.h", '#include "platform/gobject_ptr.h"\n',
     "src/protocol/up.h:1: includes platform/gobject_ptr.h, a header of platform, which stands "
     "above protocol"),
    # Inside the platform layer, its rooms in one direction.
    ("platform/windows/ok.cpp", '#include "platform/channel/events.h"\n'
     '#include "platform/core/app_state.h"\n#include "platform/gobject_ptr.h"\n', None),
    ("platform/windows/up.cpp", '#include "platform/app/app.h"\n',
     "src/platform/windows/up.cpp:1: includes platform/app/app.h: platform/app stands above "
     "platform/windows"),
    ("platform/channel/beside.cpp", '#include "platform/scheme/app_scheme.h"\n',
     "src/platform/channel/beside.cpp:1: includes platform/scheme/app_scheme.h: platform/scheme "
     "stands beside platform/channel"),
    ("platform/gobject_up.h", '#include "platform/core/app_core.h"\n',
     "src/platform/gobject_up.h:1: includes platform/core/app_core.h: platform/core stands above "
     "platform/"),
    ("platform/extra/x.cpp", "", "src/platform/extra/x.cpp:0: lies in platform/extra/, which is "
     "no room of the layer (known: process, testing, dirs, core, readahead, channel, scheme, "
     "windows, app)"),
    ("stray/x.cpp", "", "src/stray/x.cpp:0: lies in stray/, which is no layer "
     "(known: base, url, ownership, protocol, policy, platform, page, shell, commands, speech, "
     "update, manifest)"),
]


def check(root):
    return subprocess.run([CHECK, "--root", root], capture_output=True, text=True, timeout=60)


class CheckLayersTest(unittest.TestCase):
    def test_names_each_wrong_include_and_passes_the_rest(self):
        root = tempfile.mkdtemp(prefix="check-layers-")
        self.addCleanup(shutil.rmtree, root)
        for name, text, _ in CASES:
            path = os.path.join(root, "src", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        result = check(root)
        self.assertEqual(result.returncode, 1, result.stderr)
        expected = sorted(line for _, _, line in CASES if line)
        self.assertEqual(sorted(result.stdout.splitlines()), expected)
        self.assertIn("%d places against the layers" % len(expected), result.stderr)

    def test_this_tree_keeps_its_layers(self):
        result = check(SOURCE_DIR)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)


if __name__ == "__main__":
    unittest.main()
