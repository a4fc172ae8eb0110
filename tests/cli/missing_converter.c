/* Preloaded into the tool by the tests: iconv_open fails for the charset
 * named by TEXTCONV_TEST_MISSING_CONVERTER, as on a system without it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

iconv_t iconv_open(const char *to, const char *from) {
    static iconv_t (*real)(const char *, const char *);
    if (!real) real = (iconv_t(*)(const char *, const char *))dlsym(RTLD_NEXT, "iconv_open");
    const char *missing = getenv("TEXTCONV_TEST_MISSING_CONVERTER");
    if (missing && (strcmp(to, missing) == 0 || strcmp(from, missing) == 0)) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    return real(to, from);
}
