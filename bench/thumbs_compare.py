"""Thumbnails of the JPEG wallpapers: zel-thumbs making a thumbnail sheet's
cache (cold: an empty cache folder; warm: the second visit, nothing changed)
beside Pillow (draft + thumbnail), vipsthumbnail and ImageMagick's
-thumbnail (through Wand), each making 100x100 thumbnails of the same files
in the same run; then one screen of a 5 000-thumbnail sheet painted
(zel-thumbpaint).

  thumbs_compare.py PHOTOS_DIR WORK_DIR BIN_DIR BENCH_DIR
  thumbs_compare.py pair BIN_DIR FOLDER_A FOLDER_B RUNS

The second form prints the median cold milliseconds of zel-thumbs on two
folders, the runs taking turns (for the RAW folder beside its JPEG folder).

PHOTOS_DIR holds the unpacked wallpaper packages; every JPEG photograph in it
(not the links between sizes, not the small previews named screenshot) is
linked into WORK_DIR/photos, one folder, as a sheet shows it.
"""
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from raw_compare import magick_thumbs, pillow_thumbs, timed

BOX = 100


def photo_folder(photos, work):
    folder = os.path.join(work, "photos")
    if os.path.isdir(folder) and os.listdir(folder):
        return folder
    os.makedirs(folder + ".tmp", exist_ok=True)
    for root, _, files in os.walk(photos):
        for f in files:
            path = os.path.join(root, f)
            if not f.lower().endswith((".jpg", ".jpeg")) or os.path.islink(path) or f.startswith("screenshot"):
                continue
            name = os.path.relpath(path, photos).replace(os.sep, "_")
            os.symlink(path, os.path.join(folder + ".tmp", name))
    os.rename(folder + ".tmp", folder)
    return folder


def zel_thumbs(bin_dir, folder, cache, pin=()):
    """Seconds zel-thumbs took (its own figure) and how many it built."""
    out = subprocess.run([*pin, os.path.join(bin_dir, "zel-thumbs"), "--size", f"{BOX}x{BOX}", "--cache", cache,
                          folder], check=True, capture_output=True, text=True).stdout
    m = re.search(r"(\d+) listed, (\d+) built, (\d+) reused in ([0-9.]+) s", out)
    if not m:
        sys.exit("bench: zel-thumbs said: " + out)
    return float(m.group(4)), int(m.group(2)), int(m.group(3))


def ours(bin_dir, folder, runs=5, pin=()):
    """Median cold and warm milliseconds, each cold run into an empty cache."""
    cold, warm = [], []
    for _ in range(runs):
        cache = tempfile.mkdtemp(prefix="zel-thumbs-")
        try:
            seconds, built, _ = zel_thumbs(bin_dir, folder, cache, pin)
            assert built > 0
            cold.append(seconds * 1000)
            seconds, built, reused = zel_thumbs(bin_dir, folder, cache, pin)
            assert built == 0 and reused > 0, "the second visit made thumbnails again"
            warm.append(seconds * 1000)
        finally:
            shutil.rmtree(cache, ignore_errors=True)
    return statistics.median(cold), statistics.median(warm)


def pair(bin_dir, a, b, runs):
    times = {a: [], b: []}
    # One pass over each folder first, so both are read from memory (the
    # RAW folder is 1.4 GB, which other work on the machine may push out).
    for folder in (a, b):
        for path in glob.glob(os.path.join(folder, "*")):
            with open(path, "rb") as f:
                while f.read(1 << 24):
                    pass
    for _ in range(int(runs)):
        for folder in (a, b):
            cache = tempfile.mkdtemp(prefix="zel-thumbs-")
            try:
                seconds, built, _ = zel_thumbs(bin_dir, folder, cache)
                assert built > 0
                times[folder].append(seconds * 1000)
            finally:
                shutil.rmtree(cache, ignore_errors=True)
    print(f"{statistics.median(times[a]):.1f} {statistics.median(times[b]):.1f}")


def vipsthumbnail(files):
    if not shutil.which("vipsthumbnail"):
        return None
    out = tempfile.mkdtemp(prefix="zel-vipsthumbnail-")

    def f():
        subprocess.run(["vipsthumbnail", "-s", f"{BOX}x{BOX}", "-o", os.path.join(out, "%s.jpg"), *files],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env={**os.environ, "VIPS_CONCURRENCY": "1"})
    return f


def main(photos, work, bin_dir, bench_dir):
    folder = photo_folder(photos, work)
    files = sorted(glob.glob(os.path.join(folder, "*")))
    n = len(files)
    print(f"bench: {n} JPEG photographs in {folder}")
    # Everything reads its files from memory: one pass fills the page cache.
    for path in files:
        with open(path, "rb") as f:
            f.read()
    cold, warm = ours(bin_dir, folder)
    cold1, _ = ours(bin_dir, folder, 3, ("taskset", "-c", "0") if shutil.which("taskset") else ())
    rows = [("zel-thumbs cold (empty cache, all cores)", cold),
            ("zel-thumbs cold, one core", cold1),
            ("zel-thumbs warm (second visit, nothing changed)", warm)]
    pillow = timed(pillow_thumbs(files, BOX))
    rows.append(("Pillow draft + thumbnail, one thread", pillow))
    v = vipsthumbnail(files)
    if v:
        rows.append(("vipsthumbnail, one process for the folder", timed(v)))
    else:
        print("bench: vipsthumbnail (libvips-tools) not installed, left out")
    m = magick_thumbs(files, BOX)
    if m:
        rows.append(("ImageMagick -thumbnail (Wand, jpeg:size), one thread", timed(m)))
    else:
        print("bench: ImageMagick (python3-wand) not installed, left out")

    print()
    print(f"{n} JPEG photographs into {BOX}x{BOX}; ms for the folder, pictures per second, "
          "'x' = pictures per second against Pillow's.")
    head = f"{'case':55} {'ms':>9} {'per s':>8} {'x':>7}"
    print(head)
    print("-" * len(head))
    for name, ms in rows:
        print(f"{name:55} {ms:9.1f} {n * 1000 / ms:8.1f} {pillow / ms:6.2f}x")
    print(f"\ncold against Pillow (target: at least 2x): {pillow / cold:.2f}x "
          f"{'ok' if pillow / cold >= 2 else 'MISS'}")
    print(f"warm against cold (target: at least 20x faster): {cold / warm:.0f}x "
          f"{'ok' if cold / warm >= 20 else 'MISS'}")

    paint = subprocess.run([os.path.join(bench_dir, "zel-thumbpaint"), os.path.join(work, "paint")], check=True,
                           capture_output=True, text=True).stdout
    print()
    print(paint.strip())
    cold = re.search(r"first screen of thumbnails painted in ([0-9.]+) ms, the last screen in ([0-9.]+) ms", paint)
    if cold:
        first, last = float(cold.group(1)), float(cold.group(2))
        print(f"cold sheet, first screen (target: at most 500 ms): {first:.0f} ms {'ok' if first <= 500 else 'MISS'}")
        print(f"cold sheet scrolled to its end at once, last screen (target: at most 500 ms): {last:.0f} ms "
              f"{'ok' if last <= 500 else 'MISS'}")
    mean = float(re.search(r"mean=([0-9.]+)", paint).group(1))
    print(f"one screen of the sheet painted (target: at most 16 ms): mean {mean:.1f} ms "
          f"{'ok' if mean <= 16 else 'MISS'}")


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "pair":
        pair(*sys.argv[2:])
    elif len(sys.argv) == 5:
        main(*sys.argv[1:])
    else:
        sys.exit(__doc__)
