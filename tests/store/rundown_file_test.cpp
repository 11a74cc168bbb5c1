/*
 * Checks how the bytes of a running-order file become lines, and how lines become a file again.
 * decodeWithBOM() goes by the byte order mark alone, decodeAs() by a given encoding, and
 * decodeFile() finds the encoding out by itself; guessEncoding() has to name one with which
 * decodeAs() gives the same text as decodeFile(). The readFile() tests follow the whole path from
 * a file on disk to segments, message and skipped rows, and writeExport() is checked by reading
 * its output back. The last test feeds pseudo-random bytes to the decoders and the parser.
 */
#include "store/rundown_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/characters.h"
#include "engine/time_of_day.h"
#include "rundown_test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Line;
using testing::linesOf;
using testing::segmentOf;

// Takes unsigned values so that bytes such as 0xFE need no cast, and keeps zero bytes, at which a
// string made from a plain literal would end.
std::string bytesOf(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Binary mode keeps CR LF as it is in the file on every platform. A file that cannot be opened
// gives an empty string, so the comparison in the test is what fails.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An expected value of nullopt means that the bytes are refused, which is different from "", a
// file that was decoded and holds no text.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> expected;
};

TEST(RundownDecoding, DecodesByByteOrderMarkOnly) {
    // Some literals are split after the mark because a hex escape takes in every hex digit that
    // follows it, and C, a and f are such digits. The surrogate pair D83D DE00 stands for 0x10000
    // + 0x3D * 0x400 + 0x200 = 0x1F600, the emoji expected; either half alone, or the two in
    // reverse order, is refused.
    const DecodeCase cases[] = {
        {"nothing", "", std::nullopt},
        {"one byte", "\xEF", std::nullopt},
        {"two bytes of the UTF-8 mark", "\xEF\xBB", std::nullopt},
        {"no mark", "AB", std::nullopt},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", ""},
        {"UTF-8",
         "\xEF\xBB\xBF"
         "Caf\xC3\xA9",
         "Café"},
        {"UTF-8 mark before invalid UTF-8",
         "\xEF\xBB\xBF"
         "Caf\xE9",
         std::nullopt},
        {"UTF-16BE mark alone", "\xFE\xFF", ""},
        {"UTF-16BE", bytesOf({0xFE, 0xFF, 0x00, 'A', 0x00, 0xE9, 0x20, 0xAC}), "Aé€"},
        {"UTF-16LE", bytesOf({0xFF, 0xFE, 'A', 0x00, 0xE9, 0x00, 0xAC, 0x20}), "Aé€"},
        {"UTF-16LE surrogate pair", bytesOf({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "😀"},
        {"UTF-16BE surrogate pair", bytesOf({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), "😀"},
        {"UTF-16LE lone high surrogate", bytesOf({0xFF, 0xFE, 0x3D, 0xD8}), std::nullopt},
        {"UTF-16LE lone low surrogate", bytesOf({0xFF, 0xFE, 0x00, 0xDE, 'A', 0x00}), std::nullopt},
        {"UTF-16LE reversed pair", bytesOf({0xFF, 0xFE, 0x00, 0xDE, 0x3D, 0xD8}), std::nullopt},
        {"UTF-16 odd length", bytesOf({0xFF, 0xFE, 'A'}), std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(Rundown::decodeWithBOM(c.bytes), c.expected) << c.name;
    }
}

TEST(RundownDecoding, TriesMarkThenUtf8ThenGuessThenWindows1252ThenMacRoman) {
    // UTF-16 of plain ASCII is valid UTF-8 (with NULs) and stays so; an "é" (E9 00) makes it invalid.
    std::string utf16WithoutMark;
    // A zero after each byte makes UTF-16LE of the text. This works for the \xE9 as well, because
    // U+00E9 has the same value as its Windows-1252 byte.
    for (const char c : std::string("Title,Time\r\nCaf\xE9,10\r\nKeynote,45:00\r\n")) {
        utf16WithoutMark += c;
        utf16WithoutMark += '\0';
    }
    // The order matters for bytes that several encodings accept: E9 is é in Windows-1252 but È in
    // Mac Roman, and "Café" shows that Windows-1252 goes first. Mac Roman gets its turn when a
    // byte such as 9D has no meaning in Windows-1252.
    const DecodeCase cases[] = {
        {"empty", "", ""},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "Caf\xC3\xA9",
         "Café"},
        {"UTF-8", "Caf\xC3\xA9,5", "Café,5"},
        {"UTF-16 without a mark, guessed", utf16WithoutMark, "Title,Time\r\nCafé,10\r\nKeynote,45:00\r\n"},
        {"Windows-1252 with euro sign", "Caf\xE9,10\r\nPreis \x80 5,5\r\n", "Café,10\r\nPreis € 5,5\r\n"},
        {"Windows-1252 too short to guess", "Caf\xE9", "Café"},
        {"Windows-1252 quotes and dashes", "\x93Hi\x94 \x96 ok", "“Hi” – ok"},
        // 81 and 8D are unassigned in Windows-1252 (and a Windows-1252 guess maps them to controls).
        {"Mac Roman", "Caf\x8E cr\x8Fme,5,Fran\x8Dois\r\n", "Café crème,5,François\r\n"},
        {"Mac Roman single byte", "\x81", "Å"},
        {"Mac Roman 9D", "O\x9D", "Où"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(Rundown::decodeFile(c.bytes), c.expected) << c.name;
    }
}

// Like DecodeCase, with the encoding handed to decodeAs(). Here nullopt is expected for two
// reasons: the converter does not know the name, or the bytes do not fit the encoding.
struct NamedDecodeCase {
    const char* name;
    std::string bytes;
    const char* encoding;
    std::optional<std::string> expected;
};

TEST(RundownDecoding, DecodesWithANamedEncodingStrictly) {
    // The first three rows give the same bytes to three encodings. CE F2 is "От" in Windows-1251,
    // "Îò" in Windows-1252 and broken UTF-8, so the name alone decides, and nothing is replaced or
    // guessed when it does not fit. The s suffix keeps the zero bytes inside the UTF-16 literals.
    const NamedDecodeCase cases[] = {
        {"Cyrillic as Windows-1251", "\xCE\xF2\xEA\xF0\xFB\xF2\xE8\xE5,5", "windows-1251", "Открытие,5"},
        {"the same bytes as Windows-1252", "\xCE\xF2\xEA\xF0\xFB\xF2\xE8\xE5,5", "windows-1252",
         "Îòêðûòèå,5"},
        {"the same bytes as UTF-8", "\xCE\xF2\xEA\xF0\xFB\xF2\xE8\xE5,5", "UTF-8", std::nullopt},
        {"names in any case", "\xCE\xF2", "WINDOWS-1251", "От"},
        {"UTF-8 without its mark",
         "\xEF\xBB\xBF"
         "Caf\xC3\xA9",
         "UTF-8", "Café"},
        {"UTF-16LE without its mark",
         "\xFF\xFE"
         "a\0\xE9\0"s,
         "UTF-16LE", "aé"},
        {"UTF-16BE", "\0a\0\xE9"s, "UTF-16BE", "aé"},
        {"UTF-16 cut in a unit", "a\0b"s, "UTF-16LE", std::nullopt},
        {"Shift_JIS", "\x8A\x4A\x89\xEF,5", "Shift_JIS", "開会,5"},
        {"Shift_JIS cut in a character", "\x8A\x4A\x89", "Shift_JIS", std::nullopt},
        {"Windows-1252 unassigned byte", "O\x81", "windows-1252", std::nullopt},
        {"Mac Roman", "Caf\x8E", "macintosh", "Café"},
        {"unknown encoding", "abc", "no-such-charset", std::nullopt},
        {"no encoding", "abc", "", std::nullopt},
    };
    for (const NamedDecodeCase& c : cases) {
        EXPECT_EQ(Rundown::decodeAs(c.bytes, c.encoding), c.expected) << c.name;
    }
    // Every encoding offered is one the converter knows; those of one byte per ASCII letter keep ASCII.
    for (const std::string& name : Rundown::importEncodings()) {
        // The rfind() with position 0 tests for a prefix. In UTF-16 the two bytes of "Ti" form a
        // single unit, U+5469 or U+6954 depending on the byte order; both are characters, so the
        // text decodes but is not "Ti".
        if (name.rfind("UTF-16", 0) == 0)
            EXPECT_TRUE(Rundown::decodeAs("Ti", name)) << name;
        else
            EXPECT_EQ(Rundown::decodeAs("Title,Time\r\n", name), "Title,Time\r\n") << name;
    }
}

// The encoding named for a file is the one it is read with: decoding with the name gives the very
// text the guess gives, for every fixture, and the guess names the fixtures of other scripts right.
TEST(RundownDecoding, NamesTheEncodingItGuesses) {
    // For these fixtures the name itself must be right. The loop after this one asks less, that
    // name and text agree, but asks it of the whole folder.
    const std::pair<const char*, const char*> named[] = {
        {"rundown_windows1251.csv", "windows-1251"},
        {"rundown_windows1251_one_line.csv", "windows-1251"},
        {"rundown_libreoffice_ru_1251.csv", "windows-1251"},
        {"rundown_shift_jis_short.csv", "Shift_JIS"},
        {"rundown_utf16le_bom.txt", "UTF-16LE"},
        {"rundown_utf16be_bom.csv", "UTF-16BE"},
        {"rundown_quoted.csv", "UTF-8"},
    };
    for (const auto& [file, encoding] : named)
        EXPECT_EQ(Rundown::guessEncoding(readAll(fs::path(VELMORA_TEST_DATA) / file)), encoding) << file;
    // A fixture added to the folder is checked here without being listed. It follows that each
    // entry has to be a file whose encoding can be guessed.
    for (const auto& entry : fs::directory_iterator(VELMORA_TEST_DATA)) {
        const std::string bytes = readAll(entry.path());
        const std::optional<std::string> encoding = Rundown::guessEncoding(bytes);
        ASSERT_TRUE(encoding) << entry.path();
        EXPECT_EQ(Rundown::decodeAs(bytes, *encoding), Rundown::decodeFile(bytes)) << entry.path();
    }
}

// The beginning of a longer file, cut at every byte in a character: the guess is the file's own and
// the text is its whole lines.
TEST(RundownDecoding, ReadsTheBeginningOfALongerFileByWholeLines) {
    std::string utf8;
    for (int i = 0; i < 40; ++i)
        utf8 += "Строка " + std::to_string(i) + ",5\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("Title,Time\nOne,5\nTwo,7\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // The six bytes are "Строка" in Windows-1251, the same word as in the UTF-8 text above.
    std::string cp1251;
    for (int i = 0; i < 40; ++i)
        cp1251 += "\xD1\xF2\xF0\xEE\xEA\xE0 " + std::to_string(i) + ",5\n";
    const std::pair<std::string, const char*> files[] = {
        {utf8, "UTF-8"}, {utf16, "UTF-16LE"}, {cp1251, "windows-1251"}};
    for (const auto& [bytes, encoding] : files) {
        const std::string whole = *Rundown::decodeAs(bytes, encoding);
        // Cutting starts at the middle so that each beginning still holds a whole line. The UTF-16
        // text is the tightest: 2 bytes of mark and 23 units make 48 bytes, and its first 24 are
        // exactly the mark and "Title,Time\n". A shorter cut would leave no complete line, and the
        // text would be empty.
        for (std::size_t cut = bytes.size() / 2; cut < bytes.size(); ++cut) {
            const std::string_view start = std::string_view(bytes).substr(0, cut);
            EXPECT_EQ(Rundown::guessEncoding(start, true), encoding) << encoding << " cut at " << cut;
            // The last argument says that the bytes are the beginning of a longer file. A
            // character cut in two is then no error, and the unfinished line at the end is
            // dropped, so the text ends in a line break.
            const std::optional<std::string> text = Rundown::decodeAs(start, encoding, true);
            ASSERT_TRUE(text) << encoding << " cut at " << cut;
            EXPECT_FALSE(text->empty());
            EXPECT_EQ(text->back(), '\n') << encoding << " cut at " << cut;
            // Comparing with the same length of the whole text shows that dropping the end has
            // changed nothing before it.
            EXPECT_EQ(whole.substr(0, text->size()), *text) << encoding << " cut at " << cut;
        }
    }
}

// Each expected line begins with the title and the length in seconds; where a row gives fewer
// values, the rest keep their defaults.
struct FixtureCase {
    const char* file;
    std::vector<Line> expected;
};

TEST(RundownReadFile, ReadsSpreadsheetFilesInTheirEncodings) {
    // Lengths are in seconds, so 3900 is an hour and five minutes. Lines are expected in the order
    // of the file and not by time of day: in the British export 14:05 comes after 14:35, and 00:15
    // before 18:40.
    const FixtureCase cases[] = {
        {"rundown_spreadsheet_1252.csv",
         {{"Begrüßung", 300, "Zoë Müller", "Café öffnet", "09:00"},
          {"Preis \"€ 5\" – Tombola", 450, "José Núñez", "Lose: 5 €", "9:05"},
          {"Kaffeepause", 900}}},
        {"rundown_utf16le_bom.txt",
         {{"Welcome 🎤", 600, "Anaïs Lefèvre", "Lights down, then music", "18:30"},
          {"Łódź update", 3900, "李雷", "Two\r\nlines", ""}}},
        {"rundown_utf16be_bom.csv",
         {{"Welcome 🎤", 600, "Anaïs Lefèvre", "Lights down, then music", "18:30"},
          {"Łódź update", 3900, "李雷", "Two\r\nlines", ""}}},
        {"rundown_macroman.csv",
         {{"Ångström lecture", 1200, "François Crémieux"}, {"Café crème", 300, "Zoë"}}},
        {"rundown_shift_jis.csv", {{"開会の挨拶", 300, "山田太郎"}, {"基調講演", 2700, "鈴木花子"}}},
        // Exported by spreadsheets in a Russian locale; the guess is right but not sure of itself.
        {"rundown_windows1251.csv",
         {{"Открытие конференции", 300, "Ирина Соколова", "Приветствие гостей", "09:00"},
          {"Вступительное слово", 600, "Алексей Петров", "Микрофон на трибуне", "09:05"},
          {"Итоги года", 1200, "Мария Кузнецова", "Слайды 1–14", "09:15"},
          {"Новые продукты", 1500, "Дмитрий Волков", "Видео в конце", "09:35"},
          {"Перерыв на кофе", 900, "", "Кофе в фойе", "10:00"},
          {"Панельная дискуссия", 2400, "Ведущий: Ольга Морозова", "Четыре участника", "10:15"},
          {"Вопросы из зала", 900, "Ольга Морозова", "Два радиомикрофона", "10:55"},
          {"Награждение партнёров", 1200, "Сергей Лебедев", "Грамоты на столе справа", "11:10"},
          {"Обед", 3600, "", "Ресторан на втором этаже", "11:30"},
          {"Мастер-класс", 2700, "Наталья Орлова", "Ноутбуки у участников", "12:30"},
          {"Закрытие", 600, "Ирина Соколова", "Общее фото", "13:15"}}},
        // Ten short Chinese titles: little text for the guess to go on.
        {"rundown_gb18030.csv",
         {{"开幕", 300},
          {"致辞", 600},
          {"演讲", 1800},
          {"茶歇", 900},
          {"讨论", 2400},
          {"提问", 900},
          {"颁奖", 1200},
          {"午餐", 3600},
          {"培训", 2700},
          {"闭幕", 600}}},
        // Exports of LibreOffice Calc: US English (its own 8-bit encoding, times with AM/PM and
        // seconds, lengths formatted as times of day) and British English (24 hours with seconds).
        {"rundown_libreoffice_en_us.csv",
         {{"Doors and welcome", 900, "Anna Berg", "Music until 08:45", "08:45"},
          {"Opening keynote", 2700, "Tomás Ortega", "Lectern mic", "09:00"},
          {"Coffee break", 1200, "", "Foyer", "09:45"},
          {"Panel: the year ahead", 3600, "Moderator: Li Na", "Four chairs", "10:05"},
          {"Lunch", 4200, "", "", "12:00"},
          {"Workshops", 5400, "Several", "Rooms A to C", "13:10"},
          {"Closing", 600, "Anna Berg", "", "14:05"}}},
        {"rundown_libreoffice_en_gb.csv",
         {{"Welcome", 300, "Sam Reed", "Short", "09:30"},
          {"Keynote", 2700, "Dana White", "", "14:05"},
          {"Break", 900, "", "", "14:35"},
          {"Demo", 450, "Jo Park", "Laptop on HDMI 2", "14:05"},
          {"Thanks", 300, "", "", "12:30"},
          {"Late show", 1800, "", "", "00:15"},
          {"Awards", 1200, "Lee Chan", "Trophies stage left", "18:40"}}},
        // Short files in other scripts, where the guess is unsure or missing: one line of Russian,
        // a Russian sheet with an English header and notes, Japanese with an English header.
        {"rundown_windows1251_one_line.csv", {{"Закрытие", 300}}},
        {"rundown_libreoffice_ru_1251.csv",
         {{"Открытие", 300, "Ирина Соколова", "Lectern mic"},
          {"Доклад", 1200, "Алексей Петров", "Slides from the laptop"},
          {"Закрытие", 300, "Ирина Соколова", "Lights up"}}},
        {"rundown_shift_jis_short.csv", {{"開会", 300, "山田"}, {"講演", 2700, "鈴木"}}},
        {"rundown_quoted.csv",
         {{"Part one Part two", 600, "Smith, Jane", "She said \"hi\"\nthen left", "9:30"},
          {"Q&A", 900},
          {"Spaced quote", 150, "Ann", "", "14:00"}}},
    };
    for (const FixtureCase& c : cases) {
        const Rundown::ImportResult result = Rundown::readFile(std::string(VELMORA_TEST_DATA) + "/" + c.file);
        EXPECT_EQ(linesOf(result.segments), c.expected) << c.file;
        // The expected text comes from addedMessage(), so this compares the counts that went into
        // it; the wording without skipped rows is fixed in CountsLinesInTheMessage.
        EXPECT_EQ(result.message, Rundown::addedMessage(c.expected.size(), result.skippedRows)) << c.file;
        // Only the quoted file has rows that are neither lines, nor empty, nor its header: a zero
        // length, no time at all, a title alone (records 5 to 8; its first line spans three).
        const std::vector<std::size_t> skipped = std::string(c.file) == "rundown_quoted.csv"
                                                     ? std::vector<std::size_t>{5, 6, 7, 8}
                                                     : std::vector<std::size_t>{};
        EXPECT_EQ(result.skippedRows, skipped) << c.file;
    }
}

TEST(RundownReadFile, CountsLinesInTheMessage) {
    // The singular is for exactly one line: 0 takes the plural, as 12 does.
    EXPECT_EQ(Rundown::addedMessage(1), "Added 1 line.");
    EXPECT_EQ(Rundown::addedMessage(12), "Added 12 lines.");
    EXPECT_EQ(Rundown::addedMessage(0), "Added 0 lines.");
}

// Gives each test a folder of its own, made before the test and deleted with its contents
// afterwards. The export tests use namesInFolder() to find files left behind beside the one they
// asked for.
class RundownFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name tells whose folder it is, and the random number keeps it apart from one
        // left by an aborted run or used by a run at the same time.
        m_folder = fs::temp_directory_path() / ("velmora-rundown-" + std::string(info->name()) + "-" +
                                                std::to_string(std::random_device{}()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = m_folder / name;
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // caller can read the file at once. A file of the same name is overwritten.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives the entries in no particular order, so they are sorted to be
        // comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // TearDown() deletes whatever folder this names, with everything in it, so a test must not
    // point it elsewhere.
    fs::path m_folder;
};

TEST_F(RundownFiles, ReportsFilesWithoutUsableLines) {
    // No bytes, blank lines, a header alone, a mark alone, and rows with a zero length or no time:
    // all of these can be read, so the message speaks of missing lines and not of an unreadable
    // file.
    for (const std::string& bytes :
         {std::string(), std::string("\r\n\n  \t\n"), std::string("Title,Time\r\n"),
          std::string("\xEF\xBB\xBF"), std::string("Break,0\nIdea\n")}) {
        const Rundown::ImportResult result = Rundown::readFile(write("empty.csv", bytes).string());
        EXPECT_TRUE(result.segments.empty());
        EXPECT_EQ(result.message, "No lines with a title and a time were found in that file.");
    }
}

TEST_F(RundownFiles, ReportsFilesThatCannotBeRead) {
    const fs::path tooLarge = m_folder / "large.csv";
    { std::ofstream(tooLarge, std::ios::binary) << "A,5\n"; }
    // One byte over the limit, with the usable line "A,5" at the start, so it is the size and not
    // the contents that has the file refused.
    fs::resize_file(tooLarge, Rundown::largestImportFile + 1); // sparse: no real disk use
    fs::create_directory(m_folder / "folder.csv");
    // The folder carries a .csv name like an ordinary file; it must end in the same message as a
    // path where there is nothing.
    for (const fs::path& path : {m_folder / "missing.csv", m_folder / "folder.csv"}) {
        const Rundown::ImportResult result = Rundown::readFile(path.string());
        EXPECT_TRUE(result.segments.empty()) << path;
        EXPECT_EQ(result.message, "That file could not be read.") << path;
    }
    const Rundown::ImportResult large = Rundown::readFile(tooLarge.string());
    EXPECT_TRUE(large.segments.empty());
    EXPECT_EQ(large.message, "That file is too large to be a running order.");
}

TEST_F(RundownFiles, RefusesMoreLinesThanARunningOrderHolds) {
    std::string text = "Title,Time\r\n";
    for (std::size_t i = 0; i < limits::longestRunningOrder; ++i)
        text += "Line " + std::to_string(i) + ",5\r\n";
    // The limit itself is still allowed, and the header does not count towards it.
    EXPECT_EQ(Rundown::readFile(write("full.csv", text).string()).segments.size(),
              limits::longestRunningOrder);
    text += "One too many,5\r\n";
    const Rundown::ImportResult result = Rundown::readFile(write("over.csv", text).string());
    // One line more and nothing is imported: the reader does not fall back to the first 500, which
    // would lose the end of the running order unnoticed.
    EXPECT_TRUE(result.segments.empty());
    EXPECT_EQ(result.message, "A running order holds at most 500 lines, and that file would make it longer.");
}

TEST_F(RundownFiles, WritesTheExportAndReplacesAnOldFileWhole) {
    Segment timed = segmentOf({"Intro, part 1", 450, "Zoë", "line 1\nline 2", "9:00"});
    // One segment has actual set and the other has not, so the export is made from both kinds.
    timed.actual = 455.7;
    const std::vector<Segment> segments{timed, segmentOf({"Keynote", 2700, "Ann", "", ""})};
    // The target exists before the export, so writeExport() has to replace it; any old text left
    // over would show in the comparison of bytes.
    const fs::path path = write("Running order.csv", "old contents that are longer than nothing");

    ASSERT_TRUE(Rundown::writeExport(path.string(), segments));
    EXPECT_EQ(readAll(path), Rundown::exportBytes(segments));
    // symlink_status() does not follow links, so the path itself must be a regular file and not a
    // link to one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    // The export is the only entry left, so no temporary file remains next to it.
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"Running order.csv"});

    const Rundown::ImportResult back = Rundown::readFile(path.string());
    // The comma in the title, the line break in the notes and the ë must all survive the way out
    // and back in.
    EXPECT_EQ(linesOf(back.segments), linesOf(segments));
    EXPECT_EQ(back.message, "Added 2 lines.");
}

TEST_F(RundownFiles, ExportsUnderTheLongestFileName) {
    const std::string name = std::string(251, 'x') + ".csv"; // 255 bytes, the usual limit
    const std::vector<Segment> segments{segmentOf({"A", 5, "", "", ""})};
    // The name is already at the limit, so a temporary file named by adding something to it would
    // be too long to create, and the export would fail.
    ASSERT_TRUE(Rundown::writeExport((m_folder / name).string(), segments));
    EXPECT_EQ(readAll(m_folder / name), Rundown::exportBytes(segments));
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{name});
}

TEST_F(RundownFiles, FailedExportLeavesNoFileBehind) {
    const std::vector<Segment> segments{segmentOf({"A", 5, "", "", ""})};
    EXPECT_FALSE(Rundown::writeExport((m_folder / "missing" / "out.csv").string(), segments));
    // Appending "" leaves the path ending in a separator, so it names the folder and no file in
    // it.
    EXPECT_FALSE(Rundown::writeExport((m_folder / "").string(), segments));

    // Renaming over a folder fails after the text was written: the temporary file must go too.
    fs::create_directory(m_folder / "taken.csv");
    EXPECT_FALSE(Rundown::writeExport((m_folder / "taken.csv").string(), segments));
    // The folder in the way must still be there after the failed export, and still be a folder.
    EXPECT_TRUE(fs::is_directory(m_folder / "taken.csv"));
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"taken.csv"});
}

// Holds the rules for any line the parser returns, whatever it was given: a title, a length from 1
// second to 360000 (100 hours), a start that is empty or a readable time of day, and no actual,
// since that is not taken from a file.
void expectSoundLines(const std::vector<Segment>& segments) {
    for (const Segment& segment : segments) {
        EXPECT_FALSE(segment.title.empty());
        EXPECT_GE(segment.seconds, 1);
        EXPECT_LE(segment.seconds, 360000);
        EXPECT_TRUE(segment.startAt.empty() || readTimeOfDay(segment.startAt).has_value()) << segment.startAt;
        EXPECT_FALSE(segment.actual.has_value());
    }
}

TEST(RundownRobustness, ArbitraryBytesNeverBreakDecodingOrReading) {
    // Bytes that steer the reader into its quote, separator, line-break and multi-byte paths.
    const std::string busy =
        "\"\",;\t\r\n \n:0123456789aZ"s +
        "\xE2\x80\xA8\xC2\x85\xCC\x81\xEF\xBB\xBF\xFE\xFF\x80\x81\x8D\xE9\xC3\xF0\x9F\xD8"s +
        std::string(1, '\0');
    const std::string marks[] = {"", "\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE"};
    // The seed is fixed and the generator's sequence is laid down by the standard, so a failing
    // round can be repeated. Adding or removing a draw changes the bytes of all rounds after it.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = marks[round % 4];
        const std::size_t length = random() % 600;
        // Marks change with a period of 4 and this with a period of 3, so each of the 12
        // combinations comes up 250 times in 3000 rounds. Two rounds in three draw from busy,
        // because uniform bytes seldom form quotes and separators in a telling order.
        const bool uniform = round % 3 == 0;
        for (std::size_t i = 0; i < length; ++i) {
            bytes += uniform ? static_cast<char>(random() & 0xFF) : busy[random() % busy.size()];
        }

        const std::optional<std::string> text = Rundown::decodeFile(bytes);
        ASSERT_TRUE(text.has_value()) << "round " << round; // Mac Roman reads every byte
        ASSERT_TRUE(isValidUtf8(*text)) << "round " << round;
        expectSoundLines(Rundown::parse(*text));
        // The raw bytes go to the parser as well, so it also meets text that is not valid UTF-8,
        // which decodeFile() would not hand it.
        expectSoundLines(Rundown::parse(bytes));

        for (const std::string_view record : Rundown::records(bytes, std::nullopt)) {
            // The records are views and not copies. Each must lie wholly inside bytes, or reading
            // it would touch memory outside the text.
            ASSERT_GE(record.data(), bytes.data());
            ASSERT_LE(record.data() + record.size(), bytes.data() + bytes.size());
        }
        // The results of these three calls are not looked at; what counts is that they return for
        // such input.
        Rundown::separator(bytes);
        Rundown::seconds(bytes);
        Rundown::decodeWithBOM(bytes);
    }
}

} // namespace
} // namespace velmora
