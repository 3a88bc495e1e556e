/* Calls one of a host's buffer routines (by its symbol in the host's shared library) on
 * destinations of every 4-byte alignment within a 64-byte line, sources of every 16-byte
 * alignment and lengths that are and are not multiples of 16, inside a zeroed region, and counts
 * the floats the routine writes outside [dst, dst + n). Exit status 1 when any call writes
 * outside, 0 when none does, 2 when the library or symbol is missing.
 *
 *   cc -O1 -rdynamic -o mix-overrun tools/host-checks/mix-overrun.c -ldl
 *   ./mix-overrun LIBRARY SYMBOL [mix|gain|copy]
 *
 * e.g. ./mix-overrun /usr/lib/ardour7/libardour.so.3 _Z31x86_avx512f_mix_buffers_no_gainPfPKfj
 * (LD_LIBRARY_PATH=/usr/lib/ardour7 for the library's own dependencies). */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* The host library refers to these from its executable; a probe that only calls a buffer routine
 * never reaches them. */
void _Z10vstfx_exitv (void) {}
void _Z10vstfx_initPv (void) {}
void _Z20vstfx_destroy_editorP9_VSTState (void) {}

typedef void (*mix_fn) (float*, const float*, unsigned);
typedef void (*gain_fn) (float*, const float*, unsigned, float);

enum { region_floats = 8192, guard_floats = 64 };
static float region[region_floats] __attribute__ ((aligned (64)));
static float source[region_floats] __attribute__ ((aligned (64)));

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf (stderr, "usage: %s LIBRARY SYMBOL [mix|gain|copy]\n", argv[0]);
        return 2;
    }
    void* library = dlopen (argv[1], RTLD_LAZY);
    if (library == NULL)
    {
        fprintf (stderr, "%s\n", dlerror());
        return 2;
    }
    void* symbol = dlsym (library, argv[2]);
    if (symbol == NULL)
    {
        fprintf (stderr, "no symbol %s\n", argv[2]);
        return 2;
    }
    const char* kind = argc > 3 ? argv[3] : "mix";
    const unsigned lengths[] = { 1024, 752, 272, 384, 112, 122, 630, 31, 17, 1 };
    int outside_calls = 0;

    for (int i = 0; i < region_floats; ++i)
        source[i] = 1.0f;

    for (int dst_align = 0; dst_align < 64; dst_align += 4)
        for (int src_align = 0; src_align < 64; src_align += 16)
            for (size_t k = 0; k < sizeof lengths / sizeof lengths[0]; ++k)
            {
                const unsigned n = lengths[k];
                memset (region, 0, sizeof region);
                float* dst = (float*) ((char*) region + 4 * guard_floats * sizeof (float) + dst_align);
                const float* src = (const float*) ((const char*) source + src_align);

                if (strcmp (kind, "gain") == 0)
                    ((gain_fn) symbol) (dst, src, n, 1.0f);
                else
                    ((mix_fn) symbol) (dst, src, n);

                int past = 0, before = 0;
                for (int i = 0; i < guard_floats; ++i)
                    if (dst[n + (unsigned) i] != 0.0f)
                        past = i + 1;
                for (int i = 1; i <= guard_floats; ++i)
                    if (dst[-i] != 0.0f)
                        before = i;
                if (past != 0 || before != 0)
                {
                    ++outside_calls;
                    printf ("dst %% 64 = %2d, src %% 64 = %2d, n = %4u: %d float(s) written past the end, %d before the start\n",
                            dst_align, src_align, n, past, before);
                }
            }

    printf ("%s: %d call(s) wrote outside [dst, dst + n)\n", argv[2], outside_calls);
    return outside_calls != 0 ? 1 : 0;
}
