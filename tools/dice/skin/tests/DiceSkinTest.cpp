#include "dice/DiceSkin.h"

#include <gtest/gtest.h>

TEST(DiceSkin, DefaultsOfTheBuiltInSkin)
{
	const dice::Skin s;
	EXPECT_EQ(s.name, QStringLiteral("pop"));
	EXPECT_DOUBLE_EQ(s.dieCorner, 0.18);
}
