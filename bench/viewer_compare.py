"""Opening a 20-megapixel JPEG photo fitted into 1600 x 1000: our viewer's
figures (from zel-viewerbench) beside decode-and-shrink of the same file by
Pillow (draft + resize) and libvips (thumbnail), measured in the same run,
single thread.

  viewer_compare.py JPEG OURS_FIRST_MS OURS_WHOLE_MS OURS_STEP_MS
"""
import sys

import vips_in_process
from PIL import Image
from raw_compare import timed

BOX = (1600, 1000)


def pillow(path):
    with Image.open(path) as im:
        w, h = im.size
    s = min(BOX[0] / w, BOX[1] / h)
    fit = (round(w * s), round(h * s))

    def f():
        with Image.open(path) as im:
            im.draft("RGB", fit)  # DCT scaling while decoding, to no less than the fit
            im.convert("RGB").resize(fit, Image.Resampling.BOX)
    return f


def vips(path):
    v = vips_in_process.load("zel-viewerbench")
    if not v:
        return None
    return lambda: vips_in_process.thumbnail(v, path, BOX[0], BOX[1])


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    path = sys.argv[1]
    first, whole, step = (float(v) for v in sys.argv[2:5])
    p = timed(pillow(path), 7)
    v_fn = vips(path)
    try:
        v = timed(v_fn, 7) if v_fn else None
    except Exception as e:  # a tool's failure leaves its column empty
        print(f"bench: libvips: {e}")
        v = None
    print()
    print("Opening a 20 MP JPEG into 1600 x 1000, single thread, ms (lower is better)")
    print(f"{'case':34} {'ours':>8} {'Pillow':>8} {'libvips':>8}  target")
    print(f"{'first picture on screen':34} {first:8.1f} {p:8.1f} {(f'{v:8.1f}' if v else '       -')}  "
          f"<= Pillow: {'ok' if first <= p else 'MISS'}")
    print(f"{'whole picture on screen':34} {whole:8.1f} {'':8} {'':8}")
    print(f"{'step to a photo read ahead':34} {step:8.1f} {'':8} {'':8}  <= 30: {'ok' if step <= 30 else 'MISS'}")
    print("Pillow: open, draft(RGB, box), convert, resize BOX to the fit; libvips: thumbnail(width, height)")


if __name__ == "__main__":
    main()
