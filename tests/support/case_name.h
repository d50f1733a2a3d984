// Test names for tables of cases: each case carries its own `name`.
#pragma once

#include <gtest/gtest.h>

#include <string>

template <typename Case> std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}
