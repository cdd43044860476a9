#pragma once
// The whole-number steps in which the recovery files' sizes are counted: slices of a block's
// size, blocks padded to whole groups, text padded to whole words.

#include <concepts>
#include <type_traits>

namespace tovik {

// `value` divided by `step`, rounded up; `value` at least 0 and `step` at least 1. Never
// overflows: the lengths it counts may come from a file that claims any of them.
template <std::integral Number>
constexpr Number Ceil_Div(Number value, std::type_identity_t<Number> step) {
  return value / step + (value % step != 0 ? 1 : 0);
}

// `value` rounded up to a multiple of `step`.
template <std::integral Number>
constexpr Number Round_Up(Number value, std::type_identity_t<Number> step) {
  return Ceil_Div(value, step) * step;
}

}  // namespace tovik
