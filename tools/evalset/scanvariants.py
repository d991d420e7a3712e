"""The scan variants of the evaluation set: grey 8-bit scans of a printed
page (the reverse page showing through, a small turn and the bend near the
binding, blur, paper tone and grey ink, uneven light, noise, one JPEG
compression), made by pagevariants from an engraved grey page at the
resolution the engraver drew it at.

A variant is the resolution and the file it takes: an LZW TIFF, a
JPEG-in-TIFF, or a PDF that the benchmark turns into a TIFF with the
program's own PDF converter before recognition.
"""

SCAN_VARIANTS = {
    "scan300": (300, "lzw"),
    "scan200": (200, "lzw"),
    "scan400": (400, "lzw"),
    "scan300jpeg": (300, "jpeg"),
    "scan300pdf": (300, "pdf"),
}
SCAN_SLOTS = ("lzw", "jpeg", "pdf")


def suffix(variant):
    """The page file's extension."""
    return ".pdf" if SCAN_VARIANTS.get(variant, (0, ""))[1] == "pdf" else ".tif"


def scan_dpis(variants):
    """The resolutions the wanted scan variants are drawn at."""
    return {SCAN_VARIANTS[v][0] for v in variants if v in SCAN_VARIANTS}


def scan_command(pagetool, png, dpi, variants, path_of, plate=False):
    """The pagevariants command for the wanted scan variants of one page
    engraved at dpi, or None when none is drawn at that resolution."""
    slots = {SCAN_VARIANTS[v][1]: v for v in variants if v in SCAN_VARIANTS and SCAN_VARIANTS[v][0] == dpi}
    if not slots:
        return None
    return ([pagetool] + (["--plate"] if plate else []) + ["--scan", str(dpi), png]
            + [path_of(slots[s]) if s in slots else "" for s in SCAN_SLOTS])
