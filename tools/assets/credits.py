"""What the staff roll credits of the program's make-up: the libraries the executable carries or
loads, and the typefaces built into it.

Each library is named by its licence record (the name in the dependency cache's versions.txt, from
which the licence page of the log is written), followed by the name the roll shows. check.py
compares this list with the licence records of the build, so the roll cannot name a library the
program does not carry, nor leave one out.
"""

# (licence record name, name on the roll), in the order the roll shows them
LIBRARIES = [
    ("opencv", "OpenCV"),
    ("haarcascade_frontalface_alt2", "OpenCV face cascade"),
    ("zbar", "zbar"),
    ("fmt", "fmt"),
    ("miniz", "miniz"),
    ("zlib", "zlib"),
    ("libpng", "libpng"),
    ("libjpeg-turbo", "libjpeg-turbo"),
    ("openjpeg", "OpenJPEG"),
    ("libwebp", "libwebp"),
    ("zstd", "Zstandard"),
    ("libtiff", "libtiff"),
    ("lcms2", "Little CMS"),
    ("libogg", "libogg"),
    ("libvorbis", "libvorbis"),
    ("opus", "Opus"),
    ("opusfile", "opusfile"),
    ("mpg123", "libmpg123"),
    ("soundtouch", "SoundTouch"),
    ("soxr", "libsoxr"),
    ("qrencode", "libqrencode"),
    ("poly2tri", "poly2tri"),
    ("tinyobjloader", "tinyobjloader"),
]

# the built-in typefaces (FILE 64600-64607): (name on the roll, the Debian package they come from)
TYPEFACES = [
    ("UmePlus P Gothic", "fonts-umeplus"),
    ("M+ FONTS", "fonts-mplus"),
]

LIBRARIES_HEAD = "Libraries"
TYPEFACES_HEAD = "Typefaces"
