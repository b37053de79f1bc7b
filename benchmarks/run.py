#!/usr/bin/python3
"""Runs the benchmarks and reports them: a Markdown table on stdout, OUT/benchmarks.md with the
table, the machine and the date, OUT/capture.svg (time against pixel count) and the raw rows in
OUT/benchmarks.tsv.

    run.py --bin-dir DIR [--out DIR] [--quick] [--no-plot]

Captures run on the software scene graph (offscreen platform) and on OpenGL through Mesa on
an Xvfb of their own, at device pixel ratio 1 and 2. --quick runs one round at the smallest
size, as a smoke test.
"""
import argparse
import datetime
import os
import platform
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

SIZES = ["640x480", "1920x1080", "3840x2160"]
CONTENDERS = [("captureImage", "(a) captureImage"), ("grabWindow", "(b) grabWindow"),
              ("grabToImage", "(c) grabToImage"), ("pngFile", "(d) PNG file")]
SCENE_GRAPHS = {
    "software": ([], {"QT_QPA_PLATFORM": "offscreen", "QT_QUICK_BACKEND": "software"}),
    # Large enough for the largest window at ratio 2.
    "opengl": ([str(Path(__file__).resolve().parent.parent / "tests" / "run-on-server"), "xvfb",
                "--screen", "7680x4320"], {"QSG_RHI_BACKEND": "opengl"}),
}


def run(bin_dir, program, args, scene_graph="software", dpr=1):
    """Runs one benchmark program; returns its rows, split on tabs."""
    wrapper, env = SCENE_GRAPHS[scene_graph]
    environment = {k: v for k, v in os.environ.items() if k not in ("QT_QUICK_BACKEND", "QT_SCALE_FACTOR")}
    environment.update(env, QT_SCALE_FACTOR=str(dpr))
    command = wrapper + [str(Path(bin_dir) / program)] + args
    print(f"run.py: {scene_graph}, ratio {dpr}: {' '.join(command)}", file=sys.stderr, flush=True)
    out = subprocess.run(command, env=environment, check=True, stdout=subprocess.PIPE, text=True).stdout
    return [line.split("\t") for line in out.splitlines() if line]


def cell(row):
    median, low, high = (float(v) for v in row[5:8])
    return median, f"{median:.3g} ({low:.3g}–{high:.3g})"


def big(value):
    return f"{float(value):,.0f}"


def capture_table(rows):
    results = {(r[1], r[2], r[3], r[4]): r for r in rows}
    lines = ["| scene graph | ratio | window | " + " | ".join(label for _, label in CONTENDERS) + " |",
             "|---|---|---|" + "---|" * len(CONTENDERS)]
    for scene_graph in SCENE_GRAPHS:
        for dpr in ("1", "2"):
            for size in SIZES:
                key = (scene_graph, dpr, size)
                if (*key, "grabWindow") not in results:
                    continue
                floor, _ = cell(results[(*key, "grabWindow")])
                cells = []
                for name, _ in CONTENDERS:
                    median, text = cell(results[(*key, name)])
                    cells.append(f"{text} ms, {median / floor:.2f}×")
                lines.append(f"| {scene_graph} | {dpr} | {size} | " + " | ".join(cells) + " |")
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

    figure, axes = plt.subplots(1, len(SCENE_GRAPHS), figsize=(11, 4.5), sharey=True)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for axis, scene_graph in zip(axes, SCENE_GRAPHS):
        for (name, label), colour in zip(CONTENDERS, colours):
            for dpr, style in (("1", "-"), ("2", "--")):
                points = sorted((int(w) * int(h) * float(dpr) ** 2, float(r[5]))
                                for r in rows if r[1] == scene_graph and r[2] == dpr and r[4] == name
                                for w, h in [r[3].split("x")])
                if points:
                    axis.plot([p[0] for p in points], [p[1] for p in points], style, marker="o", color=colour,
                              label=f"{label}, ratio {dpr}")
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_title(f"{scene_graph} scene graph")
        axis.set_xlabel("device pixels in the window")
        axis.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("ms, window to Ready Image (median)")
    axes[0].legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(path)


NOTES = """
What is measured, from a window of 96 cards (rounded rectangles with gradients, text and a
picture) whose text changes before every contender, so that each one renders what it captures:

- (a) `WindowUtils.captureImage`, then its URL given to an `Image` until it is Ready;
- (b) `QQuickWindow::grabWindow` alone: the floor, since no capture can cost less than its grab;
- (c) Qt Quick's `grabToImage` on the window's content item, then its result URL, until the
  `Image` is Ready. It grabs at the item's size in device-independent pixels, so at ratio 2 it
  holds a quarter of the window's pixels: cheaper there, but not the same picture;
- (d) the grab saved as a PNG file and loaded through a `file:` URL.

The contenders run interleaved in every round, each round starting with the next one, after two
rounds of warm-up. Serving looks up random identifiers of the store natively; with 100,000
entries the lookups leave the CPU's caches, and each still costs about a tenth of a microsecond.
Memory is the process's resident set: glibc keeps the freed blocks of removed captures for reuse,
so `remove` gives them back to the process at once and to the system only after `malloc_trim`.
"""


def machine(info):
    model = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                  if line.startswith("model name")), platform.processor())
    return (f"- CPU: {model}, {os.cpu_count()} cores\n"
            f"- Qt {info.get('Qt', '?')}; {platform.system()} {platform.release()}\n"
            "- scene graphs: software on the offscreen platform; OpenGL on Xvfb (xcb) through Mesa "
            "(llvmpipe, no GPU)\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", required=True, help="the folder of the built bench_* programs")
    parser.add_argument("--out", default="docs", help="where benchmarks.md and capture.svg go")
    parser.add_argument("--quick", action="store_true", help="one round at the smallest size")
    parser.add_argument("--no-plot", action="store_true", help="write no plot")
    args = parser.parse_args()

    round_count = 1 if args.quick else 21
    rounds = ["--rounds", str(round_count)]
    warmup = ["--warmup", "0" if args.quick else "2"]
    sizes = SIZES[:1] if args.quick else SIZES
    ratios = [1] if args.quick else [1, 2]
    rows = []
    for scene_graph in SCENE_GRAPHS:
        for dpr in ratios:
            rows += run(args.bin_dir, "bench_capture", rounds + warmup + sizes, scene_graph, dpr)
        captures = ["--captures", "3", sizes[0]] if args.quick else ["--captures", "50", "1920x1080"]
        rows += run(args.bin_dir, "bench_memory", captures, scene_graph)
    entries = ["--lookups", "1000", "10"] if args.quick else ["10", "1000", "100000"]
    rows += run(args.bin_dir, "bench_serving", rounds + entries)
    radii = ["10"] if args.quick else ["10", "100", "1000", "10000"]
    rows += run(args.bin_dir, "bench_radius", rounds + radii)

    info = {r[1]: r[2] for r in rows if r[0] == "info"}
    kind = defaultdict(list)
    for r in rows:
        kind[r[0]].append(r)
    tables = (f"### From a window to a Ready Image (ms, median (min–max) of {round_count} rounds, and × grabWindow)\n\n"
              f"{capture_table(kind['capture'])}\n\n### Serving\n\n{serving_table(kind['serving'])}\n\n"
              f"### Memory\n\n{memory_table(kind['memory'])}\n\n### Rounded mask\n\n{radius_table(kind['radius'])}\n")
    print(tables)

    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    (out / "benchmarks.tsv").write_text("".join("\t".join(r) + "\n" for r in rows))
    (out / "benchmarks.md").write_text(
        "# Benchmarks\n\nMade by `scripts/bench`" + (" --quick" if args.quick else "") + " on "
        + datetime.date.today().isoformat() + ".\n\n" + machine(info) + NOTES + "\n" + tables
        + ("\n![time against pixel count](capture.svg)\n" if not args.no_plot else ""))
    if not args.no_plot:
        plot(kind["capture"], out / "capture.svg")
    print(f"run.py: wrote {out / 'benchmarks.md'}" + ("" if args.no_plot else f" and {out / 'capture.svg'}"),
          file=sys.stderr)


if __name__ == "__main__":
    main()
