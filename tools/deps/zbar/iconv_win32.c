/* iconv for zbar on Windows: converts a whole input buffer to UTF-8 through
   MultiByteToWideChar/WideCharToMultiByte. Only UTF-8 output is supported,
   which is all zbar asks for. A conversion either succeeds completely or
   fails without consuming input (errno EILSEQ for bytes that are not valid in
   the source encoding, E2BIG when the output does not fit), which is what the
   decoder relies on to try one candidate encoding after another. */
#include "iconv.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

struct zbar_iconv_state {
    UINT codepage;
};

#define CP_LATIN1_DIRECT 28591u

/* Upper-cases and drops '-', '_' and spaces: "ISO8859-1" -> "ISO88591". */
static void normalise(const char *name, char *out, size_t size)
{
    size_t n = 0;
    for (; *name && n + 1 < size; name++) {
        char c = *name;
        if (c == '-' || c == '_' || c == ' ')
            continue;
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        out[n++] = c;
    }
    out[n] = '\0';
}

static UINT codepage_of(const char *name)
{
    char n[32];
    normalise(name, n, sizeof n);
    if (!strcmp(n, "UTF8"))
        return CP_UTF8;
    if (!strcmp(n, "SJIS") || !strcmp(n, "SHIFTJIS") || !strcmp(n, "CP932"))
        return 932;
    if (!strcmp(n, "BIG5") || !strcmp(n, "CP950"))
        return 950;
    if (!strcmp(n, "CP437") || !strcmp(n, "IBM437"))
        return 437;
    if (!strncmp(n, "ISO8859", 7) && n[7]) {
        char *end;
        long part = strtol(n + 7, &end, 10);
        if (*end)
            return 0;
        if (part >= 1 && part <= 9)
            return (UINT)(28590 + part);
        if (part == 13)
            return 28603;
        if (part == 15)
            return 28605;
    }
    return 0;
}

iconv_t iconv_open(const char *tocode, const char *fromcode)
{
    UINT from = fromcode ? codepage_of(fromcode) : 0;
    iconv_t cd;
    if (!tocode || codepage_of(tocode) != CP_UTF8 || from == 0) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    cd = (iconv_t)malloc(sizeof *cd);
    if (!cd) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    cd->codepage = from;
    return cd;
}

int iconv_close(iconv_t cd)
{
    if (cd == (iconv_t)-1 || !cd) {
        errno = EBADF;
        return -1;
    }
    free(cd);
    return 0;
}

/* Windows maps the user-defined ranges of its double-byte code pages (Big5
   0x8140-0xA0FE, Shift JIS 0xF040-0xF9FC) into the private use area, where
   the usual iconv encodings reject them. Rejecting them too matters: the
   decoder guesses the encoding of QR text by trying candidates in turn, and
   Shift JIS text often parses as such Big5 pairs. */
static int lands_in_private_use(const WCHAR *text, int length)
{
    int i;
    for (i = 0; i < length; i++)
        if (text[i] >= 0xE000 && text[i] <= 0xF8FF)
            return 1;
    return 0;
}

static size_t fail(int code)
{
    errno = code;
    return (size_t)-1;
}

size_t iconv(iconv_t cd, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft)
{
    size_t n, need;
    if (cd == (iconv_t)-1 || !cd)
        return fail(EBADF);
    /* No shift state to reset: every supported encoding is stateless. */
    if (!inbuf || !*inbuf || !inleft || *inleft == 0)
        return 0;
    if (!outbuf || !*outbuf || !outleft)
        return fail(E2BIG);
    n = *inleft;
    if (n > 0x3fffffff)
        return fail(E2BIG);

    if (cd->codepage == CP_LATIN1_DIRECT) {
        /* ISO-8859-1 maps every byte to the code point of the same value. */
        const unsigned char *s = (const unsigned char *)*inbuf;
        unsigned char *d = (unsigned char *)*outbuf;
        size_t i;
        need = 0;
        for (i = 0; i < n; i++)
            need += s[i] < 0x80 ? 1 : 2;
        if (need > *outleft)
            return fail(E2BIG);
        for (i = 0; i < n; i++) {
            if (s[i] < 0x80) {
                *d++ = s[i];
            } else {
                *d++ = (unsigned char)(0xC0 | (s[i] >> 6));
                *d++ = (unsigned char)(0x80 | (s[i] & 0x3F));
            }
        }
    } else {
        int wide_len = MultiByteToWideChar(cd->codepage, MB_ERR_INVALID_CHARS,
                                           *inbuf, (int)n, NULL, 0);
        if (wide_len <= 0)
            return fail(EILSEQ);
        if (cd->codepage == CP_UTF8) {
            /* Valid UTF-8 in, the same bytes out. */
            need = n;
            if (need > *outleft)
                return fail(E2BIG);
            memcpy(*outbuf, *inbuf, n);
        } else {
            WCHAR *wide = (WCHAR *)malloc((size_t)wide_len * sizeof *wide);
            int utf8_len;
            if (!wide)
                return fail(ENOMEM);
            MultiByteToWideChar(cd->codepage, MB_ERR_INVALID_CHARS, *inbuf, (int)n,
                                wide, wide_len);
            if (lands_in_private_use(wide, wide_len)) {
                free(wide);
                return fail(EILSEQ);
            }
            utf8_len = WideCharToMultiByte(CP_UTF8, 0, wide, wide_len, NULL, 0, NULL, NULL);
            if (utf8_len <= 0) {
                free(wide);
                return fail(EILSEQ);
            }
            need = (size_t)utf8_len;
            if (need > *outleft) {
                free(wide);
                return fail(E2BIG);
            }
            WideCharToMultiByte(CP_UTF8, 0, wide, wide_len, *outbuf, utf8_len, NULL, NULL);
            free(wide);
        }
    }
    *inbuf += n;
    *inleft = 0;
    *outbuf += need;
    *outleft -= need;
    return 0;
}
