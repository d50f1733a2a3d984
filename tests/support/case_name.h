// Test names for tables of cases: each case carries its own `name`.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};
inline constexpr CaseName caseName{};
