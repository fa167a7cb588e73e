// Suites whose tests share one generated register, made once in <dir>/data.
#pragma once
#include "bench/gen/generator.h"
#include "platform/sql/sql.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// Suite names its register: static constexpr int kHouseholds, kSeed.
template <class Suite>
class SharedRegister : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        reggen::Options o;
        o.households = Suite::kHouseholds;
        o.seed = Suite::kSeed;
        o.folder = dataDir();
        reggen::generateRegister(o);
    }
    static void TearDownTestSuite()
    {
        sql::Database::instance().reset();
        dir.reset();
    }
    static QString dataDir() { return dir->file(QStringLiteral("data")); }

    static inline std::unique_ptr<TempDir> dir;
};

} // namespace testsupport
