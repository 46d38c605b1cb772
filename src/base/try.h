// TRY(expression): the value of a Result, or an early return of its error from the enclosing
// function (which returns some Result). `auto host = TRY(parse_host(buffer));` stands for the
// three lines of "call, test, forward the message".
//
// A statement expression, which g++ and clang both accept; the value is moved out of the result.
#pragma once

#include <utility>

#include "base/result.h"

#define TRY(expression)                                         \
  ({                                                            \
    auto&& try_result_ = (expression);                          \
    if (!try_result_) return ::base::fail(try_result_.error()); \
    std::move(try_result_).value();                             \
  })
