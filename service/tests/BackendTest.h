/*
 * Gives each test its own scratch folder and database on the backend named by the test parameter;
 * suites derive from the fixture, use TEST_P and register through the macro at the end.
 */
#pragma once

#include "ServiceHarness.h"

#include <gtest/gtest.h>

namespace rivetta::service::test
{
// A test that runs once on SQLite and once on PostgreSQL.
class BackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    // Declared before the database, which is built with it and destroyed before it.
    ScratchFolder scratch;
    TestDatabase database { GetParam(), scratch };
};

inline std::string backendName (const ::testing::TestParamInfo<Backend>& info) { return nameOf (info.param); }
} // namespace rivetta::service::test

#define RIVETTA_ON_EVERY_BACKEND(suite)                                                                                                 \
    INSTANTIATE_TEST_SUITE_P (Databases, suite,                                                                                         \
                              ::testing::Values (rivetta::service::test::Backend::sqlite, rivetta::service::test::Backend::postgresql), \
                              rivetta::service::test::backendName)
