/* SPDX-License-Identifier: BSD-3-Clause */
/* Compiled with the parent's own settings, which gridquill must leave alone:
 * no NDEBUG unless the parent's build type asks for it, and no warning
 * options (the unused variable below would be reported under -Wall). */
#if defined(NDEBUG) && !defined(PARENT_WANTS_NDEBUG)
#error "NDEBUG is defined: the parent's build type or flags were changed"
#endif

int parent_flags_check(void);
int parent_flags_check(void) {
    int parent_unused_variable;
    return 0;
}
