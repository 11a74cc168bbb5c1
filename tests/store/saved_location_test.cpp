// Where the timer is kept when no file is named: in the user's data folder, as the desktop's base
// directory rules name it.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "store/saved.h"
#include "support/temporary_home.h"

namespace velmora {
namespace {

using namespace Qt::StringLiterals;

TEST(SavedLocation, TheFileLiesInTheDataFolderWhichIsCreatedFirst) {
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.dataHome() + u"/Velmora"_s;
    ASSERT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(defaultFile(), (folder + u"/Velmora.json"_s).toStdString());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + u"/Velmora.json"_s));          // the Store writes it, not this
    EXPECT_EQ(defaultFile(), (folder + u"/Velmora.json"_s).toStdString()); // an existing folder is fine
}

TEST(SavedLocation, WithoutADataHomeTheFolderIsUnderTheHome) {
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    qunsetenv("XDG_DATA_HOME"); // put back by the home when it goes
    EXPECT_EQ(defaultFile(), (home.path() + u"/.local/share/Velmora/Velmora.json"_s).toStdString());
}

} // namespace
} // namespace velmora
