/*
 * Says on standard output whether sanitizers are built in, then runs the tests and returns their
 * status.
 */
#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
#if defined(ORNA_SANITIZER)
    std::printf("orna_tests: built with sanitizers %s\n", ORNA_SANITIZER);
#else
    std::printf("orna_tests: built without sanitizers\n");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
