/* zarnet-shaderc: compiles one HLSL source file to DXBC bytecode.
 *
 * Usage:
 *   zarnet-shaderc.exe -T <profile> -E <entry> [-D NAME[=VALUE]]... [-I dir]...
 *                      [-Zpr | -Zpc] [-Fc <listing.asm>] -o <out.dxbc> <in.hlsl>
 *
 * The compiler itself is vkd3d-shader's HLSL front end and SM4/SM5 back end,
 * linked statically. This file only handles the command line, file I/O and
 * #include resolution:
 *   #include "x"  looks next to the including file first, then in each -I dir;
 *   #include <x>  looks in each -I dir, then next to the main source file.
 *
 * Messages from the compiler (file:line:column: Ennnn: text) go to stderr.
 * Exit code 0 on success, 1 on a compile or I/O error, 2 on a usage error.
 * On failure no output file is left behind: a stale one from an earlier run is
 * removed, and a successful result is written to a temporary file first and
 * renamed into place, so a half-written file never appears under the output name.
 */

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vkd3d_shader.h>

/* Turns the command line into one vkd3d_shader_compile call and writes the resulting bytecode,
   with an optional listing, to disk. main parses the options, loads the source and hands the
   library two callbacks, which read include files through a shared include_context. open_include
   records the text and directory of each file it loads, and close_include drops that record and
   frees the text. Both output files go through write_output, the listing first, so that the
   bytecode appears only once everything before it has worked. Allocation failure ends the process
   inside xrealloc, so callers never test for it. */
#define TOOL_NAME "zarnet-shaderc"

/* vkd3d's debug channel reads its level from this variable. */
const char *const vkd3d_dbg_env_name = "VKD3D_SHADER_DEBUG";

/* A growing array of string pointers. All fields zero is a valid empty list, which is how main
   starts both of its lists. */
struct string_list
{
    char **items;
    size_t count;
    size_t capacity;
};

/* One file handed to the compiler: the text is what the compiler sees as
 * "parent data" when that file includes another, so the text pointer is the key
 * that tells which directory a nested #include "..." is relative to. */
struct loaded_file
{
    const void *text;
    /* Allocated by directory_of and freed in close_include together with the text. */
    char *dir;
};

/* State passed to both include callbacks. main_dir and include_dirs are set once by main and only
   read afterwards, while the files array changes with each open and close. */
struct include_context
{
    const char *main_dir;
    const struct string_list *include_dirs;
    struct loaded_file *files;
    size_t file_count;
    size_t file_capacity;
};

/* Allocates when p is null, otherwise resizes. A size of zero is raised to 1 because realloc may
   return null for zero bytes, which would be mistaken here for running out of memory. */
static void *xrealloc(void *p, size_t size)
{
    void *q = realloc(p, size ? size : 1);

    if (!q)
    {
        fprintf(stderr, TOOL_NAME ": error: out of memory\n");
        exit(1);
    }
    return q;
}

static char *xstrdup(const char *s)
{
    size_t len = strlen(s) + 1;
    return memcpy(xrealloc(NULL, len), s, len);
}

/* Stores the pointer itself, not a copy, so the string must outlive the list. Capacity grows 0, 8,
   16, 32 and so on, and the array may move when it does. */
static void string_list_add(struct string_list *list, char *item)
{
    if (list->count == list->capacity)
    {
        list->capacity = list->capacity ? list->capacity * 2 : 8;
        list->items = xrealloc(list->items, list->capacity * sizeof(*list->items));
    }
    list->items[list->count++] = item;
}

static bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

/* A drive letter with a colon is enough, so "C:x.hlsl" counts as absolute along with "C:/x.hlsl"
   and "/x.hlsl": prefixing a directory to any of them would give an invalid or different path. An
   empty string fails at path[0], before path[1] is read. */
static bool is_absolute_path(const char *path)
{
    if (is_separator(path[0]))
        return true;
    return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))
            && path[1] == ':';
}

/* Directory part of a path, "" for a bare file name, else ending in a separator. */
static char *directory_of(const char *path)
{
    size_t len = strlen(path);
    char *dir;

    /* Cuts back to just after the last separator: "src/a.hlsl" gives "src/". The second test stops
       at a drive prefix, so "C:a.hlsl" gives "C:" and not "". */
    while (len && !is_separator(path[len - 1]) && !(len == 2 && path[1] == ':'))
        --len;
    dir = xrealloc(NULL, len + 1);
    memcpy(dir, path, len);
    dir[len] = 0;
    return dir;
}

/* Returns a new string that the caller must free: "inc" and "a.h" give "inc/a.h". */
static char *join_path(const char *dir, const char *name)
{
    size_t dir_len = strlen(dir), name_len = strlen(name);
    /* An empty directory gets no separator, since "/a.h" would point at the root and not at the
       current directory. Nor does one ending in a colon, because "C:a.h" and "C:/a.h" are
       different files. */
    bool need_separator = dir_len && !is_separator(dir[dir_len - 1]) && dir[dir_len - 1] != ':';
    char *path = xrealloc(NULL, dir_len + need_separator + name_len + 1);

    memcpy(path, dir, dir_len);
    if (need_separator)
        path[dir_len] = '/';
    memcpy(path + dir_len + need_separator, name, name_len + 1);
    return path;
}

/* Reads a whole file. Returns false with errno set on failure. */
static bool read_file(const char *path, void **data, size_t *size)
{
    size_t capacity = 0, length = 0, got;
    char *buffer = NULL;
    FILE *f;

    if (!(f = fopen(path, "rb")))
        return false;
    for (;;)
    {
        /* Growing before the read keeps the requested length above zero. A request for zero bytes
           would return 0 and look like the end of the file. */
        if (length == capacity)
        {
            capacity = capacity ? capacity * 2 : 16384;
            /* The extra byte leaves room for the terminator even when the file fills the capacity
               exactly, as one of 16384 bytes does. */
            buffer = xrealloc(buffer, capacity + 1);
        }
        got = fread(buffer + length, 1, capacity - length, f);
        length += got;
        if (got == 0)
            break;
    }
    /* fread returns 0 both at the end of the file and on an error, so only ferror tells them
       apart. */
    if (ferror(f))
    {
        /* Saved first because fclose and free may change errno, which the caller prints. */
        int saved = errno ? errno : EIO;
        fclose(f);
        free(buffer);
        errno = saved;
        return false;
    }
    fclose(f);
    if (!buffer)
        buffer = xrealloc(NULL, 1);
    /* The terminator is not counted in the reported size. */
    buffer[length] = 0;
    *data = buffer;
    *size = length;
    return true;
}

/* Takes ownership of dir; text remains shared with the compiler until close_include frees it. */
static void remember_file(struct include_context *ctx, const void *text, char *dir)
{
    if (ctx->file_count == ctx->file_capacity)
    {
        ctx->file_capacity = ctx->file_capacity ? ctx->file_capacity * 2 : 8;
        ctx->files = xrealloc(ctx->files, ctx->file_capacity * sizeof(*ctx->files));
    }
    ctx->files[ctx->file_count].text = text;
    ctx->files[ctx->file_count].dir = dir;
    ++ctx->file_count;
}

/* Finds the directory by comparing addresses, not contents, so two includes with identical text
   stay distinct. The main source is never recorded, so its own includes, like a null parent, fall
   through to main_dir. */
static const char *directory_of_parent(const struct include_context *ctx, const char *parent_data)
{
    size_t i;

    if (parent_data)
    {
        for (i = ctx->file_count; i--;)
        {
            if (ctx->files[i].text == parent_data)
                return ctx->files[i].dir;
        }
    }
    return ctx->main_dir;
}

/* Frees path whether or not the file opens, which lets callers pass a freshly built string
   directly. On success out->code is the same pointer that was just recorded, and close_include
   relies on that match. */
static bool try_open(struct include_context *ctx, char *path, struct vkd3d_shader_code *out)
{
    void *data;
    size_t size;

    if (!read_file(path, &data, &size))
    {
        free(path);
        return false;
    }
    remember_file(ctx, data, directory_of(path));
    free(path);
    out->code = data;
    out->size = size;
    return true;
}

/* With main source "fx/main.hlsl", a local include of "lib/a.h" is first tried as "fx/lib/a.h". If
   that opens, a local "b.h" inside it is first tried as "fx/lib/b.h". A file that cannot be read
   for whatever reason counts as not found, and the search moves on. */
static int open_include(const char *filename, bool local, const char *parent_data,
        void *context, struct vkd3d_shader_code *out)
{
    struct include_context *ctx = context;
    size_t i;

    /* An absolute name is tried once, with no search. It is copied because try_open frees its path
       and filename belongs to the compiler. */
    if (is_absolute_path(filename))
        return try_open(ctx, xstrdup(filename), out) ? VKD3D_OK : VKD3D_ERROR;

    if (local && try_open(ctx, join_path(directory_of_parent(ctx, parent_data), filename), out))
        return VKD3D_OK;
    /* Directories are tried in command-line order, so the first -I that holds the file wins. */
    for (i = 0; i < ctx->include_dirs->count; ++i)
    {
        if (try_open(ctx, join_path(ctx->include_dirs->items[i], filename), out))
            return VKD3D_OK;
    }
    if (!local && try_open(ctx, join_path(ctx->main_dir, filename), out))
        return VKD3D_OK;
    return VKD3D_ERROR;
}

static void close_include(const struct vkd3d_shader_code *code, void *context)
{
    struct include_context *ctx = context;
    size_t i;

    for (i = ctx->file_count; i--;)
    {
        if (ctx->files[i].text == code->code)
        {
            free(ctx->files[i].dir);
            /* The last entry fills the gap, so the array stays dense but not in order: closing
               entry 0 of three moves entry 2 into its place. The entry must go before its text is
               freed, or a later allocation at the same address could match a stale directory. */
            ctx->files[i] = ctx->files[--ctx->file_count];
            break;
        }
    }
    free((void *)code->code);
}

static void usage(FILE *stream)
{
    fputs("usage: " TOOL_NAME " -T <profile> -E <entry> [-D NAME[=VALUE]]... [-I dir]...\n"
          "       [-Zpr | -Zpc] [-Fc <listing.asm>] -o <out.dxbc> <in.hlsl>\n"
          "  -T <profile>   target profile: vs_4_0, ps_4_0, ps_4_1, ... (SM4 / SM5 only)\n"
          "  -E <entry>     entry point function\n"
          "  -D NAME=VALUE  define a preprocessor macro (VALUE defaults to 1)\n"
          "  -I <dir>       add a directory to the #include search path\n"
          "  -Zpr / -Zpc    pack matrices row-major / column-major (default column-major)\n"
          "  -Fc <file>     also write an assembly listing of the bytecode\n"
          "  -o <file>      output file (DXBC container)\n"
          "  --version      print the compiler library version\n", stream);
}

/* Accepts "-X value" and "-Xvalue". */
static const char *option_value(int argc, char **argv, int *i, const char *option)
{
    size_t len = strlen(option);

    /* Text after the option name is the value: "-Tps_4_0" gives "ps_4_0". */
    if (argv[*i][len])
        return argv[*i] + len;
    if (*i + 1 >= argc)
    {
        fprintf(stderr, TOOL_NAME ": error: option %s needs a value\n", option);
        usage(stderr);
        exit(2);
    }
    /* Advances the caller's index past the separate value, so the loop in main does not parse it
       again as an argument. */
    return argv[++*i];
}

/* The output is a DXBC container only for shader model 4 and 5 profiles. */
static bool profile_gives_dxbc(const char *profile)
{
    static const char *const stages[] = {"vs_", "ps_", "gs_", "hs_", "ds_", "cs_"};
    size_t i;

    for (i = 0; i < sizeof(stages) / sizeof(stages[0]); ++i)
    {
        /* The characters are tested left to right and a terminator fails its test, so a short
           string such as "ps_4" is never read past its end. "ps_4_0" passes and "ps_3_0" does not.
           Text after the minor digit is not examined. */
        if (!strncmp(profile, stages[i], 3))
            return (profile[3] == '4' || profile[3] == '5') && profile[4] == '_'
                    && profile[5] >= '0' && profile[5] <= '9';
    }
    return false;
}

static void print_messages(const char *messages)
{
    size_t len;

    if (!messages || !*messages)
        return;
    len = strlen(messages);
    fputs(messages, stderr);
    if (messages[len - 1] != '\n')
        fputc('\n', stderr);
}

/* Writes to "<path>.tmp" and then renames it. Used for both bytecode and listing, so it treats the
   data as raw bytes. */
static bool write_output(const char *path, const struct vkd3d_shader_code *code)
{
    /* Room for ".tmp" and the terminator: 4 + 1 bytes. */
    char *temp = xrealloc(NULL, strlen(path) + 5);
    bool ok;
    FILE *f;

    sprintf(temp, "%s.tmp", path);
    if (!(f = fopen(temp, "wb")))
    {
        fprintf(stderr, TOOL_NAME ": error: cannot write %s: %s\n", temp, strerror(errno));
        free(temp);
        return false;
    }
    ok = fwrite(code->code, 1, code->size, f) == code->size;
    /* Buffered data may reach the disk only in fclose, so its result counts too. It stands first
       in the expression so that the file is closed even after a short write. */
    ok = !fclose(f) && ok;
    if (ok)
    {
        /* On Windows rename fails if the target exists, so the old file has to go first. */
        remove(path);
        ok = !rename(temp, path);
    }
    if (!ok)
    {
        fprintf(stderr, TOOL_NAME ": error: cannot write %s: %s\n", path, strerror(errno));
        remove(temp);
    }
    free(temp);
    return ok;
}

/* Disassembles the bytecode that was just built into a text listing. */
static bool write_listing(const char *path, const struct vkd3d_shader_code *dxbc, const char *source_name)
{
    struct vkd3d_shader_compile_option option = {VKD3D_SHADER_COMPILE_OPTION_FORMATTING,
            VKD3D_SHADER_COMPILE_OPTION_FORMATTING_INDENT | VKD3D_SHADER_COMPILE_OPTION_FORMATTING_HEADER
            | VKD3D_SHADER_COMPILE_OPTION_FORMATTING_IO_SIGNATURES};
    struct vkd3d_shader_code text = {0};
    struct vkd3d_shader_compile_info info;
    char *messages = NULL;
    bool ok;
    int ret;

    memset(&info, 0, sizeof(info));
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    /* Copies only the pointer and size; the bytecode still belongs to the caller. */
    info.source = *dxbc;
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_D3D_ASM;
    info.options = &option;
    info.option_count = 1;
    info.log_level = VKD3D_SHADER_LOG_WARNING;
    info.source_name = source_name;

    ret = vkd3d_shader_compile(&info, &text, &messages);
    print_messages(messages);
    vkd3d_shader_free_messages(messages);
    if (ret < 0)
    {
        fprintf(stderr, TOOL_NAME ": error: disassembling %s failed (vkd3d error %d)\n", source_name, ret);
        return false;
    }
    ok = write_output(path, &text);
    vkd3d_shader_free_shader_code(&text);
    return ok;
}

int main(int argc, char **argv)
{
    const char *profile = NULL, *entry = NULL, *output = NULL, *input = NULL, *listing = NULL;
    struct vkd3d_shader_compile_option options[2];
    struct vkd3d_shader_hlsl_source_info hlsl_info;
    struct vkd3d_shader_preprocess_info preprocess_info;
    struct vkd3d_shader_compile_info info;
    struct vkd3d_shader_macro *macros = NULL;
    struct string_list defines = {0}, include_dirs = {0};
    struct include_context include_ctx = {0};
    struct vkd3d_shader_code dxbc = {0};
    unsigned int option_count = 0;
    /* Zero means that neither -Zpr nor -Zpc was given, and then no packing option is passed to the
       library. If both appear, the later one wins. */
    int matrix_order = 0;
    char *messages = NULL;
    void *source;
    size_t source_size, i;
    /* Starts as failure; only the branch where every file has been written sets it to 0. */
    int ret, exit_code = 1;

    /* Keep "\n" as "\n" in the messages a build log captures. */
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    /* Only the library's internal errors, not its FIXME notes, unless asked for. */
    if (!getenv(vkd3d_dbg_env_name))
        _putenv("VKD3D_SHADER_DEBUG=err");

    for (int a = 1; a < argc; ++a)
    {
        const char *arg = argv[a];

        if (!strcmp(arg, "--version"))
        {
            printf(TOOL_NAME " (%s)\n", vkd3d_shader_get_version(NULL, NULL));
            return 0;
        }
        if (!strcmp(arg, "-h") || !strcmp(arg, "--help") || !strcmp(arg, "-?"))
        {
            usage(stdout);
            return 0;
        }
        /* Options with a value are matched by prefix so that the joined form works. Repeating -T,
           -E, -Fc or -o replaces the earlier value, while -D and -I accumulate. */
        if (!strncmp(arg, "-T", 2))
            profile = option_value(argc, argv, &a, "-T");
        else if (!strncmp(arg, "-E", 2))
            entry = option_value(argc, argv, &a, "-E");
        else if (!strncmp(arg, "-D", 2))
            string_list_add(&defines, xstrdup(option_value(argc, argv, &a, "-D")));
        else if (!strncmp(arg, "-I", 2))
            string_list_add(&include_dirs, xstrdup(option_value(argc, argv, &a, "-I")));
        else if (!strcmp(arg, "-Zpr"))
            matrix_order = VKD3D_SHADER_COMPILE_OPTION_PACK_MATRIX_ROW_MAJOR;
        else if (!strcmp(arg, "-Zpc"))
            matrix_order = VKD3D_SHADER_COMPILE_OPTION_PACK_MATRIX_COLUMN_MAJOR;
        else if (!strncmp(arg, "-Fc", 3))
            listing = option_value(argc, argv, &a, "-Fc");
        else if (!strncmp(arg, "-o", 2))
            output = option_value(argc, argv, &a, "-o");
        else if (arg[0] == '-' && arg[1])
        {
            /* A lone "-" does not get here: it is taken as the input file name. */
            fprintf(stderr, TOOL_NAME ": error: unknown option %s\n", arg);
            usage(stderr);
            return 2;
        }
        else if (input)
        {
            fprintf(stderr, TOOL_NAME ": error: more than one input file (%s, %s)\n", input, arg);
            return 2;
        }
        else
            input = arg;
    }

    if (!profile || !entry || !output || !input)
    {
        fprintf(stderr, TOOL_NAME ": error: missing %s\n", !profile ? "-T <profile>"
                : !entry ? "-E <entry>" : !output ? "-o <output>" : "input file");
        usage(stderr);
        return 2;
    }
    /* Checked before the old outputs are removed, so a rejected profile leaves them in place. */
    if (!profile_gives_dxbc(profile))
    {
        fprintf(stderr, TOOL_NAME ": error: profile %s does not produce DXBC;"
                " use a shader model 4 or 5 profile such as vs_4_0 or ps_4_0\n", profile);
        return 2;
    }

    /* Whatever happens next, an old output must not pass for this run's result. */
    remove(output);
    if (listing)
        remove(listing);

    if (!read_file(input, &source, &source_size))
    {
        fprintf(stderr, TOOL_NAME ": error: cannot read %s: %s\n", input, strerror(errno));
        return 1;
    }

    if (defines.count)
        macros = xrealloc(NULL, defines.count * sizeof(*macros));
    for (i = 0; i < defines.count; ++i)
    {
        /* Splits at the first "=" only: "A=1" gives A and "1", "A=b=c" gives A and "b=c", "A="
           gives an empty value, and a plain "A" gives "1". "=1" has no name and is refused. */
        char *eq = strchr(defines.items[i], '=');

        if (eq == defines.items[i])
        {
            fprintf(stderr, TOOL_NAME ": error: -D needs a macro name: -D%s\n", defines.items[i]);
            return 2;
        }
        /* Name and value point into the string held by defines, which therefore has to stay
           allocated until the compile is done. */
        macros[i].name = defines.items[i];
        if (eq)
        {
            *eq = 0;
            macros[i].value = eq + 1;
        }
        else
        {
            macros[i].value = "1";
        }
    }

    include_ctx.main_dir = directory_of(input);
    include_ctx.include_dirs = &include_dirs;

    /* The library finds the settings through a chain of next pointers: info leads to hlsl_info,
       which leads to preprocess_info. Clearing each structure first leaves unused fields zero and
       ends the chain here with a null next. */
    memset(&preprocess_info, 0, sizeof(preprocess_info));
    preprocess_info.type = VKD3D_SHADER_STRUCTURE_TYPE_PREPROCESS_INFO;
    preprocess_info.macros = macros;
    preprocess_info.macro_count = (unsigned int)defines.count;
    preprocess_info.pfn_open_include = open_include;
    preprocess_info.pfn_close_include = close_include;
    preprocess_info.include_context = &include_ctx;

    memset(&hlsl_info, 0, sizeof(hlsl_info));
    hlsl_info.type = VKD3D_SHADER_STRUCTURE_TYPE_HLSL_SOURCE_INFO;
    hlsl_info.next = &preprocess_info;
    hlsl_info.entry_point = entry;
    hlsl_info.profile = profile;

    /* The API version is always passed and the matrix order only on request, so the two slots of
       the array are enough. */
    options[option_count].name = VKD3D_SHADER_COMPILE_OPTION_API_VERSION;
    options[option_count++].value = VKD3D_SHADER_API_VERSION_1_14;
    if (matrix_order)
    {
        options[option_count].name = VKD3D_SHADER_COMPILE_OPTION_PACK_MATRIX_ORDER;
        options[option_count++].value = matrix_order;
    }

    memset(&info, 0, sizeof(info));
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &hlsl_info;
    info.source.code = source;
    info.source.size = source_size;
    info.source_type = VKD3D_SHADER_SOURCE_HLSL;
    info.target_type = VKD3D_SHADER_TARGET_DXBC_TPF;
    info.options = options;
    info.option_count = option_count;
    info.log_level = VKD3D_SHADER_LOG_INFO;
    info.source_name = input;

    /* The include callbacks run during this call, so include_ctx, the macros and the source must
       all stay valid until it returns. */
    ret = vkd3d_shader_compile(&info, &dxbc, &messages);
    print_messages(messages);
    vkd3d_shader_free_messages(messages);

    if (ret < 0)
    {
        fprintf(stderr, TOOL_NAME ": error: compiling %s (%s, entry %s) failed (vkd3d error %d)\n",
                input, profile, entry, ret);
    }
    else if (dxbc.size < 32 || memcmp(dxbc.code, "DXBC", 4))
    {
        fprintf(stderr, TOOL_NAME ": error: the compiler returned no DXBC container for %s\n", input);
    }
    else if ((!listing || write_listing(listing, &dxbc, input)) && write_output(output, &dxbc))
    {
        /* Reached only when the listing, if requested, was written first and the bytecode after
           it. A failed listing therefore means that no bytecode file is written at all. */
        exit_code = 0;
    }
    else if (listing)
    {
        /* The listing may already be in place when writing the bytecode fails, and it must not
           remain without its output. */
        remove(listing);
    }

    vkd3d_shader_free_shader_code(&dxbc);
    free(source);
    return exit_code;
}
