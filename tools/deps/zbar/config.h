/* Build configuration of the decoder-only zbar library (image scanner and
   symbol decoders; no video, window, processor, JPEG or D-Bus support).
   Mirrors what zbar's configure would write for a MinGW-w64 host with the
   default set of symbologies (PDF417 stays off, as upstream's default). */
#ifndef ZBAR_DEPS_CONFIG_H
#define ZBAR_DEPS_CONFIG_H

#define ZBAR_VERSION_MAJOR 0
#define ZBAR_VERSION_MINOR 23
#define ZBAR_VERSION_PATCH 92
#define LIB_VERSION_MAJOR 0
#define LIB_VERSION_MINOR 3
#define LIB_VERSION_REVISION 0

#define ENABLE_EAN 1
#define ENABLE_DATABAR 1
#define ENABLE_CODE128 1
#define ENABLE_CODE93 1
#define ENABLE_CODE39 1
#define ENABLE_CODABAR 1
#define ENABLE_I25 1
#define ENABLE_QRCODE 1
#define ENABLE_SQCODE 1
#define ENABLE_PDF417 0

#define HAVE_ERRNO_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_TIME_H 1
#define HAVE_UNISTD_H 1

#endif
