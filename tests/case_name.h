// The name generator of a table whose rows carry a `name`, so that a failure
// reads ".../binary_rgb_untagged", not "/3".
#ifndef ORNA_TEST_CASE_NAME_H
#define ORNA_TEST_CASE_NAME_H

#include <string>

#include <gtest/gtest.h>

namespace orna::test {

struct CaseName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};
inline constexpr CaseName caseName{};

}  // namespace orna::test

#endif
