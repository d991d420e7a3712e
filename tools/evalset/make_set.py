#!/usr/bin/env python3
"""Makes the recognition evaluation set: generates the pieces named in the
seeds manifest, engraves each in every style of styles.py, and writes every
page as 1-bit CCITT Group 4 TIFFs: engraved at 300, 200 and 400 dpi by the
engraver itself, and the 300-dpi page turned 1.5 degrees and speckled; and as
grey scans of the page engraved at 200, 300 and 400 dpi (scanvariants.py).
The pieces of old editions are engraved in the old-plate style only
(oldplate.py). The set and its manifest go to OUT; work whose inputs have
not changed is kept.

    make_set.py --out DIR --pagetool PROGRAM [--subset ci|full] [--styles LIST]
                [--variants LIST] [--kinds LIST] [--jobs N]

Needs the engravers of the wanted styles (tools/setup.sh installs them;
Verovio is installed into OUT/node from the npm registry at the pinned
version) and the build's pagevariants program (thresholding, turning, noise
and the TIFF writing). The same seeds and tool versions give the same pages
byte for byte.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing written into the checkout

import musicgen  # noqa: E402
import oldplate  # noqa: E402
import scanvariants  # noqa: E402
import styles  # noqa: E402

# A variant: the resolution the engraver draws at and the pagevariants
# output it takes (the plain page, or the 300-dpi page turned or speckled).
VARIANTS = {"300": (300, "plain"), "200": (200, "plain"), "400": (400, "plain"), "turned": (300, "turned"),
            "speckled": (300, "speckled")}
PAGETOOL_SLOTS = ("plain", "shrunk", "turned", "speckled")
ALL_VARIANTS = dict(VARIANTS, **{v: (dpi, "scan") for v, (dpi, _) in scanvariants.SCAN_VARIANTS.items()})
COMMON_SOURCES = ("musicgen.py", "make_set.py", "styles.py", "pagevariants.cpp", "scanvariants.py", "oldplate.py")
ENGRAVER_SOURCES = {"lilypond": (), "verovio": ("verovio_pages.js",), "abcm2ps": ("abcwrite.py", "piecemarks.py"),
                    "musixtex": ("mtxwrite.py", "piecemarks.py")}


def half_of(piece):
    """The half a piece belongs to, by its seed: odd seeds develop, even seeds test."""
    return "dev" if piece["seed"] % 2 else "test"


def digest(*parts):
    h = hashlib.sha256()
    for p in parts:
        h.update(p.encode() if isinstance(p, str) else p)
        h.update(b"\0")
    return h.hexdigest()


def source_digest(names):
    chunks = []
    for name in names:
        with open(os.path.join(HERE, name), "rb") as f:
            chunks.append(f.read())
    return digest(*chunks)


def set_tiff_resolution(path, dpi):
    """Writes dpi into the X and Y resolution of a TIFF's first directory
    (pagevariants tags every page as 300 dpi)."""
    with open(path, "r+b") as f:
        data = f.read(8)
        if len(data) != 8 or data[:2] not in (b"II", b"MM"):
            raise RuntimeError(f"{path}: not a TIFF")
        order = "<" if data[:2] == b"II" else ">"
        ifd = struct.unpack(order + "I", data[4:8])[0]
        f.seek(ifd)
        head = f.read(2)
        count = struct.unpack(order + "H", head)[0] if len(head) == 2 else 0
        entries = f.read(12 * count)
        if count == 0 or len(entries) != 12 * count:
            raise RuntimeError(f"{path}: a TIFF directory cut short")
        found = 0
        for i in range(count):
            tag, typ, n, value = struct.unpack(order + "HHII", entries[12 * i:12 * i + 12])
            if tag in (282, 283) and typ == 5 and n == 1:
                f.seek(value)
                f.write(struct.pack(order + "II", dpi, 1))
                found += 1
        if found != 2:
            raise RuntimeError(f"{path}: no resolution to set")


def write_pages(pagetool, png, dpi, wanted, tiff_of, plate=False):
    """The TIFFs of one engraved page (a grey PNG at dpi): the wanted 1-bit
    variants drawn at that resolution, then its scans."""
    plate_option = ["--plate"] if plate else []
    slots = {VARIANTS[v][1]: v for v in wanted if v in VARIANTS and VARIANTS[v][0] == dpi}
    if slots:
        styles.run([pagetool] + plate_option + [png] + [tiff_of(slots[s]) if s in slots else "" for s in PAGETOOL_SLOTS])
        if dpi != 300:
            set_tiff_resolution(tiff_of(slots["plain"]), dpi)
    scan = scanvariants.scan_command(pagetool, png, dpi, wanted, tiff_of, plate)
    if scan:
        styles.run(scan)


def make_style(piece, style, out, key, pagetool, variants, tools):
    """Engraves one piece in one style; returns its manifest entries and an error."""
    pid = f"{piece['kind']}-{piece['seed']}"
    spec = styles.STYLES[style]
    truth = os.path.join(out, "pieces", pid + ".truth.json")
    xml = os.path.join(out, "pieces", pid + ".xml")
    stamp = os.path.join(out, "pieces", f"{pid}.{style}.key")
    gen = musicgen.Generator(piece["seed"], piece["kind"])
    gen.build()
    pages = len(gen.truth()["pages"])
    # A piece of one page keeps its page's name; the pages of a longer one
    # are numbered.
    page_name = (lambda n: pid) if pages == 1 else (lambda n: f"{pid}-p{n}")
    tiff_of = lambda n: lambda var: os.path.join(out, style, var, page_name(n) + scanvariants.suffix(var))
    entries = []
    for var in variants:
        images = [os.path.relpath(tiff_of(n)(var), out) for n in range(1, pages + 1)]
        entries.append({"piece": pid, "style": style, "engraver": spec["engraver"], "variant": var,
                        "dpi": ALL_VARIANTS[var][0], "half": half_of(piece), "pages": pages, "image": images[0],
                        "images": images, "truth": os.path.relpath(truth, out)})
    try:
        with open(stamp, encoding="utf-8") as f:
            if f.read().strip() == key and all(os.path.exists(os.path.join(out, i)) for e in entries
                                               for i in e["images"]):
                return entries, None
    except OSError:
        pass
    work = os.path.join(out, "work", pid, style)
    shutil.rmtree(work, ignore_errors=True)
    for dpi in sorted({ALL_VARIANTS[v][0] for v in variants}):
        pngs = styles.engrave(style, gen, xml, work, dpi, tools)
        # The truth lists the measures of each page: the engraver must draw
        # as many pages.
        if len(pngs) != pages:
            return entries, f"{pid}: {style} engraved {len(pngs)} pages at {dpi} dpi, expected {pages}"
        for n, png in enumerate(pngs, 1):
            write_pages(pagetool, png, dpi, variants, tiff_of(n), plate=spec.get("plate", False))
    shutil.rmtree(work)
    with open(stamp, "w", encoding="utf-8") as f:
        f.write(key + "\n")
    return entries, None


def write_piece(piece, out):
    """The piece's MusicXML and truth, rewritten only when they change."""
    pid = f"{piece['kind']}-{piece['seed']}"
    gen = musicgen.Generator(piece["seed"], piece["kind"])
    gen.build()
    texts = {pid + ".xml": gen.musicxml(),
             pid + ".truth.json": json.dumps(gen.truth(), indent=1, sort_keys=True) + "\n"}
    for name, text in texts.items():
        path = os.path.join(out, "pieces", name)
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(path + ".tmp", path)


def pick(given, known, what):
    wanted = given.split(",") if given else list(known)
    unknown = [w for w in wanted if w not in known]
    if unknown:
        sys.exit(f"make_set: unknown {what} {','.join(unknown)} (of {','.join(known)})")
    return [k for k in known if k in wanted]


def main():
    ap = argparse.ArgumentParser(description="Makes the recognition evaluation set.")
    ap.add_argument("--out", required=True)
    ap.add_argument("--subset", choices=["ci", "full"], default="full")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--manifest", default=os.path.join(HERE, "seeds.json"))
    ap.add_argument("--pagetool", required=True, help="the pagevariants program of the build")
    ap.add_argument("--styles", default="", help="of " + ",".join(styles.STYLES) + " (all without)")
    ap.add_argument("--variants", default="", help="of " + ",".join(ALL_VARIANTS) + " (all without)")
    ap.add_argument("--kinds", default="", help="of " + ",".join(musicgen.KINDS) + " (all without)")
    args = ap.parse_args()
    wanted_styles = pick(args.styles, styles.STYLES, "style")
    variants = pick(args.variants, ALL_VARIANTS, "variant")
    missing = styles.missing_tools(wanted_styles)
    if missing:
        sys.exit(f"make_set: {', '.join(missing)} missing (tools/setup.sh installs them)")
    out = os.path.abspath(args.out)
    with open(args.manifest, encoding="utf-8") as f:
        seeds = json.load(f)
    pieces = seeds["pieces"] if args.subset == "full" else [p for p in seeds["pieces"] if p.get("ci")]
    kinds = pick(args.kinds, musicgen.KINDS, "kind")
    pieces = [p for p in pieces if p["kind"] in kinds]
    stray = [f"{p['kind']}-{p['seed']}" for p in pieces if p.get("ci") and half_of(p) != "dev"]
    if stray:
        sys.exit(f"make_set: ci pieces outside the development half: {', '.join(stray)}")
    for sub in ["pieces"] + [os.path.join(s, v) for s in wanted_styles for v in variants]:
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    tools = styles.Tools()
    if any(styles.STYLES[s]["engraver"] == "verovio" for s in wanted_styles):
        tools.node_prefix = styles.install_verovio(os.path.join(out, "node"))
    vers = styles.versions(wanted_styles)
    engraver_vers = {styles.STYLES[s]["engraver"]: styles.versions([s]) for s in wanted_styles}
    for p in pieces:
        write_piece(p, out)
    pages, errors = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = []
        for p in pieces:
            for s in wanted_styles:
                if not oldplate.takes(s, p["kind"]):
                    continue
                engraver = styles.STYLES[s]["engraver"]
                # Only the style's own engraver counts, so a run of other
                # styles finds its pages made.
                key = digest(source_digest(COMMON_SOURCES + ENGRAVER_SOURCES[engraver]),
                             json.dumps(engraver_vers[engraver], sort_keys=True),
                             json.dumps(styles.STYLES[s], sort_keys=True),
                             p["kind"], str(p["seed"]))
                futures.append(pool.submit(make_style, p, s, out, key, args.pagetool, variants, tools))
        for fut in futures:
            try:
                entries, error = fut.result()
            except (RuntimeError, ValueError, OSError) as e:
                entries, error = [], str(e)
            if error:
                errors.append(error)
            else:
                pages += entries
    manifest = {"versions": vers, "styles": {s: styles.STYLES[s] for s in wanted_styles},
                "variants": variants, "kinds": kinds, "subset": args.subset, "pages": pages}
    tmp = os.path.join(out, f"manifest-{args.subset}.json.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    os.replace(tmp, os.path.join(out, f"manifest-{args.subset}.json"))
    for e in errors:
        print("make_set: " + e, file=sys.stderr)
    print(f"make_set: {sum(len(e['images']) for e in pages)} pages in {out}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
