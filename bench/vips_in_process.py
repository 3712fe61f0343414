"""libvips in the comparing process through GObject introspection
(gir1.2-vips-8.0), set up alike for every comparison: one thread, the
operation cache off, results written to memory so the work is really done."""
import os

os.environ.setdefault("VIPS_CONCURRENCY", "1")


def load(program):
    """(Vips, GObject) ready for single-threaded measuring, or None when
    libvips cannot be had here."""
    try:
        import gi
        gi.require_version("Vips", "8.0")
        from gi.repository import GObject, Vips
    except (ImportError, ValueError):
        return None
    Vips.init(program)
    Vips.concurrency_set(1)
    Vips.cache_set_max(0)
    return Vips, GObject


def thumbnail(vips, path, width, height):
    """Decodes and shrinks one file into width x height as vipsthumbnail
    does (shrinking while loading). Introspection offers the operation, not
    the convenience call."""
    Vips, GObject = vips
    o = Vips.Operation.new("thumbnail")
    GObject.Object.set_property(o, "filename", path)
    GObject.Object.set_property(o, "width", width)
    GObject.Object.set_property(o, "height", height)
    built = Vips.cache_operation_build(o)
    GObject.Object.get_property(built, "out").write_to_memory()
    built.unref_outputs()
