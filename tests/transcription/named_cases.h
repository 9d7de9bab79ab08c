// Table cases that carry a `name` print as that name in test output. A test file
// brings the printer into the namespace of its case types with
// `using velloran::testing::PrintTo;`, where GoogleTest's lookup finds it.
#pragma once

#include <ostream>

namespace velloran::testing {

template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace velloran::testing
