#pragma once
// Runs a statement in a fresh process of this test binary: the test runs again alone up to that point,
// then the statement, and its failures fail the test here. For what leaves process-wide state behind
// for the rest of the process (stores that open once, a library once loaded, an observer bound once),
// so that a test sees the same whatever ran before it in the binary. In the fresh process the fixture
// is torn down and destroyed after the statement (its folders removed, its runs ended), then the
// process ends without exit handlers.
#include <cstdlib>

#include <gtest/gtest.h>

// The statement becomes a lambda first, so that commas in it never reach EXPECT_EXIT's arguments; an
// ASSERT in it ends the statement, and the fresh process then ends with the failure.
#define RUNYARD_EXPECT_IN_FRESH_PROCESS(...)                                                             \
    do {                                                                                                 \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                  \
        const auto runyardFreshStatement = [&]() { __VA_ARGS__ };                                        \
        EXPECT_EXIT(                                                                                     \
            {                                                                                            \
                runyardFreshStatement();                                                                 \
                this->TearDown();                                                                        \
                const bool failed = ::testing::Test::HasFailure();                                       \
                static_cast<::testing::Test*>(this)->~Test();                                            \
                std::_Exit(failed ? 1 : 0);                                                              \
            },                                                                                           \
            ::testing::ExitedWithCode(0), "");                                                           \
    } while (false)
