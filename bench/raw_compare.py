"""Thumbnails of a RAW folder and of a JPEG folder of the same picture sizes:
our figures (zel-thumbs, cold) beside preview extraction with simple_dcraw -e
(libraw's dcraw -e) and exiftool, and beside Pillow, libvips and ImageMagick
thumbnailing the JPEG folder (and the previews exiftool extracts), measured in
the same run, single thread.

  raw_compare.py RAW_FOLDER JPEG_FOLDER BOX OURS_RAW_MS OURS_JPEG_MS
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

os.environ.setdefault("MAGICK_THREAD_LIMIT", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import vips_in_process  # noqa: E402
from PIL import Image  # noqa: E402


def timed(fn, runs=3):
    """Median milliseconds of runs after one warm-up run."""
    fn()
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)


def pillow_thumbs(files, box):
    def f():
        for path in files:
            with Image.open(path) as im:
                im.draft("RGB", (box, box))  # DCT scaling while decoding
                im.thumbnail((box, box), Image.Resampling.BOX)
    return f


def vips_thumbs(files, box):
    v = vips_in_process.load("zel-rawbench")
    if not v:
        return None

    def f():
        for path in files:
            vips_in_process.thumbnail(v, path, box, box)
    return f


def magick_thumbs(files, box):
    try:
        from wand.image import Image as WImage
    except ImportError:
        return None

    def f():
        for path in files:
            with WImage() as im:
                if path.lower().endswith(".jpg"):
                    # The size hint lets the JPEG decoder scale while decoding.
                    im.options["jpeg:size"] = f"{box * 2}x{box * 2}"
                im.read(filename=path)
                im.thumbnail(box, box)
    return f


def main(raw, jpegs, box, ours_raw, ours_jpeg):
    box = int(box)
    ours_raw, ours_jpeg = float(ours_raw), float(ours_jpeg)
    raw_files = sorted(glob.glob(os.path.join(raw, "*.dng")))
    jpeg_files = sorted(glob.glob(os.path.join(jpegs, "*.jpg")))
    n = len(raw_files)
    rows = [("ours: zel-thumbs, RAW folder (stored previews), all cores", ours_raw, "RAW"),
            ("ours: zel-thumbs, JPEG folder, all cores", ours_jpeg, "JPEG")]
    work = tempfile.mkdtemp(prefix="zel-rawbench-")
    try:
        if shutil.which("simple_dcraw"):
            copies = []
            for p in raw_files:  # it writes beside its input
                q = os.path.join(work, os.path.basename(p))
                os.symlink(p, q)
                copies.append(q)

            def dcraw():
                subprocess.run(["simple_dcraw", "-e", *copies], check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
            rows.append(("simple_dcraw -e: extraction only, one process", timed(dcraw), "RAW"))
        else:
            print("bench: simple_dcraw (libraw-bin) not installed, left out")
        previews = os.path.join(work, "previews")
        os.makedirs(previews)
        if shutil.which("exiftool"):
            def exif():
                subprocess.run(["exiftool", "-q", "-b", "-PreviewImage", "-w!", os.path.join(previews, "%f.jpg"),
                                *raw_files], check=True, stdout=subprocess.DEVNULL)
            t = timed(exif)
            rows.append(("exiftool -PreviewImage: extraction only, one process", t, "RAW"))
            extracted = sorted(glob.glob(os.path.join(previews, "*.jpg")))
            if len(extracted) == n:
                rows.append(("exiftool extraction + Pillow thumbnails", t + timed(pillow_thumbs(extracted, box)), "RAW"))
        else:
            print("bench: exiftool not installed, left out")
        rows.append(("Pillow: JPEG folder (draft + thumbnail)", timed(pillow_thumbs(jpeg_files, box)), "JPEG"))
        v = vips_thumbs(jpeg_files, box)
        if v:
            rows.append(("libvips thumbnail: JPEG folder", timed(v), "JPEG"))
        m = magick_thumbs(jpeg_files, box)
        if m:
            rows.append(("ImageMagick (Wand, jpeg:size): JPEG folder", timed(m), "JPEG"))
            try:
                magick_thumbs(raw_files[:1], box)()
                rows.append(("ImageMagick (Wand): RAW folder", timed(magick_thumbs(raw_files, box), 1), "RAW"))
            except Exception as e:  # no RAW delegate here
                print(f"bench: ImageMagick reads no DNG here ({str(e).splitlines()[0][:80]}), left out")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print()
    print(f"Thumbnails of {n} pictures of 6000x4000 into {box}x{box}; ours on all cores, the others one thread; "
          "ms per folder (lower is better); 'x' = its time / ours for the same folder.")
    head = f"{'case':58} {'folder':6} {'ms':>9} {'ms/file':>8} {'x':>7}"
    print(head)
    print("-" * len(head))
    for name, ms, kind in rows:
        ours = ours_raw if kind == "RAW" else ours_jpeg
        print(f"{name:58} {kind:6} {ms:9.1f} {ms / n:8.2f} {ms / ours:6.2f}x")
    ratio = ours_jpeg / ours_raw
    print(f"\nRAW folder against JPEG folder (target: at least as fast): {ratio:.2f}x "
          f"{'ok' if ratio >= 1.0 else 'MISS'}")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
