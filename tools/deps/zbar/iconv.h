/* The subset of iconv that zbar's QR text decoder uses, converting to UTF-8
   from the code pages Windows knows (see iconv_win32.c). The names are
   mapped into zbar's namespace so they cannot clash with a real iconv. */
#ifndef ZBAR_DEPS_ICONV_H
#define ZBAR_DEPS_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zbar_iconv_state *iconv_t;

#define iconv_open zbar_iconv_open
#define iconv zbar_iconv
#define iconv_close zbar_iconv_close

iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
