#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the benchmarks and reports them: a Markdown table on stdout, OUT/benchmarks.md with the
table, the machine and the date, OUT/capture.svg (time against pixel count) and the raw rows in
OUT/benchmarks.tsv. With --summary, it also rewrites the Performance block of a page (docs/performance.md)
from the same rows; with --check-summary, it checks that a page's block is what the rows of a
TSV file give, so that no figure there is edited by hand.

    run.py --bin-dir DIR [--out DIR] [--quick] [--no-plot] [--summary PAGE]
    run.py [--bin-dir DIR ...] --check-summary PAGE TSV

Captures run on the software scene graph (offscreen platform) and on OpenGL through Mesa on
an Xvfb of their own, at device pixel ratio 1 and 2, and, where the platform rounds the grab up
past the window, on the software scene graph of a Weston output of scale 2 at a scale factor of
1.5. --quick runs one round at the smallest size, as a smoke test, and leaves that case out.
"""
import argparse
import datetime
import os
import platform
import re
import signal
import subprocess
import sys
import tempfile
from collections import defaultdict
from pathlib import Path

SIZES = ["400x300", "640x480", "1920x1080", "3840x2160"]
CONTENDERS = [("captureImage", "(a) captureImage"), ("grabWindow", "(b) grabWindow"),
              ("grabToImage", "(c) grabToImage"), ("pngFile", "(d) PNG file"),
              ("handProvider", "(e) hand-written provider")]
# To the first frame that shows the picture, as the program names them.
TO_FRAME = {"captureImage": "captureImage to frame", "grabToImage": "grabToImage to frame",
            "handProvider": "handProvider to frame"}
RUN_ON_SERVER = str(Path(__file__).resolve().parent.parent / "tests" / "run-on-server")
SCENE_GRAPHS = {
    "software": ([], {"QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software"}),
    # Large enough for the largest window at ratio 2.
    "opengl": ([RUN_ON_SERVER, "xvfb", "--screen", "7680x4320"], {"QSG_RHI_BACKEND": "opengl"}),
}
# A grab that the platform rounds up past the window: at ratio 3, from a Weston output of scale
# 2 and a scale factor of 1.5, the software scene graph's buffer is whole pixels of the output.
# The windows have no whole device pixels there, about 1080p and 4K of them.
PADDED = ([RUN_ON_SERVER, "weston", "--scale", "2"], {"QT_QUICK_BACKEND": "software"})
PADDED_FACTOR = 1.5
PADDED_SIZES = ["641x361", "1281x721"]


def run(bin_dir, program, args, scene_graph="software", dpr=1):
    """Runs one benchmark program on a scene graph of SCENE_GRAPHS, or on PADDED; returns its rows,
    split on tabs."""
    wrapper, env = PADDED if scene_graph == "padded" else SCENE_GRAPHS[scene_graph]
    environment = {k: v for k, v in os.environ.items() if k not in ("QT_QUICK_BACKEND", "QT_SCALE_FACTOR")}
    environment.update(env, QT_SCALE_FACTOR=str(dpr), XDG_RUNTIME_DIR=PRIVATE_DIR, TMPDIR=PRIVATE_DIR)
    command = wrapper + [str(Path(bin_dir) / program)] + args
    print(f"run.py: {scene_graph}, ratio {dpr}: {' '.join(command)}", file=sys.stderr, flush=True)
    with subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, text=True) as process:
        try:
            out = process.communicate()[0]
        except BaseException:
            # Stopped: the program ends by the same signal, through its own clean-up (a display
            # server's), which a kill would cut short.
            process.wait()
            raise
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command)
    return [line.split("\t") for line in out.splitlines() if line]


def cell(row):
    median, low, high = (float(v) for v in row[5:8])
    return median, f"{median:.3g} ({low:.3g}–{high:.3g})"


def big(value):
    return f"{float(value):,.0f}"


MEMORY = {"warm": "freed memory stays mapped", "cold": "every result in fresh pages"}


def capture_table(rows):
    results = {(r[0], r[1], r[2], r[3], r[4]): r for r in rows}
    lines = ["| memory | scene graph | ratio | window | " + " | ".join(label for _, label in CONTENDERS)
             + " | (a) less the conversion at the Image's load |", "|---|---|---|---|" + "---|" * (len(CONTENDERS) + 1)]
    for memory in MEMORY:
        for scene_graph in SCENE_GRAPHS:
            for dpr in ("1", "2"):
                for size in SIZES:
                    key = (f"capture-{memory}", scene_graph, dpr, size)
                    if (*key, "grabWindow") not in results:
                        continue
                    floor, _ = cell(results[(*key, "grabWindow")])
                    cells = []
                    for name, _ in CONTENDERS:
                        median, text = cell(results[(*key, name)])
                        cells.append(f"{text} ms, {median / floor:.2f}×")
                    conversion = results.get((*key, "conversion"))
                    cells.append(f"{(cell(results[(*key, 'captureImage')])[0] - cell(conversion)[0]) / floor:.2f}×"
                                 if conversion else "no conversion")
                    lines.append(f"| {memory} | {scene_graph} | {dpr} | {size} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def frame_table(rows):
    results = {(r[0], r[1], r[2], r[3], r[4]): r for r in rows}
    labels = dict(CONTENDERS)
    lines = ["| memory | scene graph | ratio | window | "
             + " | ".join(f"{labels[name]} to the frame" for name in TO_FRAME) + " | "
             + " | ".join(f"{labels[name].split()[0]} to the frame less to Ready" for name in TO_FRAME)
             + " | conversion at the Image's load |", "|---|---|---|---|" + "---|" * (2 * len(TO_FRAME) + 1)]
    first = next(iter(TO_FRAME))
    for memory in MEMORY:
        for scene_graph in SCENE_GRAPHS:
            for dpr in ("1", "2"):
                for size in SIZES:
                    key = (f"capture-{memory}", scene_graph, dpr, size)
                    if (*key, TO_FRAME[first]) not in results:
                        continue
                    capture = cell(results[(*key, TO_FRAME[first])])[0]
                    frames = []
                    for name in TO_FRAME:
                        median, text = cell(results[(*key, TO_FRAME[name])])
                        frames.append(f"{text} ms" + (f", {median / capture:.2f}× (a)" if name != first else ""))
                    after = [f"{cell(results[(*key, TO_FRAME[name])])[0] - cell(results[(*key, name)])[0]:.3g} ms"
                             for name in TO_FRAME]
                    conversion = results.get((*key, "conversion"))
                    lines.append(f"| {memory} | {scene_graph} | {dpr} | {size} | " + " | ".join(frames + after)
                                 + f" | {cell(conversion)[1] + ' ms' if conversion else 'none'} |")
    return "\n".join(lines)


def peer_table(rows):
    """The capture beside what an application writes without the module, case by case."""
    results = {(r[0], r[1], r[2], r[3], r[4]): float(r[5]) for r in rows}
    frame_a, frame_e = TO_FRAME["captureImage"], TO_FRAME["handProvider"]
    lines = ["| memory | scene graph | ratio | window | (a) to the frame | (e) to the frame | (a) − (e) "
             "| (a) ÷ (e) | (a) ÷ (e) to Ready |", "|---|---|---|---|---|---|---|---|---|"]
    for memory in MEMORY:
        for scene_graph in SCENE_GRAPHS:
            for dpr in ("1", "2"):
                for size in SIZES:
                    key = (f"capture-{memory}", scene_graph, dpr, size)
                    if (*key, frame_e) not in results:
                        continue
                    a, e = results[(*key, frame_a)], results[(*key, frame_e)]
                    ready = results[(*key, "captureImage")] / results[(*key, "handProvider")]
                    lines.append(f"| {memory} | {scene_graph} | {dpr} | {size} | {a:.3g} ms | {e:.3g} ms "
                                 f"| {a - e:+.3g} ms | {a / e:.2f}× | {ready:.2f}× |")
    return "\n".join(lines)


def padded_table(rows):
    """The captures of windows whose grab the platform rounds up past them."""
    results = {(r[3], r[4]): r for r in rows}
    lines = ["| window | ratio | (a) captureImage | (b) grabWindow | (a) ÷ (b) | (e) hand-written provider "
             "| (a) to the frame | (e) to the frame | (a) ÷ (e) to the frame |",
             "|---|---|---|---|---|---|---|---|---|"]
    for size in dict.fromkeys(r[3] for r in rows):
        a, b, e = (cell(results[(size, name)]) for name in ("captureImage", "grabWindow", "handProvider"))
        frame_a, frame_e = (cell(results[(size, TO_FRAME[name])]) for name in ("captureImage", "handProvider"))
        ratio = next(r[2] for r in rows if r[3] == size)
        lines.append(f"| {size} | {ratio} | {a[1]} ms | {b[1]} ms | {a[0] / b[0]:.2f}× | {e[1]} ms | {frame_a[1]} ms "
                     f"| {frame_e[1]} ms | {frame_a[0] / frame_e[0]:.2f}× |")
    return "\n".join(lines)


def first_touch_table(rows):
    lines = ["| scene graph | ratio | window | fresh pages for one result (w × h × 4 bytes), first touch |",
             "|---|---|---|---|"]
    for r in rows:
        lines.append(f"| {r[1]} | {r[2]} | {r[3]} | {cell(r)[1]} ms |")
    return "\n".join(lines)


def serving_table(rows):
    by_case = defaultdict(dict)
    for r in rows:
        by_case[r[3]][r[4]] = r
    lines = ["| store | `requestPixmap` lookups/s | `ImageBuffer::size` lookups/s | served pixmap is the stored one |",
             "|---|---|---|---|"]
    for case, r in by_case.items():
        same = "yes" if float(r["served pixmap is the stored one"][5]) == 1 else "**no**"
        lines.append(f"| {case} | {big(r['requestPixmap'][5])} | {big(r['size'][5])} | {same} |")
    return "\n".join(lines)


def memory_table(rows):
    by_case = defaultdict(dict)
    for r in rows:
        by_case[(r[1], r[2], r[3])][r[4]] = float(r[5])
    lines = ["| scene graph | ratio | captures | RSS growth per capture | pixels per capture "
             "| given back by `remove` | given back after `malloc_trim` |", "|---|---|---|---|---|---|---|"]
    for (scene_graph, dpr, case), v in by_case.items():
        lines.append(f"| {scene_graph} | {dpr} | {case} | {v['growth per capture']:.2f} MiB "
                     f"| {v['pixels per capture']:.2f} MiB | {v['given back by remove, per capture']:.2f} MiB "
                     f"| {v['given back after malloc_trim, per capture']:.2f} MiB |")
    return "\n".join(lines)


def radius_table(rows):
    lines = ["| radius | `setRadius` on " + (rows[0][3] if rows else "") + " |", "|---|---|"]
    for r in rows:
        lines.append(f"| {r[4].split()[-1]} | {cell(r)[1]} ms |")
    return "\n".join(lines)


def plot(rows, path):
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(len(MEMORY), len(SCENE_GRAPHS), figsize=(11, 8.5), sharey=True, squeeze=False)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for row_axes, memory in zip(axes, MEMORY):
        for axis, scene_graph in zip(row_axes, SCENE_GRAPHS):
            lines = CONTENDERS + [(TO_FRAME[name], f"{label} to the frame") for name, label in CONTENDERS
                                  if name in TO_FRAME]
            for (name, label), colour in zip(lines, colours):
                for dpr, style in (("1", "-"), ("2", "--")):
                    points = sorted((int(w) * int(h) * float(dpr) ** 2, float(r[5]))
                                    for r in rows if r[0] == f"capture-{memory}" and r[1] == scene_graph
                                    and r[2] == dpr and r[4] == name for w, h in [r[3].split("x")])
                    if points:
                        axis.plot([p[0] for p in points], [p[1] for p in points], style, marker="o",
                                  color=colour, label=f"{label}, ratio {dpr}")
            axis.set_xscale("log")
            axis.set_yscale("log")
            axis.set_title(f"{scene_graph} scene graph, {memory} memory")
            axis.set_xlabel("device pixels in the window")
            axis.grid(True, which="both", alpha=0.3)
        row_axes[0].set_ylabel("ms, window to Ready Image or to its frame (median)")
    axes[0][0].legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(path)
    # The licence line, right after the XML declaration.
    declaration, rest = path.read_text().split("\n", 1)
    path.write_text(declaration + "\n" + LICENCE + "\n" + rest)


# The licence line of the files written here, which REUSE tools read there, not here.
# REUSE-IgnoreStart
LICENCE = "<!-- SPDX-License-Identifier: MIT -->"
# REUSE-IgnoreEnd
HEADLINE = "1920x1080"
SUMMARY_BEGIN = "<!-- performance: written by benchmarks/run.py from docs/benchmarks.tsv; do not edit -->\n"
SUMMARY_END = "<!-- end of performance -->\n"


def span(values, digits=2):
    """The true range of the values, as 'low× to high×'."""
    return f"{min(values):.{digits}f}× to {max(values):.{digits}f}×"


SCENE_GRAPH_NAMES = {"software": "software", "opengl": "OpenGL"}


def listed(items):
    """'a, b and c'."""
    return ", ".join(items[:-1]) + (" and " if len(items) > 1 else "") + items[-1]


def summary_block(rows):
    """The Performance figures: the headline table and a few sentences, every figure and
    range taken from the rows, each range the minimum and maximum over the rows it covers."""
    info = info_of(rows)
    capture = {(r[0][len("capture-"):], r[1], r[2], r[3], r[4]): float(r[5]) for r in rows
               if r[0].startswith("capture-")}
    cases = sorted({key[1:4] for key in capture})
    size = HEADLINE if any(c[2] == HEADLINE for c in cases) else cases[0][2]
    width, height = size.split("x")

    def ratio(memory, case, name, to):
        return capture[(memory, *case, name)] / capture[(memory, *case, to)]

    lines = [f"Made by `scripts/bench` on {info.get('CPU', '?')}, {info.get('cores', '?')} cores, "
             f"Qt {info.get('Qt', '?')} (full tables, machine and method in "
             "[benchmarks.md](benchmarks.md)), from a window of 96 cards with text, gradients, "
             "rounded corners and a picture to an `Image` that is Ready and holds the capture, and on to "
             "the first frame that shows it; every contender with the same memory, warm (freed memory "
             "stays mapped) or cold (every result in fresh pages):", "",
             f"| {width} × {height}, ratio 1, warm / cold | software scene graph | OpenGL (Mesa, Xvfb) |",
             "|---|---|---|"]
    headline = [(scene_graph, "1", size) for scene_graph in SCENE_GRAPHS]
    frame_a, frame_c, frame_e = TO_FRAME["captureImage"], TO_FRAME["grabToImage"], TO_FRAME["handProvider"]
    for name, label, to in (("grabWindow", "(b) `grabWindow` alone, the floor", None),
                            ("captureImage", "(a) `WindowUtils.captureImage`, then its URL", "grabWindow"),
                            ("grabToImage", "(c) `grabToImage`, then its result URL", "captureImage"),
                            ("pngFile", "(d) the grab as a PNG file, then a `file:` URL", "captureImage"),
                            (frame_a, "(a) on to the first frame that shows it", None),
                            (frame_c, "(c) on to the first frame that shows it", frame_a),
                            (frame_e, "(e) the grab from a hand-written provider, on to the first frame that "
                                      "shows it", frame_a)):
        against = {"grabWindow": "the grab", "captureImage": "(a)", frame_a: "(a) to its frame"}.get(to)
        cells = [" / ".join(f"{capture[(memory, *case, name)]:.3g} ms"
                            + (f", {ratio(memory, case, name, to):.2f}×" if to else "") for memory in MEMORY)
                 + (f" {against}" if to else "") for case in headline]
        lines.append(f"| {label} | " + " | ".join(cells) + " |")

    at = {dpr: [c for c in cases if c[1] == dpr] for dpr in ("1", "2")}
    lines += ["", "- Over every size, ratio and scene graph, a capture costs "
              + listed([f"{span([ratio(m, c, 'captureImage', 'grabWindow') for c in cases])} the grab alone "
                        f"with {m} memory" for m in MEMORY])
              + f"; the PNG round trip {span([ratio('warm', c, 'pngFile', 'captureImage') for c in cases], 1)} "
              "a capture (warm).",
              f"- `grabToImage` costs {span([ratio('warm', c, 'grabToImage', 'captureImage') for c in at['1']])} a "
              "capture at ratio 1" + (f", and {span([ratio('warm', c, 'grabToImage', 'captureImage') for c in at['2']])} "
                                      "at ratio 2, where it grabs at the item's device-independent size: a "
                                      "quarter of the pixels" if at["2"] else "") + " (warm)."]
    lines.append(f"- To the first frame that shows the picture (`frameSwapped` after Ready), `grabToImage` costs "
                 f"{span([ratio('warm', c, frame_c, frame_a) for c in at['1']])} a capture at ratio 1"
                 + (f", and {span([ratio('warm', c, frame_c, frame_a) for c in at['2']])} at ratio 2" if at["2"] else "")
                 + " (warm).")
    peer = {m: [ratio(m, c, frame_a, frame_e) for c in cases] for m in MEMORY}
    lines.append("- Beside the hand-written provider, which serves the grab as it is from an image provider of "
                 "its own, a capture to the first frame takes "
                 + listed([f"{span(peer[m])} the provider's time with {m} memory" for m in MEMORY])
                 + ", over every size, ratio and scene graph ([by case](benchmarks.md#beside-a-hand-written-provider)).")
    padded = [r for r in rows if r[0] == "padded-warm"]
    if padded:
        at = {(r[3], r[4]): float(r[5]) for r in padded}
        sizes = list(dict.fromkeys(r[3] for r in padded))
        lines.append(f"- Where the platform rounds the grab up past the window (ratio {padded[0][2]} on Weston, "
                     "software scene graph), the capture crops it without a copy: "
                     + listed([f"{at[(w, 'captureImage')] / at[(w, 'grabWindow')]:.2f}× the grab alone at "
                               f"{w.replace('x', ' × ')}" for w in sizes]) + " (warm).")
    converted = [c for c in cases if ("warm", *c, "conversion") in capture]
    if converted:
        net = [(capture[("warm", *c, "captureImage")] - capture[("warm", *c, "conversion")])
               / capture[("warm", *c, "grabWindow")] for c in converted]
        lines.append("- On OpenGL the grab comes as RGBA, which the capture keeps; an `Image`'s load converts it to "
                     "ARGB32 premultiplied, as Qt Quick does for every format but that and RGB32: "
                     + listed([f"{capture[('warm', *c, 'conversion')]:.3g} ms at {c[2].replace('x', ' × ')}, ratio {c[1]}"
                               for c in converted if c[2] == size])
                     + f", measured apart. Less that conversion, a capture costs {span(net)} the grab alone (warm).")
    touches = [r for r in rows if r[0] == "firsttouch" and r[1] == "software"]
    lines.append("- First touch of fresh pages for one result (w × h × 4 bytes), measured apart: "
                 + listed([f"{float(r[5]):.3g} ms at {r[3].replace('x', ' × ')}, ratio {r[2]}" for r in touches]) + ".")

    serving = {(r[3], r[4]): r[5] for r in rows if r[0] == "serving"}
    stores = [case for case, name in serving if name == "requestPixmap"]
    same = all(float(serving[(case, "served pixmap is the stored one")]) == 1 for case in stores)
    lines.append("- Serving " + ("copies no pixel (the served pixmap is the stored one): " if same else
                                 "**copies pixels**: ")
                 + listed([f"{float(serving[(case, 'requestPixmap')]) / 1e6:.1f}" for case in stores])
                 + " million `requestPixmap` lookups a second with "
                 + listed([f"{int(case.split()[0]):,}" for case in stores]) + " entries, the lookups going "
                 f"over every entry in a random order (caches here: L2 {info.get('L2 cache', '?')} a core, "
                 f"L3 {info.get('L3 cache', '?')}).")

    memory = {(r[1], r[4]): float(r[5]) for r in rows if r[0] == "memory"}
    graphs = [g for g in SCENE_GRAPHS if (g, "growth per capture") in memory]
    memory_case = next(r[3] for r in rows if r[0] == "memory").split(",")[0].replace("x", " × ")
    lines.append(f"- Memory: each {memory_case} capture holds "
                 f"{memory[(graphs[0], 'pixels per capture')]:.2f} MiB of pixels and adds to the resident set "
                 + "; ".join([f"{memory[(g, 'growth per capture')]:.2f} MiB on {SCENE_GRAPH_NAMES[g]}, of which "
                           f"`remove` gives back {memory[(g, 'given back by remove, per capture')]:.2f} MiB, and "
                           f"{memory[(g, 'given back after malloc_trim, per capture')]:.2f} MiB with `malloc_trim`"
                           for g in graphs]) + ".")

    radius = [r for r in rows if r[0] == "radius"]
    lines.append(f"- `setRadius` on {radius[0][3].replace('x', ' × ')}: "
                 + listed([f"{float(r[5]):.3g} ms at radius {float(r[4].split()[-1]):,.0f}" for r in radius]) + ".")
    return SUMMARY_BEGIN + "\n".join(lines) + "\n" + SUMMARY_END


def replace_block(text, block):
    """The page's text with its Performance block replaced; ValueError if it has none."""
    begin, end = text.index(SUMMARY_BEGIN), text.index(SUMMARY_END) + len(SUMMARY_END)
    return text[:begin] + block + text[end:]


def info_of(rows):
    """The info rows, as a mapping of name to value."""
    return {r[1]: r[2] for r in rows if r[0] == "info"}


def read_rows(path):
    return [line.rstrip("\n").split("\t") for line in Path(path).read_text().splitlines() if line]


def differs(text, expected, name, source):
    """Says how text differs from what source gives; True when it does."""
    if text == expected:
        print(f"run.py: {name} is what {source} gives", file=sys.stderr)
        return False
    import difflib
    sys.stderr.writelines(difflib.unified_diff(text.splitlines(True), expected.splitlines(True),
                                               name, f"{name} as {source} gives it"))
    return True


def check_summary(page, tsv):
    """True when the page's block and the report are what the TSV's rows give: all of the report
    but the date itself, which is the first date in it."""
    rows = read_rows(tsv)
    text = Path(page).read_text()
    report = Path(tsv).with_name("benchmarks.md")
    written = report.read_text()
    date = re.search(r"\d{4}-\d{2}-\d{2}", written)
    bad_page = differs(text, replace_block(text, summary_block(rows)), page, tsv)
    bad_report = differs(written, report_text(rows, date.group(0) if date else "(no date)"), str(report), tsv)
    return not (bad_page or bad_report)


def cache_size(level):
    for index in Path("/sys/devices/system/cpu/cpu0/cache").glob("index*"):
        if (index / "level").read_text().strip() == str(level) and (index / "type").read_text().strip() != "Instruction":
            kib = int((index / "size").read_text().strip().rstrip("K"))
            return f"{kib // 1024} MiB" if kib >= 1024 else f"{kib} KiB"
    return "?"


def machine_rows():
    """The machine, as info rows of the report."""
    model = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                  if line.startswith("model name")), platform.processor())
    return [["info", "CPU", model], ["info", "cores", str(os.cpu_count())], ["info", "L2 cache", cache_size(2)],
            ["info", "L3 cache", cache_size(3)], ["info", "system", f"{platform.system()} {platform.release()}"]]


NOTES = """
What is measured, from a window of 96 cards (rounded rectangles with gradients, text and a
picture) whose text changes before every contender, so that each one renders what it captures:

- (a) `WindowUtils.captureImage`, then its URL given to an `Image` until it is Ready;
- (b) `QQuickWindow::grabWindow` alone: the floor, the grab that a capture makes;
- (c) Qt Quick's `grabToImage` on the window's content item, then its result URL, until the
  `Image` is Ready. It grabs at the item's size in device-independent pixels, so at ratio 2 it
  holds a quarter of the window's pixels: not the same picture;
- (d) the grab saved as a PNG file and loaded through a `file:` URL;
- (e) what an application writes without the module: the grab kept by a `QQuickImageProvider` of
  its own, which serves it as it is, then its URL, until the `Image` is Ready. Its `Image` pays
  the same conversion at the load as (a)'s.

The `Image` fills a second window of the window's size. For (a), (c) and (e) the time also runs on
to the first frame of that window that shows the picture (its `frameSwapped` after Ready), where
the texture is made. On OpenGL, where the grab comes as RGBA, the conversion to ARGB32
premultiplied that an `Image`'s load makes of any other format is timed apart, on one grab.

The contenders run interleaved in every round, each round starting with the next one, after two
rounds of warm-up. Each keeps what it produced (the capture, the grab, the grab result, the file)
until an untimed clean-up after it, so that no time includes freeing a result. Serving looks up
the identifiers of the store natively, every entry once in a random order per pass, so that a
large store is touched all over. Memory is the process's resident set over 50 captures, from a
start at which the allocator keeps no freed block (`malloc_trim` after the warm-up), then after
`remove` of every capture and after `malloc_trim`.

Every contender runs with the same memory, twice: warm, where the allocator keeps freed memory
mapped (glibc: no `mmap` for large blocks, no trim), so that each result lands in pages touched
before; and cold, where every large block is mapped anew (a fixed `mmap` threshold of 128 KiB),
so that each result lands in fresh pages, which the kernel zeroes on first touch, as for an
application that keeps its captures; so no contender's time depends on what another one freed.
The cost of first touch is measured apart: fresh pages of one result's size mapped and
written once each.

Where a platform scales the window as well as Qt, it may round the window's buffer up past the
window's device pixels, and the capture crops the grab to the window. That case runs on a
headless Weston whose output has scale 2, at a scale factor of 1.5 (ratio 3), on the software
scene graph, whose grab there is the rounded buffer, with warm memory.
"""


def machine(info):
    return (f"- CPU: {info.get('CPU', '?')}, {info.get('cores', '?')} cores; L2 cache {info.get('L2 cache', '?')} "
            f"a core, L3 {info.get('L3 cache', '?')}\n"
            f"- Qt {info.get('Qt', '?')}; {info.get('system', '?')}\n"
            "- scene graphs: software on the offscreen platform; OpenGL on Xvfb (xcb) through Mesa "
            "(llvmpipe, no GPU); the rounded grab: software on a headless Weston (Wayland)\n")


# The programs' runtime and temporary folder, private to this run and removed at its end, so
# that a program stopped by a signal, which skips its own clean-up, leaves nothing behind.
PRIVATE_DIR = None


def main():
    global PRIVATE_DIR
    # TERM (a test's timeout) ends the run through its clean-up, as INT does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", help="the folder of the built bench_* programs")
    parser.add_argument("--out", default="docs", help="where benchmarks.md and capture.svg go")
    parser.add_argument("--quick", action="store_true", help="one round at the smallest size")
    parser.add_argument("--no-plot", action="store_true", help="write no plot")
    parser.add_argument("--summary", help="a page whose Performance block the run rewrites")
    parser.add_argument("--check-summary", nargs=2, metavar=("PAGE", "TSV"),
                        help="check that the page's Performance block is what the TSV's rows give")
    args = parser.parse_args()
    if args.bin_dir:
        with tempfile.TemporaryDirectory(prefix="zorv-bench.") as PRIVATE_DIR:
            report(args)
    elif not args.check_summary:
        parser.error("--bin-dir or --check-summary is needed")
    if args.check_summary and not check_summary(*args.check_summary):
        sys.exit(1)


REPORT_DATED = "Made by `scripts/bench`"


def tables(rows):
    """The report's tables, from the rows alone."""
    info = info_of(rows)
    kind = defaultdict(list)
    for r in rows:
        kind["capture" if r[0].startswith("capture-") else r[0]].append(r)
    return (f"### From a window to a Ready Image (ms, median (min–max) of {info.get('rounds', '?')} rounds, "
            f"and × grabWindow)\n\n{capture_table(kind['capture'])}\n\n"
            f"### On to the first frame that shows it (ms, median (min–max))\n\n{frame_table(kind['capture'])}\n\n"
            f"### Beside a hand-written provider\n\n(a) the capture and (e) the grab from a hand-written provider, "
            f"each to the first frame that shows it (medians)\n\n{peer_table(kind['capture'])}\n\n"
            + (f"### A grab rounded up past the window (ms, median (min–max))\n\n{padded_table(kind['padded-warm'])}\n\n"
               if kind["padded-warm"] else "") +
            f"### First touch of fresh pages\n\n{first_touch_table(kind['firsttouch'])}\n\n"
            f"### Serving\n\n{serving_table(kind['serving'])}\n\n"
            f"### Memory\n\n{memory_table(kind['memory'])}\n\n### Rounded mask\n\n{radius_table(kind['radius'])}\n")


def report_text(rows, date):
    """The whole report, from the rows and the date alone: the machine, the method, the tables."""
    info = info_of(rows)
    return (LICENCE + f"\n# Benchmarks\n\n{REPORT_DATED}" + (" --quick" if info.get("quick") == "yes" else "")
            + f" on {date}.\n\n" + machine(info) + NOTES + "\n" + tables(rows)
            + ("\n![time against pixel count](capture.svg)\n" if info.get("plot") == "yes" else ""))


def report(args):

    round_count = 1 if args.quick else 21
    rounds = ["--rounds", str(round_count)]
    warmup = ["--warmup", "0" if args.quick else "2"]
    sizes = SIZES[:1] if args.quick else SIZES
    ratios = [1] if args.quick else [1, 2]
    rows = []
    for scene_graph in SCENE_GRAPHS:
        for dpr in ratios:
            for cold in ("0", "1"):
                rows += run(args.bin_dir, "bench_capture", rounds + warmup + ["--cold", cold] + sizes,
                            scene_graph, dpr)
        captures = ["--captures", "3", sizes[0]] if args.quick else ["--captures", "50", "1920x1080"]
        rows += run(args.bin_dir, "bench_memory", captures, scene_graph)
    entries = ["--lookups", "1000", "10"] if args.quick else ["10", "1000", "100000"]
    rows += run(args.bin_dir, "bench_serving", rounds + entries)
    radii = ["10"] if args.quick else ["10", "100", "1000", "5000", "20000", "1e9"]
    rows += run(args.bin_dir, "bench_radius", rounds + radii)
    if not args.quick:
        padded = run(args.bin_dir, "bench_capture", rounds + warmup + ["--cold", "0"] + PADDED_SIZES, "padded",
                     PADDED_FACTOR)
        rows += [["padded-warm", *r[1:]] if r[0] == "capture-warm" else r for r in padded if r[0] != "info"]
    rows += machine_rows() + [["info", "rounds", str(round_count)], ["info", "quick", "yes" if args.quick else "no"],
                              ["info", "plot", "no" if args.no_plot else "yes"]]

    print(tables(rows))

    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    (out / "benchmarks.tsv").write_text("".join("\t".join(r) + "\n" for r in rows))
    (out / "benchmarks.md").write_text(report_text(rows, datetime.date.today().isoformat()))
    if not args.no_plot:
        plot(rows, out / "capture.svg")
    print(f"run.py: wrote {out / 'benchmarks.md'}" + ("" if args.no_plot else f" and {out / 'capture.svg'}"),
          file=sys.stderr)
    if args.summary:
        page = Path(args.summary)
        page.write_text(replace_block(page.read_text(), summary_block(rows)))
        print(f"run.py: rewrote the Performance block of {page}", file=sys.stderr)


if __name__ == "__main__":
    main()
