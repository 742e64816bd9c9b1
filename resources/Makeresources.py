"""Builds the programs' resources: pictures, language tables, icons and the
.rc files that windres compiles into Backup_Brelt_2, Install and Uninstall.

    python3 Makeresources.py <output folder>

The output depends only on this folder's files, so builds are reproducible.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import Drawutil  # noqa: E402
import Formpictures  # noqa: E402
import Langtexts  # noqa: E402
import Packedres  # noqa: E402
import Pictures  # noqa: E402
import Setupnotice  # noqa: E402
import Setuptexts  # noqa: E402
import Smartnames  # noqa: E402

# Major, minor, release (the setup programs' number 10016) and build.
PRODUCT_VERSION = (1, 0, 16, 0)
SMART_NAMES_ID = 21400


def utf16_lines(lines):
    """UTF-16LE with byte-order mark, lines separated by CR LF, none after the last."""
    return b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le")


def table_lines(texts, doubled=()):
    lines = []
    for tid in sorted(texts):
        lines.append("%05d\t%s" % (tid, texts[tid]))
        if tid in doubled:
            lines.append("%05d\t%s" % (tid, texts[tid]))
    return lines


def language_list_lines():
    return ["%05d\t%s" % (lcid, name) for lcid, name, _, _ in Langtexts.LANGUAGES]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return  # keep the time stamp: nothing to rebuild
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def rc_path(p):
    return p.replace("\\", "/")


def complete(texts, english):
    """A table with every English id; ids not yet translated keep the English text."""
    out = dict(english)
    if texts:
        out.update({k: v for k, v in texts.items() if k in english})
    return out


# Design pictures of the phone search page and the phone page ----------------
def _search_mobile(w=192, h=97):
    """A phone sending its answer to the computer's search."""
    cv = Drawutil.Canvas(w, h)
    Pictures._blit(cv, Pictures.phone(h), 0, 0)
    for k in range(3):
        cv.arc(h * 0.62, h * 0.5, 22 + 16 * k, -50, 50, 4, Pictures.BLUE if k != 1 else Pictures.LIGHT_BLUE)
    cv.rrect(w - 62, 24, w - 4, 64, 4, Pictures.DARK_GREY)
    cv.rect(w - 58, 28, w - 8, 60, Pictures.PALE_BLUE)
    cv.rect(w - 40, 64, w - 26, 72, Pictures.DARK_GREY)
    cv.rrect(w - 50, 72, w - 16, 76, 2, Pictures.DARK_GREY)
    return cv


def _pair_mobile(w=91, h=101):
    """A phone with the tick of a confirmed code."""
    cv = Drawutil.Canvas(w, h)
    Pictures._blit(cv, Pictures.phone(h), (w - h) // 2, 0)
    cv.disc(w - 20, h - 22, 17, Pictures.GREEN)
    Pictures.tick(cv, w - 36, h - 38, 32, 4, Pictures.WHITE)
    return cv


def _function_frame(icon, w=260, h=140):
    cv = Drawutil.Canvas(w, h)
    cv.rrect(1, 1, w - 1, h - 1, 10, Pictures.PALE_BLUE)
    cv.frame(1, 1, w - 1, h - 1, 10, 1.5, Pictures.LIGHT_BLUE)
    Pictures._blit(cv, icon, w - 64 - 18, h - 64 - 14)
    return cv


def _gear(size=64):
    cv = Drawutil.Canvas(size, size)
    c = size / 2.0
    for k in range(8):
        a = math.radians(k * 45)
        cv.line(c + 18 * math.cos(a), c + 18 * math.sin(a), c + 27 * math.cos(a), c + 27 * math.sin(a), 9,
                Pictures.BLUE)
    cv.disc(c, c, 21, Pictures.BLUE)
    cv.disc(c, c, 9, Pictures.PALE_BLUE)
    return cv


def _unpair(size=64):
    cv = Drawutil.Canvas(size, size)
    cv.rrect(4, 22, 30, 42, 10, Pictures.BLUE)
    cv.rrect(10, 28, 24, 36, 4, Pictures.PALE_BLUE)
    cv.rrect(34, 22, 60, 42, 10, Pictures.BLUE)
    cv.rrect(40, 28, 54, 36, 4, Pictures.PALE_BLUE)
    Pictures.cross(cv, 32, 12, 6, 3, Pictures.RED)
    Pictures.cross(cv, 32, 52, 6, 3, Pictures.RED)
    return cv


def design_pictures():
    pics = Pictures.design_pictures()
    pics.update({
        "SEARCH_MOBILE": _search_mobile(),
        "PAIR_MOBILE": _pair_mobile(),
        "PHONE_FUNC_SETTINGS": _function_frame(_gear()),
        "PHONE_FUNC_UNPAIR": _function_frame(_unpair()),
    })
    return pics


def build_app(out):
    entries = []
    pictures = Pictures.app_pictures()
    pictures.update(Formpictures.main_form_pictures())
    for pid, cv in sorted(pictures.items()):
        path = os.path.join(out, "app", "pics", "%d.png" % pid)
        write(path, cv.png())
        entries.append((pid, path))
    # Pictures the forms show from the start, by name.
    for name, cv in sorted(design_pictures().items()):
        path = os.path.join(out, "app", "design", "%s.png" % name.lower())
        write(path, cv.png())
        entries.append((name, path))
    path = os.path.join(out, "app", "lang", "31000.txt")
    write(path, utf16_lines(language_list_lines()))
    entries.append((31000, path))
    for lcid, _, tid, texts in Langtexts.LANGUAGES:
        # A text missing from a language would show up in English: stop the build instead.
        missing = sorted(set(Langtexts.ENGLISH) - set(texts))
        if missing:
            sys.exit("language %d lacks texts %s" % (lcid, ", ".join(str(m) for m in missing)))
        doubled = (20371, 20372, 20373, 20374) if lcid == 2052 else ()
        path = os.path.join(out, "app", "lang", "%d.txt" % tid)
        write(path, utf16_lines(table_lines(complete(texts, Langtexts.ENGLISH), doubled)))
        entries.append((tid, path))
    path = os.path.join(out, "app", "smart", "%d.bin" % SMART_NAMES_ID)
    items = [(lcid, utf16_lines(lines)) for lcid, lines in Smartnames.tables()]
    write(path, Packedres.container(items))
    entries.append((SMART_NAMES_ID, path))
    icon = os.path.join(out, "app", "app.ico")
    write(icon, Drawutil.encode_ico(Pictures.icon_images()))
    return entries, icon


def build_setup(out, program):
    install = program == "install"
    english = Setuptexts.INSTALL_ENGLISH if install else Setuptexts.UNINSTALL_ENGLISH
    entries = []
    for pid, cv in sorted(Pictures.setup_pictures().items()):
        path = os.path.join(out, program, "pics", "%d.png" % pid)
        write(path, cv.png())
        entries.append((pid, path))
    for lcid, tid, lic in Setuptexts.SETUP_TABLES:
        texts = Setuptexts.install_texts(lcid) if install else Setuptexts.uninstall_texts(lcid)
        path = os.path.join(out, program, "lang", "%d.txt" % tid)
        write(path, utf16_lines(table_lines(complete(texts, english))))
        entries.append((tid, path))
        if install:
            licence = Setuptexts.license_text(lcid)
            path = os.path.join(out, program, "lang", "%d.txt" % lic)
            write(path, utf16_lines(licence.split("\n")))
            entries.append((lic, path))
    path = os.path.join(out, program, "lang", "12000.txt")
    write(path, utf16_lines(language_list_lines()))
    entries.append((12000, path))
    icon = os.path.join(out, program, "setup.ico")
    write(icon, Drawutil.encode_ico(Pictures.icon_images(Pictures.SETUP_BLUE)))
    return entries, icon


def build_install_payload(out):
    """RCDATA the installer writes out: user notice pages and pictures, driver placeholders."""
    entries = []
    for lcid, (rid, _) in sorted(Setupnotice.NOTICE_PAGES.items()):
        path = os.path.join(out, "install", "payload", "%d.html" % rid)
        write(path, Setupnotice.page(lcid))
        entries.append((rid, path))
    for rid, data in sorted(Setupnotice.pictures().items()):
        path = os.path.join(out, "install", "payload", "%d.bin" % rid)
        write(path, data)
        entries.append((rid, path))
    for rid, build in ((11001, "x86"), (11002, "x64")):
        path = os.path.join(out, "install", "payload", "%d.sys" % rid)
        write(path, Setupnotice.driver_placeholder(build))
        entries.append((rid, path))
    data = "".join('%d RCDATA "%s"\n' % (rid, rc_path(p)) for rid, p in sorted(entries))
    write(os.path.join(out, "Install_payload.rc"), data.encode("ascii"))


def version_block(description, file_name):
    v = ",".join(str(n) for n in PRODUCT_VERSION)
    vt = ".".join(str(n) for n in PRODUCT_VERSION)
    return """1 VERSIONINFO
FILEVERSION %s
PRODUCTVERSION %s
FILEOS 0x4
FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "VEXO"
      VALUE "FileDescription", "%s"
      VALUE "FileVersion", "%s"
      VALUE "InternalName", "%s"
      VALUE "OriginalFilename", "%s"
      VALUE "ProductName", "Backup Brelt"
      VALUE "ProductVersion", "%s"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
""" % (v, v, description, vt, file_name, file_name, vt)


def write_rc(out, name, entries, icon, manifest, description, file_name):
    data = "".join('%s BINRES "%s"\n' % (rid, rc_path(p)) for rid, p in entries)
    data_rc = os.path.join(out, name + "_data.rc")
    write(data_rc, data.encode("ascii"))
    full = ['#include "%s"' % rc_path(data_rc),
            'MAINICON ICON "%s"' % rc_path(icon),
            'TRAYICON ICON "%s"' % rc_path(icon),
            '1 24 "%s"' % rc_path(os.path.join(HERE, manifest)),
            version_block(description, file_name)]
    write(os.path.join(out, name + ".rc"), ("\n".join(full) + "\n").encode("ascii"))


def main():
    out = os.path.abspath(sys.argv[1])
    entries, icon = build_app(out)
    write_rc(out, "Backup_Brelt_2", entries, icon, "App.manifest", "Backup Brelt", "Backup Brelt.exe")
    build_install_payload(out)
    entries, icon = build_setup(out, "install")
    write_rc(out, "Install", entries, icon, "Setup.manifest", "Backup Brelt Setup", "Install.exe")
    entries, icon = build_setup(out, "uninstall")
    write_rc(out, "Uninstall", entries, icon, "Setup.manifest", "Backup Brelt Uninstall", "Uninstall.exe")
    write(os.path.join(out, "stamp"), b"ok\n")


if __name__ == "__main__":
    main()
