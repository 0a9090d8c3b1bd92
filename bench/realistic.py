"""The realistic benchmark set: documents written by real producers (Ghostscript and LibreOffice),
generated once into /tmp and reused while their parameters stay the same.

Each generator takes a scale (1 gives files that validate in seconds; the sizes grow linearly
with it) and returns the path, or None when its producer is missing. Ghostscript writes PDF/A-2b
(text pages, pages of vector paths, mixed pages of text, vector drawing and small images, and
pages of large images);
LibreOffice writes tagged PDF/A-2a books of chapters with headings, lists and tables. A variant
rewritten by qpdf keeps the LibreOffice book's objects in object streams. A last file merges
files of the public corpus, when it is there.
"""

from __future__ import annotations

import random
import shutil
import subprocess
import tempfile
from pathlib import Path
from typing import Callable

OUT = Path("/tmp")

# Ghostscript's PDF/A-2 settings: the output intent takes its sRGB profile from the working folder.
PDFA_DEF = """%!
/ICCProfile (srgb.icc) def
[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark
[{icc_PDFA} << /N 3 >> /PUT pdfmark
[{icc_PDFA} ICCProfile (r) file /PUT pdfmark
[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark
[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}
  /OutputConditionIdentifier (sRGB) >> /PUT pdfmark
[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark
"""

WORDS = ("archive document validator stream object reference dictionary font glyph page content "
         "metadata structure table heading paragraph image colour profile intent output conformance "
         "level version history revision section chapter figure caption list item note").split()


def sentence(rng: random.Random, words: int) -> str:
    return " ".join(rng.choice(WORDS) for _ in range(words))


def ghostscript_text_program(pages: int) -> str:
    """Pages of running text in three fonts, 60 lines each, every line different."""
    return f"""%!PS
/fonts [/Times-Roman /Helvetica /Courier] def
/line 80 string def
1 1 {pages} {{
  /p exch def
  0 1 59 {{
    /l exch def
    fonts p l add 3 mod get findfont 9 scalefont setfont
    50 760 l 12 mul sub moveto
    (Page ) show p line cvs show (, line ) show l line cvs show
    ( : the validator reads every object of the archive once and checks its structure) show
  }} for
  showpage
}} for
"""


def ghostscript_vector_program(pages: int) -> str:
    """Pages of 1,500 filled and stroked paths each (curves and lines at random real
    coordinates, each in its own colour), as drawings exported from a vector editor are."""
    return f"""%!PS
/rnd {{ rand 1000000 mod 1000000 div }} def
/x {{ rnd 600 mul }} def
/y {{ rnd 780 mul }} def
1 1 {pages} {{
  pop 0.3 setlinewidth
  0 1 1499 {{
    /k exch def
    k 7 mod 7 div 0.5 k 11 mod 11 div setrgbcolor
    newpath x y moveto x y x y x y curveto x y lineto x y x y x y curveto closepath
    k 2 mod 0 eq {{ fill }} {{ stroke }} ifelse
  }} for
  showpage
}} for
"""


def ghostscript_image_program(pages: int, width: int, height: int, data: Path, text: bool) -> str:
    """Pages of one large RGB image each (read from a file of noise, so that it does not shrink),
    with a caption, or mixed pages: text, vector drawing and two small images. Every picture
    starts at another place of the noise, so that Ghostscript cannot share one between pages."""
    row = width * 3
    span = data.stat().st_size - row * height
    if text:
        body = f"""
  /Helvetica findfont 9 scalefont setfont
  0 1 39 {{ /l exch def 50 770 l 12 mul sub moveto (Mixed page ) show p line cvs show
    ( line ) show l line cvs show ( with text beside the drawing and the pictures) show }} for
  0.2 0.4 0.6 setrgbcolor 2 setlinewidth
  0 1 20 {{ /k exch def newpath 300 300 moveto 560 300 k 12 mul add lineto 560 100 lineto closepath stroke }} for
  gsave 60 80 translate 200 150 scale picture grestore
  gsave 320 330 translate 200 150 scale picture grestore
"""
    else:
        body = """
  /Helvetica findfont 10 scalefont setfont 50 30 moveto (Plate ) show p line cvs show
  gsave 30 60 translate 550 720 scale picture grestore
"""
    return f"""%!PS
/line 20 string def
/src ({data}) (r) file def
/rowbuf {row} string def
/start 0 def
/picture {{
  src start setfileposition
  /start start 7919 3 mul add {span} mod def
  {width} {height} 8 [{width} 0 0 -{height} 0 {height}]
  {{ src rowbuf readstring pop }} false 3 colorimage
}} def
1 1 {pages} {{
  /p exch def
  /src ({data}) (r) file def
{body}
  showpage
}} for
"""


def srgb_profile() -> Path | None:
    """Ghostscript's sRGB profile: Debian keeps it with the colour profiles, not with Ghostscript's
    own. Without it Ghostscript writes the file without an output intent, which PDF/A forbids."""
    places = [*Path("/usr/share/ghostscript").glob("*/iccprofiles/srgb.icc"),
              Path("/usr/share/color/icc/ghostscript/srgb.icc")]
    return next((place for place in places if place.is_file()), None)


def run_ghostscript(program: str, path: Path, extra: list[str]) -> bool:
    gs = shutil.which("gs")
    if gs is None:
        return False
    icc = srgb_profile()
    if icc is None:
        return False
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        shutil.copy(icc, work / "srgb.icc")
        (work / "PDFA_def.ps").write_text(PDFA_DEF)
        (work / "doc.ps").write_text(program)
        temporary = path.with_suffix(".tmp")
        command = [gs, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "--permit-file-read=/tmp/",
                   # Ghostscript checks the profile's name as PDFA_def.ps writes it.
                   "--permit-file-read=" + str(work) + "/", "--permit-file-read=srgb.icc",
                   "-sDEVICE=pdfwrite",
                   "-dPDFA=2", "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB",
                   *extra, "-sOutputFile=" + str(temporary), "PDFA_def.ps", "doc.ps"]
        done = subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0 or not temporary.exists():
            return False
        temporary.rename(path)
    return True


def noise_file() -> Path:
    """Eight megabytes of noise: pictures that no filter shrinks, as photographs hardly shrink."""
    path = OUT / "vorn-real-noise-8mb.raw"
    if not path.exists():
        path.write_bytes(random.Random(7).randbytes(8 * 1024 * 1024))
    return path


def ghostscript_file(kind: str, pages: int, program: Callable[[int], str],
                     extra: tuple[str, ...] = ()) -> Path | None:
    """The Ghostscript file of `pages` pages of `kind`, written from `program(pages)` when it is
    not there yet."""
    path = OUT / f"vorn-real-gs-{kind}-{pages}p-oi.pdf"
    if path.exists() or run_ghostscript(program(pages), path, list(extra)):
        return path
    return None


def gs_text(scale: float) -> Path | None:
    return ghostscript_file("text", max(1, int(2000 * scale)), ghostscript_text_program)


def gs_vector(scale: float) -> Path | None:
    return ghostscript_file("vector", max(1, int(200 * scale)), ghostscript_vector_program)


def gs_mixed(scale: float) -> Path | None:
    return ghostscript_file("mixed", max(1, int(80 * scale)),
                            lambda pages: ghostscript_image_program(pages, 240, 180, noise_file(), text=True))


def gs_images(scale: float) -> Path | None:
    # Flate keeps the pictures large, as scans stored without loss are.
    extra = ("-dAutoFilterColorImages=false", "-dColorImageFilter=/FlateEncode", "-dDownsampleColorImages=false")
    return ghostscript_file("images", max(1, int(20 * scale)),
                            lambda pages: ghostscript_image_program(pages, 800, 1000, noise_file(), text=False),
                            extra)


def book_html(chapters: int) -> str:
    rng = random.Random(11)
    parts = ["<html><head><meta charset='utf-8'><title>A tagged book</title></head><body lang='en-GB'>"]
    for chapter in range(1, chapters + 1):
        parts.append(f"<h1>Chapter {chapter}</h1>")
        for section in range(1, 3):
            parts.append(f"<h2>Section {chapter}.{section}</h2>")
            for _ in range(3):
                parts.append(f"<p>{sentence(rng, 60).capitalize()}.</p>")
            parts.append("<ul>" + "".join(f"<li>{sentence(rng, 6)}</li>" for _ in range(4)) + "</ul>")
        parts.append("<table border='1'><tr><th>Name</th><th>Value</th><th>Note</th></tr>")
        for row in range(4):
            parts.append(f"<tr><td>{rng.choice(WORDS)}</td><td>{row * chapter}</td><td>{sentence(rng, 4)}</td></tr>")
        parts.append("</table>")
    parts.append("</body></html>")
    return "\n".join(parts)


def lo_book(scale: float) -> Path | None:
    chapters = max(1, int(100 * scale))
    path = OUT / f"vorn-real-lo-book-{chapters}ch.pdf"
    if path.exists():
        return path
    soffice = shutil.which("soffice")
    if soffice is None:
        return None
    options = ('pdf:writer_pdf_Export:{"UseTaggedPDF":{"type":"boolean","value":"true"},'
               '"SelectPdfVersion":{"type":"long","value":"2"}}')
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        source = work / "book.html"
        source.write_text(book_html(chapters))
        done = subprocess.run([soffice, f"-env:UserInstallation=file://{work}/profile", "--headless",
                               "--infilter=HTML (StarWriter)", "--convert-to", options, "--outdir", str(work),
                               str(source)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        written = work / "book.pdf"
        if done.returncode != 0 or not written.exists():
            return None
        shutil.move(written, path)
    return path


def lo_book_object_streams(scale: float) -> Path | None:
    source = lo_book(scale)
    qpdf = shutil.which("qpdf")
    if source is None or qpdf is None:
        return None
    path = source.with_name(source.stem + "-objstm.pdf")
    if not path.exists():
        temporary = path.with_suffix(".tmp")
        subprocess.run([qpdf, str(source), "--object-streams=generate", str(temporary)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not temporary.exists():
            return None
        temporary.rename(path)
    return path


def corpus_merged(scale: float) -> Path | None:
    """Up to 300 x scale files of the public corpus that `qpdf --check` passes, spread evenly over
    its folders, merged by qpdf into one document: many small documents' fonts, profiles and
    structure, some of them repeated, as merged documents have them. None without the corpus or
    qpdf."""
    from corpus_ratio import CORPUS

    qpdf = shutil.which("qpdf")
    if qpdf is None or not CORPUS.is_dir():
        return None
    path = OUT / f"vorn-real-corpus-merged-{int(300 * scale)}.pdf"
    if not path.exists():
        chosen = []
        sources = sorted(CORPUS.rglob("*.pdf"))
        for source in sources[::max(1, len(sources) // int(300 * scale))]:
            if len(chosen) == int(300 * scale):
                break
            checked = subprocess.run([qpdf, "--check", str(source)], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            if checked.returncode == 0:
                chosen.append(str(source))
        temporary = path.with_suffix(".tmp")
        pages = [argument for source in chosen for argument in (source, "1-z")]
        subprocess.run([qpdf, "--empty", "--pages", *pages, "--", str(temporary)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not temporary.exists():
            return None
        temporary.rename(path)
    return path


# (name, generator, profile to validate with)
GENERATORS: list[tuple[str, Callable[[float], Path | None], str]] = [
    ("LibreOffice tagged book", lo_book, "2a"),
    ("LibreOffice book, object streams", lo_book_object_streams, "2a"),
    # As PDF/A-2b the book fails only rules of a late stage (stream lengths and ends of line).
    ("LibreOffice objstm as 2b (late fail)", lo_book_object_streams, "2b"),
    ("Ghostscript text", gs_text, "2b"),
    ("Ghostscript vector drawing", gs_vector, "2b"),
    ("Ghostscript mixed", gs_mixed, "2b"),
    ("Ghostscript big images", gs_images, "2b"),
    ("Corpus files merged", corpus_merged, "2b"),
]


def realistic_set(scale: float) -> list[tuple[str, Path, str]]:
    """The files of the set that could be made, generating the missing ones."""
    files = []
    for name, generator, profile in GENERATORS:
        path = generator(scale)
        if path is not None:
            files.append((name, path, profile))
        else:
            print(f"(could not generate the {name} file: producer missing or failed)")
    return files
