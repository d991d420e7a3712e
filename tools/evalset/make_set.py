#!/usr/bin/env python3
"""Makes the recognition evaluation set: generates the pieces named in the
seeds manifest, engraves each with LilyPond and with Verovio, and writes every
page as a 1-bit CCITT Group 4 TIFF at 300 dpi plus three variants (200 dpi,
turned 1.5 degrees, speckled). The set and its manifest go to OUT; work whose
inputs have not changed is kept.

    make_set.py --out DIR --pagetool PROGRAM [--subset ci|full] [--variants LIST] [--jobs N]

Needs musicxml2ly and lilypond, node and npm (Verovio is installed into
OUT/node from the npm registry at the pinned version), rsvg-convert and the
build's pagevariants program (thresholding, resampling, turning, noise and
the TIFF writing). The same seeds and tool versions give the same pages
byte for byte.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
VEROVIO_VERSION = "6.3.0"
ENGRAVERS = ("lilypond", "verovio")
VARIANTS = ("300", "200", "turned", "speckled")
PAGE_PIXELS = (2480, 3508)  # A4 at 300 dpi


def run(cmd, **kw):
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if res.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed ({res.returncode}): {res.stderr.strip()[-800:]}")
    return res.stdout


def need(tool):
    if shutil.which(tool) is None:
        sys.exit(f"make_set: {tool} is missing (tools/setup.sh installs it)")


def install_verovio(out):
    prefix = os.path.join(out, "node")
    pkg = os.path.join(prefix, "node_modules", "verovio", "package.json")
    try:
        with open(pkg, encoding="utf-8") as f:
            if json.load(f).get("version") == VEROVIO_VERSION:
                return prefix
    except (OSError, ValueError):
        pass
    os.makedirs(prefix, exist_ok=True)
    run(["npm", "install", "--prefix", prefix, "--no-audit", "--no-fund", "--no-save",
         f"verovio@{VEROVIO_VERSION}"])
    return prefix


def versions(node_prefix):
    lily = run(["lilypond", "--version"]).splitlines()[0].strip()
    rsvg = run(["rsvg-convert", "--version"]).strip()
    node = run(["node", "--version"]).strip()
    return {"lilypond": lily, "verovio": VEROVIO_VERSION, "node": node, "rsvg-convert": rsvg,
            "python": sys.version.split()[0]}


def digest(*parts):
    h = hashlib.sha256()
    for p in parts:
        h.update(p.encode() if isinstance(p, str) else p)
        h.update(b"\0")
    return h.hexdigest()


def source_digest():
    chunks = []
    for name in ("musicgen.py", "make_set.py", "verovio_pages.js", "pagevariants.cpp"):
        with open(os.path.join(HERE, name), "rb") as f:
            chunks.append(f.read())
    return digest(*chunks)


def engrave_lilypond(xml, work, stem):
    ly = os.path.join(work, stem + ".ly")
    run(["musicxml2ly", "-o", ly, xml])
    with open(ly, "a", encoding="utf-8") as f:
        f.write("\n\\header { tagline = ##f }\n")
    for old in os.listdir(work):
        if old.startswith(stem) and old.endswith(".png"):
            os.remove(os.path.join(work, old))
    run(["lilypond", "-dno-point-and-click", "--png", "-dresolution=300", "-o", os.path.join(work, stem), ly],
        cwd=work)
    pngs = sorted(p for p in os.listdir(work) if p.startswith(stem) and p.endswith(".png"))
    return [os.path.join(work, p) for p in pngs]


def engrave_verovio(xml, work, stem, node_prefix):
    prefix = os.path.join(work, stem)
    count = int(run(["node", os.path.join(HERE, "verovio_pages.js"), node_prefix, xml, prefix]).strip())
    pngs = []
    for p in range(1, count + 1):
        png = f"{prefix}-{p}.png"
        run(["rsvg-convert", "-w", str(PAGE_PIXELS[0]), "-h", str(PAGE_PIXELS[1]), "-b", "white",
             f"{prefix}-{p}.svg", "-o", png])
        pngs.append(png)
    return pngs


def write_variants(pagetool, png, variants, tiff_of):
    """The TIFFs of one engraved page (grey PNG at 300 dpi) in the wanted variants."""
    run([pagetool, png] + [tiff_of(v) if v in variants else "" for v in VARIANTS])


def make_piece(piece, out, node_prefix, key, pagetool, variants):
    pid = f"{piece['kind']}-{piece['seed']}"
    pieces = os.path.join(out, "pieces")
    xml = os.path.join(pieces, pid + ".xml")
    truth = os.path.join(pieces, pid + ".truth.json")
    stamp = os.path.join(pieces, pid + ".key")
    entries = []
    tiff = lambda eng, var: os.path.join(out, eng, var, pid + ".tif")
    for eng in ENGRAVERS:
        for var in variants:
            entries.append({"piece": pid, "engraver": eng, "variant": var, "page": 1,
                            "image": os.path.relpath(tiff(eng, var), out),
                            "truth": os.path.relpath(truth, out)})
    try:
        with open(stamp, encoding="utf-8") as f:
            if f.read().strip() == key and all(os.path.exists(os.path.join(out, e["image"])) for e in entries):
                return entries, None
    except OSError:
        pass
    run([sys.executable, os.path.join(HERE, "musicgen.py"), "--seed", str(piece["seed"]), "--kind",
         piece["kind"], "--out-xml", xml, "--out-truth", truth])
    work = os.path.join(out, "work", pid)
    os.makedirs(work, exist_ok=True)
    for eng in ENGRAVERS:
        if eng == "lilypond":
            pngs = engrave_lilypond(xml, work, "ly")
        else:
            pngs = engrave_verovio(xml, work, "vrv", node_prefix)
        # The truth places every measure on page 1: a piece must engrave to one page.
        if len(pngs) != 1:
            return entries, f"{pid}: {eng} engraved {len(pngs)} pages, expected 1"
        write_variants(pagetool, pngs[0], variants, lambda var, eng=eng: tiff(eng, var))
    shutil.rmtree(work)
    with open(stamp, "w", encoding="utf-8") as f:
        f.write(key + "\n")
    return entries, None


def main():
    ap = argparse.ArgumentParser(description="Makes the recognition evaluation set.")
    ap.add_argument("--out", required=True)
    ap.add_argument("--subset", choices=["ci", "full"], default="full")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--manifest", default=os.path.join(HERE, "seeds.json"))
    ap.add_argument("--pagetool", required=True, help="the pagevariants program of the build")
    ap.add_argument("--variants", default=",".join(VARIANTS), help="of " + ",".join(VARIANTS))
    args = ap.parse_args()
    for tool in ("musicxml2ly", "lilypond", "node", "npm", "rsvg-convert"):
        need(tool)
    out = os.path.abspath(args.out)
    variants = [v for v in VARIANTS if v in args.variants.split(",")]
    if not variants:
        sys.exit("make_set: no known variant in --variants")
    with open(args.manifest, encoding="utf-8") as f:
        seeds = json.load(f)
    pieces = seeds["pieces"] if args.subset == "full" else [p for p in seeds["pieces"] if p.get("ci")]
    for sub in ["pieces"] + [os.path.join(e, v) for e in ENGRAVERS for v in VARIANTS]:
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    node_prefix = install_verovio(out)
    vers = versions(node_prefix)
    base = digest(source_digest(), json.dumps(vers, sort_keys=True))
    pages, errors = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(make_piece, p, out, node_prefix, digest(base, p["kind"], str(p["seed"])),
                               args.pagetool, variants) for p in pieces]
        for fut in futures:
            try:
                entries, error = fut.result()
            except RuntimeError as e:
                entries, error = [], str(e)
            if error:
                errors.append(error)
            else:
                pages += entries
    manifest = {"versions": vers, "engravers": list(ENGRAVERS), "variants": variants,
                "subset": args.subset, "pages": pages}
    tmp = os.path.join(out, f"manifest-{args.subset}.json.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    os.replace(tmp, os.path.join(out, f"manifest-{args.subset}.json"))
    for e in errors:
        print("make_set: " + e, file=sys.stderr)
    print(f"make_set: {len(pages)} pages in {out}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
