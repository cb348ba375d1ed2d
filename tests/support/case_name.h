// Parameterised tests named by their cases. Without a name gtest numbers them, and CMake's
// discovery names them by the printed parameter: for a struct, a byte dump with heap
// addresses that changes between builds and cannot be filtered.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zephalin::testing {

// A case type with a `name` field (letters and digits, as gtest requires) gets its test named
// after it; the case prints as that name too, with `PrintTo(c, out) { *out << c.name; }`.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

}  // namespace zephalin::testing
