"""The engraving styles of the evaluation set: an engraver with its own
options (music font, staff size, line and stem widths, spacing, page size).
Each style engraves one generated piece to grey PNG pages at a resolution
given in dpi, the engraver drawing at that resolution itself (a vector page
rasterised there, never resampled).

    engrave(style, gen, xml, work, dpi, tools) -> [PNG path per page]

gen is the piece (musicgen.Generator, built), xml its MusicXML file, work a
folder of the style's own, tools a Tools (Verovio's npm folder, from
install_verovio()). A training tool can call engrave() for symbol crops in
every font of the set: work keeps the engraver's own output beside the
pages (LilyPond's ly.ly, Verovio's vrv-N.svg, abcm2ps' abc.abc and abc.ps,
MusiXTeX's mtx.tex and mtx.pdf).

Styles (STYLES):
  lilypond          LilyPond from musicxml2ly, staff size 20, A4
  lilypond-small    LilyPond, staff size 16, A4
  verovio           Verovio, Leipzig font, its default widths, A4
  verovio-bravura   Verovio, Bravura, thicker staff lines and stems, wider spacing, A4
  verovio-petaluma  Verovio, Petaluma, thin lines, tight spacing, US letter
  verovio-leland    Verovio, Leland, thick stems, larger scale, US letter
  abcm2ps           abcm2ps from ABC written from the piece (abcwrite.py), A4
  musixtex          MusiXTeX from TeX written from the piece (mtxwrite.py), A4
  oldplate          LilyPond with the look of old plates (oldplate.py), A4; the
                    pieces of old editions only
"""
import json
import os
import shutil
import subprocess

import oldplate

HERE = os.path.dirname(os.path.abspath(__file__))
VEROVIO_VERSION = "6.3.0"

A4_MM = (210.0, 297.0)
LETTER_MM = (215.9, 279.4)

STYLES = {
    "lilypond": {"engraver": "lilypond", "staff_size": 20, "paper": "a4"},
    "lilypond-small": {"engraver": "lilypond", "staff_size": 16, "paper": "a4"},
    "verovio": {"engraver": "verovio", "paper": A4_MM, "options": {}},
    "verovio-bravura": {"engraver": "verovio", "paper": A4_MM, "options": {
        "font": "Bravura", "staffLineWidth": 0.22, "stemWidth": 0.3, "spacingLinear": 0.3,
        "spacingNonLinear": 0.55, "barLineWidth": 0.4}},
    "verovio-petaluma": {"engraver": "verovio", "paper": LETTER_MM, "options": {
        "font": "Petaluma", "staffLineWidth": 0.12, "stemWidth": 0.15, "spacingLinear": 0.2,
        "spacingNonLinear": 0.65, "scale": 36}},
    "verovio-leland": {"engraver": "verovio", "paper": LETTER_MM, "options": {
        "font": "Leland", "staffLineWidth": 0.18, "stemWidth": 0.35, "spacingLinear": 0.25,
        "spacingNonLinear": 0.6, "scale": 42, "ledgerLineThickness": 0.3}},
    "abcm2ps": {"engraver": "abcm2ps", "paper": A4_MM},
    "musixtex": {"engraver": "musixtex", "paper": A4_MM},
    "oldplate": oldplate.STYLE,
}

ENGRAVER_TOOLS = {
    "lilypond": ("musicxml2ly", "lilypond"),
    "verovio": ("node", "npm", "rsvg-convert"),
    "abcm2ps": ("abcm2ps", "gs"),
    "musixtex": ("etex", "musixflx", "dvipdfmx", "kpsewhich", "pdftoppm"),
}


def run(cmd, **kw):
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if res.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed ({res.returncode}): {(res.stderr or res.stdout).strip()[-800:]}")
    return res.stdout


class Tools:
    """Where the engravers' programs are; node_prefix holds Verovio."""

    def __init__(self, node_prefix=None):
        self.node_prefix = node_prefix


def missing_tools(styles):
    return sorted({t for s in styles for t in ENGRAVER_TOOLS[STYLES[s]["engraver"]] if shutil.which(t) is None})


def install_verovio(prefix):
    """Verovio from the npm registry at the pinned version, into PREFIX."""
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


def versions(styles):
    """The version of every program that draws the wanted styles' pages."""
    engravers = {STYLES[s]["engraver"] for s in styles}
    out = {}
    if "lilypond" in engravers:
        out["lilypond"] = run(["lilypond", "--version"]).splitlines()[0].strip()
    if "verovio" in engravers:
        out["verovio"] = VEROVIO_VERSION
        out["node"] = run(["node", "--version"]).strip()
        out["rsvg-convert"] = run(["rsvg-convert", "--version"]).strip()
    if "abcm2ps" in engravers:
        out["abcm2ps"] = _first_line(["abcm2ps", "-V"])
        out["ghostscript"] = run(["gs", "--version"]).strip()
    if "musixtex" in engravers:
        out["etex"] = run(["etex", "--version"]).splitlines()[0].strip()
        out["musixtex"] = _musixtex_version()
        out["pdftoppm"] = _first_line(["pdftoppm", "-v"])
    return out


def _first_line(cmd):
    """The first line a program prints of its version (some print it on stderr)."""
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = res.stdout.splitlines()
    return lines[0].strip() if lines else "unknown"


def _musixtex_version():
    path = run(["kpsewhich", "musixtex.tex"]).strip()
    found = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            for key in ("mxmajorvernumber", "mxminorvernumber", "mxdate"):
                if line.startswith("\\def\\" + key + "{"):
                    found[key] = line.split("{", 1)[1].split("}", 1)[0]
    return "MusiXTeX {}.{} <{}>".format(found.get("mxmajorvernumber", "?"), found.get("mxminorvernumber", "?"),
                                        found.get("mxdate", "?"))


def page_pixels(paper_mm, dpi):
    return tuple(int(round(mm / 25.4 * dpi)) for mm in paper_mm)


def clear(work, stem, ext):
    for old in os.listdir(work):
        if old.startswith(stem) and old.endswith(ext):
            os.remove(os.path.join(work, old))


# A piece the generator breaks into systems and pages: LilyPond breaks lines
# and pages only where the piece does, leaves room for the short staff
# names, and draws a short last system short.
BROKEN_LAYOUT = r"""
\layout {
  \context { \Score
    \override NonMusicalPaperColumn.line-break-permission = ##f
    \override NonMusicalPaperColumn.page-break-permission = ##f
  }
}
"""


def engrave_lilypond(spec, gen, xml, work, dpi):
    ly = os.path.join(work, "ly.ly")
    if not os.path.exists(ly):
        run(["musicxml2ly", "-o", ly, xml])
        with open(ly, encoding="utf-8") as f:
            text = f.read()
        head = (f"#(set-global-staff-size {spec['staff_size']})\n"
                f"#(set-default-paper-size \"{spec['paper']}\")\n") + spec.get("layout", "")
        if gen.systems:
            head += BROKEN_LAYOUT + ("\\paper { short-indent = 12\\mm ragged-last = %s }\n"
                                     % ("##t" if gen.short_last else "##f"))
        with open(ly, "w", encoding="utf-8") as f:
            f.write(head + text + "\n\\header { tagline = ##f }\n")
    stem = f"ly{dpi}"
    clear(work, stem, ".png")
    run(["lilypond", "-dno-point-and-click", "--png", f"-dresolution={dpi}", "-o", os.path.join(work, stem), ly],
        cwd=work)
    return sorted(os.path.join(work, p) for p in os.listdir(work) if p.startswith(stem) and p.endswith(".png"))


def engrave_verovio(spec, gen, xml, work, dpi, tools):
    prefix = os.path.join(work, "vrv")
    options = dict(spec["options"])
    if gen.systems:
        # The systems and pages as the piece breaks them.
        options["breaks"] = "encoded"
    if gen.metronome:
        # Verovio writes a metronome mark's note as a character of its music
        # font, which rsvg-convert has no face for (it drops the whole mark):
        # the mark goes to Verovio as words, their note from the text font.
        with open(xml, encoding="utf-8") as f:
            text = f.read()
        mark = (f"<metronome><beat-unit>quarter</beat-unit><per-minute>{gen.metronome}</per-minute>"
                "</metronome>")
        if mark not in text:
            raise RuntimeError(f"{xml}: no metronome mark")
        xml = os.path.join(work, "vrv.xml")
        with open(xml, "w", encoding="utf-8") as f:
            f.write(text.replace(mark, f"<words>{gen.metronome_text()}</words>"))
    units = (int(round(spec["paper"][0] * 10)), int(round(spec["paper"][1] * 10)))
    options.setdefault("pageWidth", units[0])
    options.setdefault("pageHeight", units[1])
    if not os.path.exists(prefix + "-1.svg"):
        clear(work, "vrv", ".svg")
        run(["node", os.path.join(HERE, "verovio_pages.js"), tools.node_prefix, xml, prefix,
             json.dumps(options, sort_keys=True)])
    svgs = sorted(p for p in os.listdir(work) if p.startswith("vrv-") and p.endswith(".svg"))
    width, height = page_pixels(spec["paper"], dpi)
    pngs = []
    for p in range(1, len(svgs) + 1):
        png = f"{prefix}{dpi}-{p}.png"
        run(["rsvg-convert", "-w", str(width), "-h", str(height), "-b", "white", f"{prefix}-{p}.svg", "-o", png])
        pngs.append(png)
    return pngs


def rasterise_ps(ps, work, stem, dpi, paper_mm):
    """A PostScript or PDF file's pages as grey PNGs at dpi (Ghostscript)."""
    clear(work, stem, ".png")
    width, height = page_pixels(paper_mm, dpi)
    run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", f"-r{dpi}",
         f"-g{width}x{height}", "-dFIXEDMEDIA", "-dPDFFitPage", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
         f"-sOutputFile={os.path.join(work, stem)}-%d.png", ps])
    return sorted((os.path.join(work, p) for p in os.listdir(work) if p.startswith(stem + "-") and p.endswith(".png")),
                  key=lambda p: int(p.rsplit("-", 1)[1][:-4]))


def engrave_abcm2ps(spec, gen, work, dpi):
    import abcwrite
    ps = os.path.join(work, "abc.ps")
    if not os.path.exists(ps):
        abc = os.path.join(work, "abc.abc")
        with open(abc, "w", encoding="utf-8") as f:
            f.write(abcwrite.write_abc(gen))
        run(["abcm2ps", "-q", "-O", ps, abc], cwd=work)
    return rasterise_ps(ps, work, f"abc{dpi}", dpi, spec["paper"])


def engrave_musixtex(spec, gen, work, dpi):
    import mtxwrite
    pdf = os.path.join(work, "mtx.pdf")
    if not os.path.exists(pdf):
        tex = os.path.join(work, "mtx.tex")
        with open(tex, "w", encoding="utf-8") as f:
            f.write(mtxwrite.write_musixtex(gen))
        env = dict(os.environ, SOURCE_DATE_EPOCH="0", FORCE_SOURCE_DATE="1")
        # The three passes: TeX, musixflx's line spacing, TeX again.
        run(["etex", "-interaction=nonstopmode", "-halt-on-error", "mtx.tex"], cwd=work, env=env)
        run(["musixflx", "mtx"], cwd=work, env=env)
        run(["etex", "-interaction=nonstopmode", "-halt-on-error", "mtx.tex"], cwd=work, env=env)
        paper = "{:g}mm,{:g}mm".format(*spec["paper"])
        run(["dvipdfmx", "-q", "-p", paper, "-o", "mtx.pdf", "mtx.dvi"], cwd=work, env=env)
    stem = f"mtx{dpi}"
    clear(work, stem, ".png")
    run(["pdftoppm", "-r", str(dpi), "-gray", "-png", pdf, os.path.join(work, stem)])
    return sorted(os.path.join(work, p) for p in os.listdir(work) if p.startswith(stem + "-") and p.endswith(".png"))


def engrave(style, gen, xml, work, dpi, tools):
    spec = STYLES[style]
    os.makedirs(work, exist_ok=True)
    engraver = spec["engraver"]
    if engraver == "lilypond":
        return engrave_lilypond(spec, gen, xml, work, dpi)
    if engraver == "verovio":
        return engrave_verovio(spec, gen, xml, work, dpi, tools)
    if engraver == "abcm2ps":
        return engrave_abcm2ps(spec, gen, work, dpi)
    return engrave_musixtex(spec, gen, work, dpi)
