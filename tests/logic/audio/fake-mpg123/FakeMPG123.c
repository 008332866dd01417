/* A stand-in for libmpg123 with the entry points the MP3 component fetches. Its scan reports
   whatever length the test sets with fake_mpg123_set_length, and its decoding gives as many
   silent stereo frames as fake_mpg123_set_decoded says (the length unless set otherwise): the
   MP3 component can so be shown lengths that no real stream of the size it reads could have,
   and a stream that scans but decodes to nothing. */
#include <stddef.h>

#define EXPORT __declspec(dllexport)

struct mpg123_handle_struct
{
    int unused;
};

static struct mpg123_handle_struct handle;
static long length;
static long decoded = -1;
static long delivered;
static unsigned char silence[1152 * 4];
static const long rates[] = {44100};

EXPORT void fake_mpg123_set_length(long value) { length = value; }
/* Frames the decoding gives; -1: the length. */
EXPORT void fake_mpg123_set_decoded(long value) { decoded = value; }

EXPORT int mpg123_init(void) { return 0; }
EXPORT struct mpg123_handle_struct* mpg123_new(const char* decoder, int* error)
{
    (void)decoder;
    if (error)
        *error = 0;
    return &handle;
}
EXPORT void mpg123_delete(struct mpg123_handle_struct* h) { (void)h; }
EXPORT void mpg123_exit(void) {}
EXPORT int mpg123_param(struct mpg123_handle_struct* h, int parameter, long value, double floatValue)
{
    (void)h, (void)parameter, (void)value, (void)floatValue;
    return 0;
}
EXPORT void mpg123_rates(const long** list, size_t* count)
{
    *list = rates;
    *count = 1;
}
EXPORT int mpg123_format(struct mpg123_handle_struct* h, long rate, int channels, int encodings)
{
    (void)h, (void)rate, (void)channels, (void)encodings;
    return 0;
}
EXPORT int mpg123_open_feed(struct mpg123_handle_struct* h)
{
    (void)h;
    delivered = 0;
    return 0;
}
/* Every feed is taken. */
EXPORT int mpg123_feed(struct mpg123_handle_struct* h, const unsigned char* bytes, size_t count)
{
    (void)h, (void)bytes, (void)count;
    return 0;
}
/* Frames of up to 1 152 silent stereo samples until the decoded count is reached, then "need more". */
EXPORT int mpg123_decode_frame(struct mpg123_handle_struct* h, long* frame, unsigned char** audio, size_t* bytes)
{
    (void)h;
    const long total = decoded < 0 ? length : decoded;
    long count = total - delivered;
    if (count <= 0)
    {
        *audio = 0;
        *bytes = 0;
        return -10;
    }
    if (count > 1152)
        count = 1152;
    *frame = delivered / 1152;
    delivered += count;
    *audio = silence;
    *bytes = (size_t)count * 4;
    return 0;
}
EXPORT int mpg123_getformat(struct mpg123_handle_struct* h, long* rate, int* channels, int* encoding)
{
    (void)h;
    *rate = 44100;
    *channels = 2;
    *encoding = 0x40;
    return 0;
}
EXPORT int mpg123_scan(struct mpg123_handle_struct* h) { (void)h; return 0; }
EXPORT long mpg123_length(struct mpg123_handle_struct* h) { (void)h; return length; }
EXPORT int mpg123_open(struct mpg123_handle_struct* h, const char* path) { (void)h, (void)path; return 0; }
EXPORT int mpg123_open_handle(struct mpg123_handle_struct* h, void* user) { (void)h, (void)user; return 0; }
EXPORT int mpg123_replace_reader_handle(struct mpg123_handle_struct* h, void* read, void* seek, void* cleanup)
{
    (void)h, (void)read, (void)seek, (void)cleanup;
    return 0;
}
EXPORT int mpg123_close(struct mpg123_handle_struct* h) { (void)h; return 0; }
EXPORT int mpg123_info(struct mpg123_handle_struct* h, void* info) { (void)h, (void)info; return 0; }
