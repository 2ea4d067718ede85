// Work sizes of the long randomised and large-table tests.  Under the
// sanitizers every step costs many times more, so that build runs a smaller
// share of the same work: the same paths and checks, fewer repetitions.  The
// default build runs each test whole.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KSTEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KSTEST_UNDER_SANITIZER 1
#endif
#endif

namespace kstest {

#ifdef KSTEST_UNDER_SANITIZER
inline constexpr int kSanitizerShare = 5;
#else
inline constexpr int kSanitizerShare = 1;
#endif

// `full` in the default build, a fifth of it under the sanitizers.
constexpr int Scaled(int full) { return full / kSanitizerShare; }

}  // namespace kstest
