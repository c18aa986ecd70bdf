// The driver list keeps what a 16 x 256-byte table can hold.
#include "platform/fsound/DriverTable.h"

#include <gtest/gtest.h>

#include <cstring>

using kelvarn::fsound::DriverTable;
using kelvarn::fsound::FillDriverTable;

// Seventeen names go in, one more than fits. The last is dropped from both lists, so an index
// means the same device in each.
TEST(DriverTable, KeepsSixteenNamesInSDLOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 17; ++i)
        names.push_back("device " + std::to_string(i));
    DriverTable table;
    FillDriverTable(table, names);
    EXPECT_EQ(table.count, 16);
    EXPECT_STREQ(table.names[0], "device 0");
    EXPECT_STREQ(table.names[15], "device 15");
    EXPECT_EQ(table.deviceNames.size(), 16u);
}

TEST(DriverTable, CutsLongNamesAndAlwaysTerminates) {
    // A row of 256 bytes holds 255 characters and the terminator: the first name loses 45
    // characters, the second just fits.
    const std::string longName(300, 'x');
    const std::string exact(255, 'y');
    DriverTable table;
    FillDriverTable(table, {longName, exact, ""});
    ASSERT_EQ(table.count, 3);
    EXPECT_EQ(std::strlen(table.names[0]), 255u);
    EXPECT_EQ(std::string(table.names[0]), longName.substr(0, 255));
    EXPECT_EQ(std::string(table.names[1]), exact);
    EXPECT_STREQ(table.names[2], "");
    // The untruncated name is kept for opening the device.
    EXPECT_EQ(table.deviceNames[0], longName);
}

TEST(DriverTable, AShorterListClearsTheOldNames) {
    DriverTable table;
    FillDriverTable(table, {"first", "second"});
    // The same table is filled again on purpose: the count alone would not show a name left over
    // in row 1.
    FillDriverTable(table, {"only"});
    EXPECT_EQ(table.count, 1);
    EXPECT_STREQ(table.names[1], "");
}
