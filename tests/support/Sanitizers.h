#pragma once
// QB_THREAD_SANITIZER is defined in builds under ThreadSanitizer. It brings its own allocation
// functions, which a program cannot replace as well: tests that count or size allocations
// skip themselves there.
#if defined(__SANITIZE_THREAD__)
#define QB_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QB_THREAD_SANITIZER 1
#endif
#endif
