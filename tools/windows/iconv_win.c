/* iconv over the Windows code page API, for the spreadsheet reader's text conversions on
   Windows (Debian has no Windows build of an iconv library). Whole strings only: freexl
   converts a cell's text in one call. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Converts text between two code pages by way of UTF-16, the form the Windows API works in.
   iconv_open resolves both names to code page numbers and keeps them in a heap-allocated struct
   conv, which iconv reads on each call and iconv_close frees. The number 1200 marks UTF-16LE,
   which is copied directly instead of passing through the API. */
typedef void* iconv_t;

struct conv { UINT from, to; };

/* Compares names without regard to ASCII case and returns 0 for an unknown one. Numbered families
   are computed: "iso-8859-2" gives 28590 + 2 = 28592, "windows-1250" gives 1250. */
static UINT codepage(const char* name)
{
    char n[32];
    size_t i = 0;
    for (; name[i] && i < sizeof n - 1; ++i)
        n[i] = (char)((name[i] >= 'a' && name[i] <= 'z') ? name[i] - 32 : name[i]);
    n[i] = 0;
    if (!strcmp(n, "UTF-8") || !strcmp(n, "UTF8")) return CP_UTF8;
    if (!strcmp(n, "UTF-16LE") || !strcmp(n, "UCS-2LE")) return 1200;
    if (!strcmp(n, "ASCII") || !strcmp(n, "US-ASCII")) return 20127;
    if (!strcmp(n, "MACROMAN") || !strcmp(n, "MACINTOSH")) return 10000;
    if (!strncmp(n, "ISO-8859-", 9)) return 28590 + (UINT)atoi(n + 9);
    if (!strncmp(n, "WINDOWS-", 8)) return (UINT)atoi(n + 8);
    if (!strncmp(n, "CP", 2)) return (UINT)atoi(n + 2);
    return 0;
}

__declspec(dllexport) iconv_t iconv_open(const char* tocode, const char* fromcode)
{
    struct conv* c;
    UINT to = codepage(tocode), from = codepage(fromcode);
    /* UTF-8 stands in for 1200 in this check, since IsValidCodePage does not accept UTF-16LE for
       native programs. */
    if (!to || !from || !IsValidCodePage(to == 1200 ? CP_UTF8 : to) || !IsValidCodePage(from == 1200 ? CP_UTF8 : from)) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    c = (struct conv*)malloc(sizeof *c);
    c->from = from;
    c->to = to;
    return c;
}

__declspec(dllexport) size_t iconv(iconv_t cd, char** inbuf, size_t* inleft, char** outbuf, size_t* outleft)
{
    struct conv* c = (struct conv*)cd;
    wchar_t* wide;
    int nw, nout;
    /* A null input is iconv's request to reset the shift state; none is kept between calls, so
       there is nothing to do. */
    if (!inbuf || !*inbuf || *inleft == 0)
        return 0;
    if (c->from == 1200) {
        nw = (int)(*inleft / 2);
        wide = (wchar_t*)malloc(sizeof(wchar_t) * (nw + 1));
        memcpy(wide, *inbuf, sizeof(wchar_t) * nw);
    } else {
        /* The first call only measures the length in UTF-16 units; the second one fills the
           buffer. */
        nw = MultiByteToWideChar(c->from, 0, *inbuf, (int)*inleft, NULL, 0);
        if (nw <= 0) { errno = EILSEQ; return (size_t)-1; }
        wide = (wchar_t*)malloc(sizeof(wchar_t) * (nw + 1));
        MultiByteToWideChar(c->from, 0, *inbuf, (int)*inleft, wide, nw);
    }
    if (c->to == 1200) {
        nout = nw * 2;
        /* Leaves through here before any pointer or count has moved, so the caller can retry with
           a larger buffer. Three units need 6 bytes. */
        if ((size_t)nout > *outleft) { free(wide); errno = E2BIG; return (size_t)-1; }
        memcpy(*outbuf, wide, (size_t)nout);
    } else {
        nout = WideCharToMultiByte(c->to, 0, wide, nw, NULL, 0, NULL, NULL);
        if (nout < 0 || (size_t)nout > *outleft) { free(wide); errno = E2BIG; return (size_t)-1; }
        WideCharToMultiByte(c->to, 0, wide, nw, *outbuf, nout, NULL, NULL);
    }
    free(wide);
    *inbuf += *inleft;
    *inleft = 0;
    *outbuf += nout;
    *outleft -= (size_t)nout;
    return 0;
}

__declspec(dllexport) int iconv_close(iconv_t cd)
{
    free(cd);
    return 0;
}

/* freexl's configure wants libcharset's call; the answer is the ANSI code page's name. */
__declspec(dllexport) const char* locale_charset(void)
{
    /* Filled on the first call and owned by this function, so callers must not free it. Code page
       1250 gives "CP1250", a name codepage() maps back to 1250. */
    static char name[16];
    if (!name[0])
        snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}
