#pragma once
// <windows.h> as every Windows backend includes it: lean, and without the
// min and max macros. Include last, after Qt and our own headers: it
// defines macros such as ERROR that clash with their names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
