// The sanitizer build also turns on the C++ library's own checks: an index
// past a container's size but inside its capacity is no error to
// AddressSanitizer, only to the library's assertions.
#include <gtest/gtest.h>

#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MC_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MC_ADDRESS_SANITIZER 1
#endif
#endif

TEST(BuildChecks, SanitizerBuildChecksContainerIndices)
{
#if !defined(MC_ADDRESS_SANITIZER)
    GTEST_SKIP() << "only the sanitizer build carries the library's checks";
#elif !defined(_GLIBCXX_ASSERTIONS)
    FAIL() << "the sanitizer build lacks _GLIBCXX_ASSERTIONS";
#else
    std::vector<int> values;
    values.reserve(8);
    values.push_back(1);
    EXPECT_DEATH(static_cast<void>(values[4]), "");
#endif
}
