// Error descriptions shown to the user carry their kind as a prefix.
#include <gtest/gtest.h>

#include "Runyard/engine/state/AppError.h"

namespace runyard {
namespace {

TEST(AppError, DescriptionsCarryTheirPrefix) {
    EXPECT_EQ(AppError::databaseError("disk full").errorDescription(), QString("Database Error: disk full"));
    EXPECT_EQ(AppError::processStartFailed("").errorDescription(), QString("Failed to Start: "));
    EXPECT_EQ(AppError::workingDirectoryInvalid("x").id(), QString("Invalid working directory: x"));
    EXPECT_EQ(AppError::restoreFailed("x").errorDescription(), QString("Restore Failed: x"));
    EXPECT_EQ(AppError::exportFailed("x").errorDescription(), QString("Export Failed: x"));
    EXPECT_EQ(AppError::storageError("x").errorDescription(), QString("Storage Error: x"));
}

} // namespace
} // namespace runyard
