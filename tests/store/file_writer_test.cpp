/*
 * Runs a FileWriter in a temporary folder and reads the files back, checking that later contents
 * for a path replace earlier ones, and that both flush() and the destructor wait until the queued
 * work is done.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "store/file_writer.h"

namespace velmora {
namespace {

using namespace Qt::StringLiterals;

std::shared_ptr<const std::string> bytes(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

TEST(FileWriter, TheNewestContentsWinAndFlushWaitsForThem) {
    QTemporaryDir dir;
    std::string a = dir.filePath(u"a.json"_s).toStdString();
    std::string b = dir.filePath(u"b.png"_s).toStdString();
    FileWriter writer;
    for (int i = 0; i < 500; ++i) {
        writer.write(a, bytes("version " + std::to_string(i)));
        // File b is last written at i = 400, the last multiple of 100 below 500, hence "logo 400"
        // further down.
        if (i % 100 == 0)
            writer.write(b, bytes("logo " + std::to_string(i)));
    }
    writer.flush();
    EXPECT_EQ(readWholeFile(a, 1000).bytes, "version 499");
    EXPECT_EQ(readWholeFile(b, 1000).bytes, "logo 400");
    writer.remove(b);
    writer.write(a, bytes("after"));
    writer.flush();
    EXPECT_FALSE(readWholeFile(b, 1000).bytes);
    EXPECT_EQ(readWholeFile(a, 1000).bytes, "after");
}

TEST(FileWriter, DestructionFinishesTheQueueAndFailuresAreHarmless) {
    QTemporaryDir dir;
    std::string a = dir.filePath(u"a.json"_s).toStdString();
    {
        // The inner scope ends the writer's life before the file is read, with no flush() in
        // between.
        FileWriter writer;
        writer.write(dir.filePath(u"missing/folder/x"_s).toStdString(), bytes("lost")); // cannot be written
        writer.write(a, bytes("kept"));
    }
    EXPECT_EQ(readWholeFile(a, 1000).bytes, "kept");
}

} // namespace
} // namespace velmora
