#include "orb/SkinFiles.h"

#include <gtest/gtest.h>

TEST(SkinFiles, SafeNameBasics)
{
	EXPECT_TRUE(orb::isSafeName(QStringLiteral("pop")));
	EXPECT_FALSE(orb::isSafeName(QStringLiteral("..")));
}
