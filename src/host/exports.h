#pragma once
// An export the host finds by name with dlsym: C linkage and visible outside the library. The
// version script of the library names the ones it lets out.
#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))
