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
        ("the model includes the host",
         {"keyboard/Model.cpp": '#include "platform/host/Host.h"\n',
          "platform/host/Host.h": "#pragma once\n"},
         'keyboard/Model.cpp:1: includes "platform/host/Host.h" from platform/host'),
        ("the model includes the renderer",
         {"keyboard/Picture.h": '#include "platform/render/Renderer.h"\n'},
         'keyboard/Picture.h:1: includes "platform/render/Renderer.h" from platform/render'),
        ("the model includes the assistant",
         {"keyboard/Requests.h": '#include "assistant/ApiManager.h"\n'},
         'keyboard/Requests.h:1: includes "assistant/ApiManager.h" from assistant'),
        ("a tool includes the controller",
         {"tools/dev-assistant/main.cpp": '#include "controller/KeyboardViewController.h"\n'},
         'tools/dev-assistant/main.cpp:1: includes "controller/KeyboardViewController.h" '
         "from controller"),
        ("an include in angle brackets is read too",
         {"platform/runtime/NSObject.cpp": "#include <string>\n#include <controller/Classes.h>\n"},
         "platform/runtime/NSObject.cpp:2: includes <controller/Classes.h> from controller"),
    ]

    def test_each_upward_include_is_named_by_file_and_line(self):
        for case, tree, expected in self.CASES:
            with self.subTest(case):
                status, output = run_check(tree)
                self.assertEqual(status, 1, output)
                self.assertIn(expected, output)


class RejectsLinksTheTableDoesNotHold(unittest.TestCase):
    UIKIT = {"platform/uikit/CMakeLists.txt": "add_library(platform_uikit UIView.cpp)\n"}
    # (case, tree, the line the report must hold)
    CASES = [
        ("the model links the assistant",
         {**UIKIT,
          "keyboard/CMakeLists.txt": "add_library(keyboard Model.cpp)\n"
                                     "target_link_libraries(keyboard PUBLIC assistant platform_uikit)\n",
          "assistant/CMakeLists.txt": "add_library(assistant Client.cpp)\n"},
         "keyboard/CMakeLists.txt:2: keyboard links assistant from assistant, "
         "which is not beneath keyboard"),
        ("a link spread over lines, after a comment that names a library",
         {**UIKIT,
          "keyboard/CMakeLists.txt": "# links keyboard_views (not)\n"
                                     "add_library(keyboard STATIC Model.cpp)\n"
                                     "target_link_libraries(keyboard\n"
                                     "  PUBLIC platform_uikit # the view system\n"
                                     "  PRIVATE keyboard_views)\n",
          "views/CMakeLists.txt": "add_library(keyboard_views KeyboardView.cpp)\n"
                                  "target_link_libraries(keyboard_views PUBLIC keyboard)\n"},
         "keyboard/CMakeLists.txt:3: keyboard links keyboard_views from views, "
         "which is not beneath keyboard"),
        ("a tool links the platform's views",
         {"tools/dev/CMakeLists.txt": "add_library(dev_assistant Server.cpp)\n"
                                      "target_link_libraries(dev_assistant PUBLIC platform_uikit)\n",
          "platform/uikit/CMakeLists.txt": "add_library(platform_uikit UIView.cpp)\n"},
         "tools/dev/CMakeLists.txt:2: dev_assistant links platform_uikit from platform/uikit"),
        ("an app links a library of the tests",
         {"apps/cli/CMakeLists.txt": "add_executable(cli main.cpp)\n"
                                     "target_link_libraries(cli PRIVATE kb_test_support)\n",
          "tests/support/CMakeLists.txt": "add_library(kb_test_support TestSupport.cpp)\n"},
         "apps/cli/CMakeLists.txt:2: cli links kb_test_support, which is made in tests/support"),
        ("the table puts beneath a layer what none of its targets links",
         {**UIKIT,
          "platform/emoji/CMakeLists.txt": "add_library(platform_emoji EmojiView.cpp)\n"
                                           "target_link_libraries(platform_emoji PUBLIC platform_uikit)\n",
          "keyboard/CMakeLists.txt": "add_library(keyboard Model.cpp)\n"
                                     "target_link_libraries(keyboard PUBLIC platform_uikit)\n",
          "views/CMakeLists.txt": "add_library(keyboard_views KeyboardView.cpp)\n"
                                  "target_link_libraries(keyboard_views PUBLIC keyboard)\n"},
         "views/CMakeLists.txt:1: the table puts platform/emoji beneath views, "
         "but no target of views links it"),
    ]

    def test_each_link_against_the_table_is_named_by_file_and_line(self):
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
            "platform/render/Renderer.h": '#include <platform/quartz/CALayer.h>\n',
            "assistant/Client.h": '#include "platform/foundation/String.h"\n',
            "keyboard/Model.h": '#include "platform/uikit/UIView.h"\n',
            "keyboard/Model.cpp": '#include "Model.h"\n// #include "views/KeyboardView.h"\n',
            "views/KeyboardView.h": '#include "keyboard/Model.h"\n#include "assistant/Client.h"\n',
            "controller/Controller.cpp": '#include "views/KeyboardView.h"\n',
            "apps/cli/main.cpp": '#include "controller/Controller.h"\n#include "platform/host/Host.h"\n',
            "tools/dev/main.cpp": '#include "tools/dev/Server.h"\n#include <nlohmann/json.hpp>\n',
            # Links in order, through a second target of the same layer, beside libraries from
            # outside the project.
            "platform/runtime/CMakeLists.txt": "add_library(platform_runtime NSObject.cpp)\n",
            "platform/foundation/CMakeLists.txt":
                "add_library(platform_foundation RunLoop.cpp)\n"
                "target_link_libraries(platform_foundation PUBLIC platform_runtime\n"
                "                      PRIVATE PkgConfig::CURL ${CMAKE_DL_LIBS})\n",
            "assistant/CMakeLists.txt":
                "add_library(assistant_records Message.cpp)\n"
                "target_link_libraries(assistant_records PUBLIC platform_foundation)\n"
                "add_library(assistant Client.cpp)\n"
                "target_link_libraries(assistant PUBLIC assistant_records)\n",
            "tools/dev/CMakeLists.txt":
                "add_library(dev_assistant Server.cpp)\n"
                "target_link_libraries(dev_assistant PUBLIC OpenSSL::SSL\n"
                "                      PRIVATE platform_foundation)\n"
                "add_executable(dev-assistant main.cpp)\n"
                "target_link_libraries(dev-assistant PRIVATE dev_assistant)\n",
            "tests/CMakeLists.txt": "add_executable(test_all All.cpp)\n"
                                    "target_link_libraries(test_all PRIVATE dev_assistant assistant)\n",
            # Tests, benchmarks and fuzzers may include anything.
            "tests/keyboard/ModelTest.cpp": '#include "apps/cli/Cli.h"\n',
            "bench/Bench.cpp": '#include "controller/Controller.h"\n',
            "fuzz/Fuzz.cpp": '#include "views/KeyboardView.h"\n',
        })
        self.assertEqual(status, 0, output)
        self.assertEqual(output, "")


if __name__ == "__main__":
    unittest.main()
