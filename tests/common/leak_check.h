// VRTEST_LSAN is defined when the tests run under AddressSanitizer, whose
// leak checker a test may then call (__lsan_do_recoverable_leak_check).
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VRTEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VRTEST_LSAN 1
#endif
#ifdef VRTEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif
