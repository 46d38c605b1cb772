/*
 * Registers a single GoogleTest case that makes no assertions and passes.
 */
#include <gtest/gtest.h>
TEST(UrlPatternPolicy, Placeholder) {}
