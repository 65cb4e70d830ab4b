// SPDX-License-Identifier: BSD-3-Clause
// Run with LD_PRELOAD of the preload library and the stand-in expat switch:
// each of expat's three parser constructors, called as a program calls
// them, gives a working parser with deferral turned off.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <expat.h>
#include <stdio.h>
#include <string.h>

static int starts = 0;

static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
    (void)data;
    (void)attributes;
    if (strcmp(name, "AppendedData") == 0 || strstr(name, "AppendedData") != NULL) ++starts;
}

static int parses(XML_Parser parser) {
    static const char doc[] = "<VTKFile><AppendedData encoding=\"raw\"/></VTKFile>";
    XML_SetStartElementHandler(parser, start);
    const int good = XML_Parse(parser, doc, (int)strlen(doc), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return good;
}

int main(void) {
    void* found = dlsym(RTLD_DEFAULT, "gridquillFakeDeferralTurnedOff");
    int (*turnedOff)(void) = NULL;
    memcpy(&turnedOff, &found, sizeof turnedOff);
    if (turnedOff == NULL) {
        fprintf(stderr, "the stand-in expat switch is not preloaded\n");
        return 1;
    }
    int failures = 0;
    if (!parses(XML_ParserCreate(NULL))) ++failures;
    if (turnedOff() != 1) ++failures;
    if (!parses(XML_ParserCreateNS(NULL, '|'))) ++failures;
    if (turnedOff() != 2) ++failures;
    if (!parses(XML_ParserCreate_MM(NULL, NULL, NULL))) ++failures;
    // XML_ParserCreate_MM may be reached from inside expat too: at least
    // once more, never less.
    if (turnedOff() < 3) ++failures;
    if (starts != 3) ++failures;
    printf("parsers with deferral off: %d, AppendedData starts seen: %d\n", turnedOff(), starts);
    return failures == 0 ? 0 : 1;
}
