/*
 * Checks that any id, however hostile to a path, maps to a stable, distinct file name of at most
 * 200 bytes.
 */
#include "app/libs/api/api.h"
#include "app/libs/api/fileNames.h"

#include <gtest/gtest.h>

#include <set>

using kalvo::safeFileName;

TEST(SafeFileName, PlainIdsStayAndEveryOtherIdBecomesOnePlainNameOfItsOwn)
{
    EXPECT_EQ(safeFileName("tvp1"), "tvp1");
    EXPECT_EQ(safeFileName("polsat-hd_2.0"), "polsat-hd_2.0");
    EXPECT_EQ(kalvo::Api::channelLogoFile("tvp1"), "tvp1.png");

    // "a/b" and "a%2Fb" collide unless "%" is escaped too. The two long ids differ only in their
    // last character, so shortening must keep them apart.
    const std::string ids[] = { "..", ".", "../../etc/passwd", "/abs", "a/b", "a%2Fb", "Film+1&x", "TVP 1", "~", "", std::string("a\0b", 3), "ż", "a\\b",
        std::string(300, 'x'), std::string(300, 'x') + "y", std::string(100, '/') };
    std::set<std::string> names;
    for (const std::string& id : ids) {
        const std::string name = safeFileName(id);
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), 200u);
        EXPECT_EQ(name.find('/'), std::string::npos) << id;
        EXPECT_EQ(name.find('\\'), std::string::npos) << id;
        EXPECT_EQ(name.find('\0'), std::string::npos) << id;
        EXPECT_NE(name.front(), '.') << id;
        EXPECT_EQ(safeFileName(id), name) << "the same id, the same name";
        EXPECT_TRUE(names.insert(name).second) << "two ids share " << name;
    }
    // Only the leading dot is escaped; the second stays.
    EXPECT_EQ(safeFileName("../x"), "%2E.%2Fx");
}
