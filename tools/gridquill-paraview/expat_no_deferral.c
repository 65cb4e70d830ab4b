// SPDX-License-Identifier: BSD-3-Clause
// libgridquill_expat_no_deferral.so: an LD_PRELOAD library that turns off
// expat's reparse deferral on every parser a program creates.
//
// expat 2.6.0 (and Debian 12's 2.5.0-1+deb12u6, which carries the change)
// defers the parsing of a large token until more input arrives. VTK's XML
// readers (ParaView 5.11's, VTK 9.1's unless patched) stop feeding the
// parser at the start tag of <AppendedData>, which then has not been
// reported yet: they feed on into the raw block and fail with "not
// well-formed (invalid token)" on any appended file larger than about
// 4 KB. With deferral off, expat reports the start tag at once, as before.
//
// Linux (glibc) only: it needs RTLD_NEXT. On an expat without the switch
// it does nothing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <expat.h>
#include <string.h>

typedef XML_Bool (*SetDeferral)(XML_Parser, XML_Bool);
typedef XML_Parser (*Create)(const XML_Char*);
typedef XML_Parser (*CreateNS)(const XML_Char*, XML_Char);
typedef XML_Parser (*CreateMM)(const XML_Char*, const XML_Memory_Handling_Suite*,
                               const XML_Char*);

// dlsym gives an object pointer; POSIX lets it hold a function's address,
// and memcpy converts it without the cast ISO C forbids.
#define LOOK_UP(handle, name, into)            \
    do {                                       \
        void* found_ = dlsym(handle, name);    \
        memcpy(&(into), &found_, sizeof(into)); \
    } while (0)

// Looked up by name, so that this builds against any expat's header and
// works with the expat found at run time.
static XML_Parser noDeferral(XML_Parser parser) {
    static SetDeferral set = 0;
    static int looked = 0;
    if (!looked) {
        LOOK_UP(RTLD_DEFAULT, "XML_SetReparseDeferralEnabled", set);
        looked = 1;
    }
    if (parser != 0 && set != 0) set(parser, XML_FALSE);
    return parser;
}

XML_Parser XML_ParserCreate(const XML_Char* encoding) {
    static Create next = 0;
    if (next == 0) LOOK_UP(RTLD_NEXT, "XML_ParserCreate", next);
    return next ? noDeferral(next(encoding)) : 0;
}

XML_Parser XML_ParserCreateNS(const XML_Char* encoding, XML_Char separator) {
    static CreateNS next = 0;
    if (next == 0) LOOK_UP(RTLD_NEXT, "XML_ParserCreateNS", next);
    return next ? noDeferral(next(encoding, separator)) : 0;
}

XML_Parser XML_ParserCreate_MM(const XML_Char* encoding, const XML_Memory_Handling_Suite* memory,
                               const XML_Char* separator) {
    static CreateMM next = 0;
    if (next == 0) LOOK_UP(RTLD_NEXT, "XML_ParserCreate_MM", next);
    return next ? noDeferral(next(encoding, memory, separator)) : 0;
}
