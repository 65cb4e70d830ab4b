// SPDX-License-Identifier: BSD-3-Clause
// Stands in for an expat with reparse deferral, preloaded beside the real
// one, which lacks it on this machine or not: it has the switch, and counts
// the parsers it is turned off for.
#include <expat.h>

static int turnedOff = 0;

XML_Bool XML_SetReparseDeferralEnabled(XML_Parser parser, XML_Bool enabled) {
    if (parser != 0 && enabled == XML_FALSE) ++turnedOff;
    return XML_TRUE;
}

int gridquillFakeDeferralTurnedOff(void) {
    return turnedOff;
}
