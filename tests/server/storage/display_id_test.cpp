/*
 * Joins an id and its salt into one text and splits that text again, refusing texts of any other
 * shape.
 */
#include <gtest/gtest.h>

#include "server/storage/ResultRecord.h"

TEST(DisplayId, JoinsTheIdAndTheFiveDigitSaltAndSplitsThemAgain) {
    EXPECT_EQ(DisplayId(12, 345), "1200345");
    int64_t id = 0;
    int salt = -1;
    ASSERT_TRUE(ParseDisplayId("1200345", id, salt));
    EXPECT_EQ(id, 12);
    EXPECT_EQ(salt, 345);
}

TEST(DisplayId, RefusesWhatNoRegistrationCouldHaveGiven) {
    int64_t id = 0;
    int salt = 0;
    // "12345" is five salt digits with no id before them.
    for (const char* text : {"", "12345", "0012345", "12a45678", "-1200345", "1234567890123456789", " 1200345"}) {
        EXPECT_FALSE(ParseDisplayId(text, id, salt)) << text;
    }
}
