/*
 * Registers one GoogleTest case with an empty body, which passes when run.
 */
#include <gtest/gtest.h>
TEST(UrlPatternHostile, Placeholder) {}
