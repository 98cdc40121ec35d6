#pragma once

// Whether this test program was built with a sanitizer that keeps freed memory aside
// (AddressSanitizer's quarantine, ThreadSanitizer's shadow): resident-memory figures say
// nothing about the program's own use then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRINMOOR_SANITIZED_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRINMOOR_SANITIZED_MEMORY 1
#endif
#endif

namespace SanitizerBuild {
#ifdef BRINMOOR_SANITIZED_MEMORY
inline constexpr bool holdsFreedMemory = true;
#else
inline constexpr bool holdsFreedMemory = false;
#endif
} // namespace SanitizerBuild
