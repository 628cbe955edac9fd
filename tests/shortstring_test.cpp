// Counted texts: assigning a longer text keeps its first characters.
#include <gtest/gtest.h>
#include "dos/shortstring.h"

TEST(ShortString, AssigningALongerTextKeepsItsFirstCharacters) {
    ShortString<3> s("ABCDE");
    EXPECT_EQ(s.view(), "ABC");
    ShortString<80> t(s);
    EXPECT_EQ(t.size(), 3);
}
