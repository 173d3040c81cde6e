#!/usr/bin/env python3
"""The include-direction check, run on small trees written for each case."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check_layers.py")


def run_check(tree):
    """Writes tree ({path: text}) into a fresh folder and runs the check on it."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return result.returncode, result.stdout


class RejectsUpwardIncludes(unittest.TestCase):
    # (case, tree, the line the report must hold)
    CASES = [
        ("platform includes the keyboard",
         {"platform/runtime/Object.h": '#pragma once\n#include "keyboard/KeyType.h"\n',
          "keyboard/KeyType.h": "#pragma once\n"},
         'platform/runtime/Object.h:2: includes "keyboard/KeyType.h" from keyboard'),
        ("the model includes a view",
         {"keyboard/Model.cpp": '#include <string>\n\n#include "views/KeyboardView.h"\n',
          "views/KeyboardView.h": "#pragma once\n"},
         'keyboard/Model.cpp:3: includes "views/KeyboardView.h" from views'),
        ("the views include the controller",
         {"views/Cell.h": '#include "controller/KeyboardViewController.h"\n',
          "controller/KeyboardViewController.h": "#pragma once\n"},
         "views/Cell.h:1:"),
        ("the assistant includes uikit",
         {"assistant/Request.cpp": '  #  include "platform/uikit/UIView.h"\n',
          "platform/uikit/UIView.h": "#pragma once\n"},
         'assistant/Request.cpp:1: includes "platform/uikit/UIView.h" from platform/uikit'),
        ("siblings do not include each other",
         {"platform/render/Renderer.cpp": '#include "platform/emoji/Emoji.h"\n',
          "platform/emoji/Emoji.h": "#pragma once\n"},
         "platform/render/Renderer.cpp:1:"),
        ("a relative include is resolved next to the including file",
         {"platform/quartz/Layer.cpp": '#include "../uikit/UIView.h"\n',
          "platform/uikit/UIView.h": "#pragma once\n"},
         'platform/quartz/Layer.cpp:1: includes "../uikit/UIView.h" from platform/uikit'),
        ("the keyboard includes an app",
         {"keyboard/Tables.h": '#include "apps/keyboard-cli/Cli.h"\n'},
         "keyboard/Tables.h:1:"),
    ]

    def test_each_upward_include_is_named_by_file_and_line(self):
        for case, tree, expected in self.CASES:
            with self.subTest(case):
                status, output = run_check(tree)
                self.assertEqual(status, 1, output)
                self.assertIn(expected, output)


class AcceptsDownwardIncludes(unittest.TestCase):
    def test_a_tree_in_layer_order_passes(self):
        status, output = run_check({
            "platform/runtime/Object.h": "#pragma once\n#include <vector>\n",
            "platform/foundation/String.h": '#include "platform/runtime/Object.h"\n',
            "platform/uikit/UIView.h": '#include "platform/foundation/String.h"\n',
            "platform/host/Host.cpp": '#include "platform/render/Renderer.h"\n',
            "platform/render/Renderer.h": '#include "platform/uikit/UIView.h"\n',
            "assistant/Client.h": '#include "platform/foundation/String.h"\n',
            "keyboard/Model.h": '#include "assistant/Client.h"\n#include "platform/host/Host.h"\n',
            "keyboard/Model.cpp": '#include "Model.h"\n// #include "views/KeyboardView.h"\n',
            "views/KeyboardView.h": '#include "keyboard/Model.h"\n',
            "controller/Controller.cpp": '#include "views/KeyboardView.h"\n',
            "apps/cli/main.cpp": '#include "controller/Controller.h"\n',
            "tools/dev/main.cpp": '#include "keyboard/Model.h"\n',
            # Tests, benchmarks and fuzzers may include anything.
            "tests/keyboard/ModelTest.cpp": '#include "apps/cli/Cli.h"\n',
            "bench/Bench.cpp": '#include "controller/Controller.h"\n',
            "fuzz/Fuzz.cpp": '#include "views/KeyboardView.h"\n',
        })
        self.assertEqual(status, 0, output)
        self.assertEqual(output, "")


if __name__ == "__main__":
    unittest.main()
