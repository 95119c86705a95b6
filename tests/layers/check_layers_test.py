"""The layer check on small trees: a clean one passes, and each kind of fault is found."""
import os
import tempfile
import textwrap
import unittest

import check_layers

GRAPH = """\
module tullo_core engine/core
links tullo_core
passes tullo_core
module tullo_render engine/render
links tullo_render tullo_core
passes tullo_render tullo_core
module tullo_widgets engine/widgets
links tullo_widgets tullo_core
passes tullo_widgets tullo_core
module tullo_app src/app
links tullo_app tullo_widgets
passes tullo_app tullo_widgets
module tullo_server server
links tullo_server
passes tullo_server
"""

CLEAN = {
    "engine/core/world.h": "#pragma once\n#include <string>\n",
    "engine/render/renderer.cpp": '#include "engine/render/renderer.h"\n#include "engine/core/world.h"\n',
    "engine/render/renderer.h": "#pragma once\n",
    "engine/widgets/image.h": '#include "engine/core/world.h"\n',
    "src/app/tullo.cpp": '#include "engine/widgets/image.h"\n#include "engine/core/world.h"\n',
    "server/api.cpp": '#include "server/api.h"\n',
    "server/api.h": "#pragma once\n",
    "engine/render/frame.h": "#pragma once\n",
    "engine/render/desktop/window.cpp": '#include "engine/render/frame.h"\n#include "engine/render/desktop/window.h"\n',
    "engine/render/desktop/window.h": "#pragma once\n",
    "engine/render/web/canvas.cpp": '#include "engine/render/frame.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def faults(self, changes, graph_text=GRAPH):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in {**CLEAN, **changes}.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            graph = os.path.join(root, "module_graph.txt")
            with open(graph, "w", encoding="utf-8") as f:
                f.write(graph_text)
            return check_layers.check(root, check_layers.Graph(graph))

    def test_a_clean_tree_passes(self):
        self.assertEqual(self.faults({}), [])

    def test_each_planted_fault_is_reported(self):
        cases = [
            ("engine includes the game", {"engine/core/world.cpp": '#include "src/app/tullo.h"\n'},
             "engine/core/world.cpp includes src/app/tullo.h: engine/ may not use src/"),
            ("engine reaches the game by a relative path", {"engine/core/world.cpp": '#include "../../src/app/tullo.cpp"\n'},
             "engine/core/world.cpp includes src/app/tullo.cpp: engine/ may not use src/"),
            ("the game includes the server", {"src/app/post.cpp": '#include "server/api.h"\n'},
             "src/app/post.cpp includes server/api.h: src/ may not use server/"),
            ("a module includes one it does not link", {"engine/widgets/image.h": '#include "engine/render/renderer.h"\n'},
             "engine/widgets/image.h includes engine/render/renderer.h, but tullo_widgets does not link tullo_render"),
            ("portable code includes a platform's folder", {"engine/render/frame.cpp": '#include "engine/render/desktop/window.h"\n'},
             "engine/render/frame.cpp includes engine/render/desktop/window.h: portable code may not use the desktop platform's folder"),
            ("one platform includes another's", {"engine/render/web/canvas.cpp": '#include "engine/render/desktop/window.h"\n'},
             "engine/render/web/canvas.cpp includes engine/render/desktop/window.h: the web platform's code may not use the desktop"),
            ("a private link is not passed on", {"src/app/draw.cpp": '#include "engine/render/renderer.h"\n'},
             "src/app/draw.cpp includes engine/render/renderer.h, but tullo_app does not link tullo_render"),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                faults = self.faults(change)
                self.assertTrue(any(f.startswith(expected) for f in faults), faults)

    def test_a_cycle_between_modules_is_reported_even_when_both_link(self):
        both_link = GRAPH.replace("links tullo_core\n", "links tullo_core tullo_render\n")
        faults = self.faults({"engine/core/world.cpp": '#include "engine/render/renderer.h"\n'}, both_link)
        self.assertTrue(any(f.startswith("modules include each other in a cycle: tullo_core, tullo_render") for f in faults), faults)

    def test_a_wrong_source_folder_fails_rather_than_passing(self):
        with tempfile.TemporaryDirectory() as root:
            graph = os.path.join(root, "module_graph.txt")
            with open(graph, "w", encoding="utf-8") as f:
                f.write(GRAPH)
            self.assertTrue(check_layers.check(os.path.join(root, "nothing"), check_layers.Graph(graph)))


if __name__ == "__main__":
    unittest.main()
