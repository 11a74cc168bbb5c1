/*
 * Checks how the Store behaves over time and across restarts: which runs are resumed, when chimes
 * sound, when the machine is kept awake, what reaches the disk, and what becomes of damaged files
 * and stored codes. Every test builds its own Harness, which brings the folder, the settings, the
 * clock and the records of sounds and inhibitions. Time moves when a test changes h.time, and the
 * Store notices at the next tickOnce. A command changes the state in memory at once, but
 * flushWrites has to come before a look at the file, and settle before a look at recorded sounds
 * or a save problem.
 */
#include <cerrno>
#include <csignal>
#include <random>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include "store/atomic_file.h"
#include "store_test_support.h"

namespace velmora {
namespace {

using namespace Qt::StringLiterals;

using test::Harness;
using test::start;

// Lets a test see whether a save took place: a save puts a new file in place, so the inode changes
// even if the size does not. A missing file gives 0.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Runs the tick every quarter second from the harness's time up to `until`.
void tickUntil(Harness& h, double until) {
    // Small steps let the Store see each phase in turn, where one long jump could pass over a
    // crossing. The last tick falls at `until` or less than a quarter second after it.
    while (h.time < until) {
        h.time += 0.25;
        h.store->tickOnce();
    }
    h.settle();
}

// The limit is four hours, 4 * 3600 = 14400 s, and it is inclusive: a run of exactly that age goes
// on, one second more stops it.
TEST(StoreRestore, ARunOlderThanFourHoursOrInTheFutureComesBackStopped) {
    struct Row {
        const char* name;
        double startedAgo;
        bool stillRunning;
    };
    const Row rows[] = {
        {"14401 s ago", 14401, false},
        {"exactly 14400 s ago", 14400, true},
        {"a minute ago", 60, true},
        {"in the future", -30, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Harness h;
        TimerState saved;
        saved.running = true;
        // A negative startedAgo puts the start ahead of the clock: -30 gives start + 30, as after
        // the system clock was set back.
        saved.startedAt = start - r.startedAgo;
        // Not zero, so that the reset of banked for a stopped run can be seen.
        saved.banked = 42;
        saved.title = "Keynote";
        saved.duration = 1800;
        saved.rev = 9;
        h.save(saved);
        Store& store = h.open();
        TimerState expected = saved;
        // Stopping an old run changes these two fields only. Title, duration, rev and even the old
        // startedAt come back as saved.
        if (!r.stillRunning) {
            expected.running = false;
            expected.banked = 0;
        }
        EXPECT_EQ(store.state(), expected);
        EXPECT_EQ(h.recorded.held(), r.stillRunning ? 1 : 0); // a resumed run keeps the machine awake
    }
}

// The default length is 600 s, so 660 s of ticks pass the warning point, the last call and the
// end. The first two both sound as warning, and the end sounds as final.
TEST(StoreChimes, ATenMinuteCountdownSoundsWarningWarningFinal) {
    Harness h;
    Store& store = h.open();
    store.send(Command::start());
    tickUntil(h, start + 660);
    EXPECT_EQ(h.recorded.sounds,
              (std::vector<ChimeSound>{ChimeSound::warning, ChimeSound::warning, ChimeSound::final}));
}

TEST(StoreChimes, NoneWhilePausedOrMovingBack) {
    Harness h;
    Store& store = h.open();
    store.send(Command::start());
    // 400 of the 600 s are used, so 200 s are left and no chime point has been reached yet.
    tickUntil(h, start + 400);
    store.send(Command::pause());
    store.send(Command::add(-250)); // now far into the last-call phase, but paused
    tickUntil(h, start + 500);
    EXPECT_TRUE(h.recorded.sounds.empty());

    store.send(Command::add(250));
    store.send(Command::start());
    // The two adds cancel out and the pause costs nothing, so 200 s are left at start + 500 and
    // 110 s are left 90 s later.
    tickUntil(h, start + 500 + 90); // 110 s left: warning
    ASSERT_EQ(h.recorded.sounds.size(), 1u);
    store.send(Command::add(60)); // back to normal: silent
    tickUntil(h, start + 500 + 95);
    EXPECT_EQ(h.recorded.sounds.size(), 1u);
    // With the added minute, 200 + 60 - 160 = 100 s are left, below the warning point for the
    // second time.
    tickUntil(h, start + 500 + 160); // crossing the warning point again sounds again
    EXPECT_EQ(h.recorded.sounds, (std::vector<ChimeSound>{ChimeSound::warning, ChimeSound::warning}));
}

TEST(StoreChimes, SwitchingChimesOnLateSoundsOnlyAtTheNextCrossing) {
    Harness h;
    Store& store = h.open();
    store.send(Command::chime(false));
    store.send(Command::start());
    tickUntil(h, start + 500); // warning phase, silently
    store.send(Command::chime(true));
    // At 560 s there are 40 s left, still the phase that began while chimes were off, so switching
    // them on does not make up for the missed sound.
    tickUntil(h, start + 560);
    EXPECT_TRUE(h.recorded.sounds.empty());
    // At 575 s there are 25 s left and the last call has begun, the first crossing since chimes
    // came back on.
    tickUntil(h, start + 575); // last call
    EXPECT_EQ(h.recorded.sounds, (std::vector<ChimeSound>{ChimeSound::warning}));
}

TEST(StoreChimes, LoadingAnotherLineWhileOverTimeIsSilent) {
    Harness h;
    Store& store = h.open();
    TimerState s = store.state();
    Segment a, b;
    a.seconds = 60;
    b.seconds = 60;
    s.segments = {a, b};
    store.setState(s);
    store.send(Command::next());
    store.send(Command::start());
    // The line lasts 60 s, so this is 10 s past its end and the final chime has sounded.
    tickUntil(h, start + 70);
    EXPECT_EQ(h.recorded.sounds.back(), ChimeSound::final);
    auto before = h.recorded.sounds.size();
    store.send(Command::next());
    store.send(Command::start());
    // The second line has run 5 of its 60 s. Going from over time back to an earlier phase is not
    // a crossing that sounds.
    tickUntil(h, start + 75);
    EXPECT_EQ(h.recorded.sounds.size(), before);
}

TEST(StoreChimes, ARestoredRunningTimerChimesOnceAtTheFirstTickOnlyWithoutALine) {
    for (bool withLine : {false, true}) {
        SCOPED_TRACE(withLine ? "line loaded" : "no line");
        Harness h;
        TimerState saved;
        saved.running = true;
        saved.startedAt = start - 500; // 100 s left: warning
        if (withLine) {
            Segment line;
            line.seconds = 600;
            saved.segments = {line};
            saved.index = 0;
        }
        h.save(saved);
        Store& store = h.open();
        store.tickOnce();
        h.settle();
        EXPECT_EQ(h.recorded.sounds.size(), withLine ? 0u : 1u);
        // Further ticks in the same phase add nothing, so the one chime without a line is not
        // repeated.
        tickUntil(h, start + 5);
        EXPECT_EQ(h.recorded.sounds.size(), withLine ? 0u : 1u);
    }
}

// The recorder counts begins and what is held at the moment, so both a second inhibition and one
// that is never released would show.
TEST(StoreKeepAwake, OneInhibitionWhileRunningAndNoneLeftBehind) {
    Harness h;
    Store& store = h.open();
    store.send(Command::start());
    store.send(Command::start());
    EXPECT_EQ(h.recorded.begins, 1);
    store.send(Command::pause());
    EXPECT_EQ(h.recorded.held(), 0);
    for (int i = 0; i < 10; ++i) {
        store.send(Command::toggle());
        EXPECT_EQ(h.recorded.held(), 1);
        store.send(Command::toggle());
    }
    EXPECT_EQ(h.recorded.held(), 0);
    // One begin from the first start, where the repeated start added none, and ten from the
    // toggles that switched the timer on.
    EXPECT_EQ(h.recorded.begins, 11);
    store.send(Command::start());
    h.store.reset(); // quitting releases what is held
    EXPECT_EQ(h.recorded.held(), 0);
}

TEST(StoreSaving, OnlyRealChangesWriteAndEveryWriteReadsBack) {
    Harness h;
    Store& store = h.open();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(h.file()))); // nothing changed yet
    store.send(Command{opFromString("START")});                    // rejected: equal state
    store.flushWrites();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(h.file())));
    store.send(Command::start());
    store.flushWrites();
    ino_t first = inodeOf(h.file());
    ASSERT_NE(first, 0u);
    // The timer is running, so the time it shows moves on, but the stored state does not: it holds
    // when the run began, not how far it has come.
    h.time += 1;
    store.tickOnce();              // a quiet tick writes nothing
    store.setState(store.state()); // nor does assigning an equal state
    store.flushWrites();
    EXPECT_EQ(inodeOf(h.file()), first);
    store.send(Command::add(60));
    store.flushWrites();
    ino_t second = inodeOf(h.file());
    EXPECT_NE(second, first);

    // The look lives in the same file as the state, so a change to it alone must cause a save too.
    Look look = store.look();
    look.normalHex = "00FF00";
    store.setLook(look);
    store.flushWrites();
    EXPECT_NE(inodeOf(h.file()), second);
    EXPECT_EQ(load(h.file(), start), (Saved{store.state(), store.look()}));
}

TEST(StoreSaving, DamagedFilesAreMovedAsideAndDefaultsUsed) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Two of these are valid JSON but not an object, and 1e999 is beyond the range of a double.
    // Each makes the whole file count as damaged, not just one field.
    const Row rows[] = {{"zero bytes", ""},
                        {"an array", "[1,2]"},
                        {"a bare string", "\"state\""},
                        {"not JSON", "{\"state\":"},
                        {"a number too large", "{\"state\":{\"banked\":1e999}}"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Harness h;
        h.writeFile(r.bytes);
        Store& store = h.open();
        EXPECT_EQ(store.state(), TimerState{});
        EXPECT_EQ(store.look(), Look{});
        // The name of the moved file follows from the path and the time of reading, so the test
        // can work it out.
        QString moved = QString::fromStdString(unreadableName(h.file(), start));
        EXPECT_TRUE(QFile::exists(moved));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(h.file())));
        QFile copy(moved);
        copy.open(QIODevice::ReadOnly);
        EXPECT_EQ(copy.readAll().toStdString(), r.bytes); // nothing of it is lost
    }
}

TEST(StoreSaving, TheSecondDamagedFileInOneSecondStaysAndTheFirstCopySurvives) {
    Harness h;
    h.writeFile("[\"first\"]");
    load(h.file(), start);
    h.writeFile("[\"second\"]");
    // Half a second later the name for the moved file is the same and already taken. The reader
    // still returns defaults, but leaves the second file in place so that the first copy is not
    // replaced.
    EXPECT_EQ(load(h.file(), start + 0.5), Saved{});
    QFile first(QString::fromStdString(unreadableName(h.file(), start)));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("[\"first\"]"));
    QFile stays(QString::fromStdString(h.file()));
    ASSERT_TRUE(stays.open(QIODevice::ReadOnly));
    EXPECT_EQ(stays.readAll(), QByteArray("[\"second\"]"));
    stays.close();
    // The next save replaces it with a good file.
    Store& store = h.open();
    // Opening alone need not write anything, so a real change is made to bring about the save.
    store.send(Command::start());
    store.flushWrites();
    auto bytes = readWholeFile(h.file(), largestStateFile).bytes;
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(Saved::decode(*bytes));
}

TEST(StoreSaving, APartlyWrongFileTakesDefaultsOnlyWhereWrong) {
    Harness h;
    // Each field is judged by itself. A text for duration, a number for warnHex and a text for
    // logoRev give way to defaults, while the empty quick list is a valid value and stays empty.
    h.writeFile(R"({"state":{"title":"Keynote","duration":"long","warnAt":90},
                    "look":{"warnHex":5,"font":"serif","quick":[],"logoRev":"3","backHex":"112233"},
                    "extra":true})");
    Store& store = h.open();
    EXPECT_EQ(store.state().title, "Keynote");
    EXPECT_EQ(store.state().duration, 600);
    EXPECT_EQ(store.state().warnAt, 90);
    EXPECT_EQ(store.look().warnHex, "FFC400");
    EXPECT_EQ(store.look().font, "serif");
    EXPECT_TRUE(store.look().quick.empty());
    EXPECT_EQ(store.look().logoRev, 0);
    EXPECT_EQ(store.look().backHex, "112233");

    Harness other;
    // Here the list has one wrong entry, and the whole of quick falls back to its default instead
    // of keeping "a". The font beside it is still taken.
    other.writeFile(R"({"state":"nonsense","look":{"quick":["a",1],"font":"Comic"}})");
    Store& s2 = other.open();
    EXPECT_EQ(s2.state(), TimerState{});
    EXPECT_EQ(s2.look().quick, Look{}.quick);
    EXPECT_EQ(s2.look().font, "Comic");
}

TEST(StoreSaving, AFileTooLargeToBeOursIsMovedAsideUnread) {
    Harness h;
    h.writeFile("{\"state\":{\"title\":\"x\"}}");
    // Growing the file by truncate leaves the readable JSON at its head, so it is the size, one
    // byte over the limit, that has it refused.
    ASSERT_EQ(::truncate(h.file().c_str(), off_t(largestStateFile) + 1), 0); // sparse: no real disk use
    Store& store = h.open();
    EXPECT_EQ(store.state(), TimerState{});
    EXPECT_TRUE(QFile::exists(QString::fromStdString(unreadableName(h.file(), start))));
}

TEST(StoreSaving, EveryFileTheStoreWritesIsReadBack) {
    // 500 lines with long notes make a file larger than 16 MiB; the next start reads all of it.
    Harness h;
    Store& store = h.open();
    TimerState big = store.state();
    auto& lines = big.segments.edit();
    // 500 lines with 40000 bytes of notes each make 20,000,000 bytes, safely above 16 MiB, which
    // is 16,777,216.
    for (std::size_t i = 0; i < limits::longestRunningOrder; ++i) {
        Segment line;
        line.title = "Line " + std::to_string(i);
        line.seconds = 300;
        line.notes = std::string(40000, 'n');
        lines.push_back(std::move(line));
    }
    store.setState(big);
    store.flushWrites();
    ASSERT_GT(QFileInfo(QString::fromStdString(h.file())).size(), 16 * 1024 * 1024);
    Store& again = h.open();
    EXPECT_EQ(again.state().segments, big.segments);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(unreadableName(h.file(), start))));
}

TEST(StoreSaving, AFileThatCannotBeOpenedIsMovedAsideNotOverwritten) {
    // As root, permissions stop nothing: the reading is done by a child that has become "nobody".
    Harness h;
    TimerState mine;
    mine.title = "Keynote";
    h.save(mine);
    // Encoded before the permissions go, to compare with the moved file at the end.
    const std::string bytes = *Saved{mine, Look{}}.encode();
    ASSERT_EQ(::chmod(h.file().c_str(), 0), 0);
    // The child may run as another user, and moving a file needs write permission on its folder,
    // not on the file.
    ASSERT_EQ(::chmod(h.dir.path().toLocal8Bit().constData(), 0777), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without root the mode 0 set above already keeps the owner out, so the change of user is
        // needed only for root. Exit code 3 means that it failed, and 4 below that the reader
        // returned something other than defaults.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        Saved saved = load(h.file(), start);
        ::_exit(saved == Saved{} ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The checks have to be made here, because a failed expectation in the child would not reach
    // this process.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(h.file())));
    const std::string moved = unreadableName(h.file(), start);
    ::chmod(moved.c_str(), 0600);
    auto kept = readWholeFile(moved, largestStateFile).bytes;
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, bytes); // the show is still there, apart from the file the next save writes
}

// A child saves without pause and is killed after 0 to 3999 microseconds, 200 times over, so the
// kills land at many points of a save. After each one the real file must hold a complete document,
// either the old or the new one.
TEST(StoreSaving, KillingTheWriterAtAnyMomentNeverLeavesABrokenFile) {
    Harness h;
    TimerState s;
    for (int i = 0; i < 200; ++i) {
        Segment line;
        line.title = "Line " + std::to_string(i) + " with a reasonably long title";
        line.seconds = 300;
        s.segments.push_back(line);
    }
    h.save(s);
    std::mt19937 random(7);
    for (int kill = 0; kill < 200; ++kill) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TimerState mine = s;
            for (std::int64_t n = 0;; ++n) {
                // A new rev makes each document differ from the last, while the lines stay the
                // same, so the check below holds whichever save came through last.
                mine.rev = n;
                writeAtomically(h.file(), *Saved{mine, Look{}}.encode());
            }
        }
        ::usleep(useconds_t(random() % 4000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        auto bytes = readWholeFile(h.file(), largestStateFile).bytes;
        ASSERT_TRUE(bytes) << "after kill " << kill;
        auto saved = Saved::decode(*bytes);
        ASSERT_TRUE(saved) << "after kill " << kill;
        EXPECT_EQ(saved->state.segments, s.segments);
    }
    // Killed writers leave only their hidden temporaries beside the real file, never a file in its
    // place.
    const QRegularExpression temporary(QStringLiteral("^\\.velmora-[A-Za-z0-9]{6}$"));
    QDir folder(h.dir.path());
    // Hidden is needed because the temporaries begin with a dot and would otherwise be left out of
    // the listing.
    const auto files = [&folder] { return folder.entryList(QDir::Files | QDir::Hidden); };
    int leftByKills = 0;
    for (const QString& name : files()) {
        if (temporary.match(name).hasMatch())
            ++leftByKills;
        else
            EXPECT_TRUE(name == u"Velmora.json"_s || name.startsWith(u"Velmora.json."_s) ||
                        name == u"Velmora.conf"_s)
                << name.toStdString();
    }
    // Starting removes every such temporary and nothing else, however much a name looks alike.
    h.writeFile(*Saved{s, Look{}}.encode());
    const QStringList leftovers{QStringLiteral(".velmora-AbC123"), QStringLiteral(".velmora-zzzzzz")};
    // Each misses the pattern in its own way: five characters, seven, an underscore, no leading
    // dot, a suffix, or another name altogether.
    const QStringList lookalikes{QStringLiteral(".velmora-abcde"),       QStringLiteral(".velmora-abcdefg"),
                                 QStringLiteral(".velmora-ab_cde"),      QStringLiteral("velmora-abcdef"),
                                 QStringLiteral(".velmora-abcdef.json"), QStringLiteral(".hidden")};
    for (const QString& name : leftovers + lookalikes) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write("half a save");
    }
    // "folder" and "keepme" have six letters, so both names fit the pattern and only their being
    // folders can spare them.
    ASSERT_TRUE(folder.mkdir(QStringLiteral(".velmora-folder")));
    ASSERT_TRUE(folder.mkdir(QStringLiteral(".velmora-keepme")));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("Velmora.json")),
                            folder.filePath(QStringLiteral(".velmora-linked"))));
    Store& store = h.open();
    EXPECT_EQ(store.state().segments, s.segments);
    const QStringList after = files();
    // The link fits the pattern as well and is meant to stay, so it is left out of this check and
    // looked for by name below.
    for (const QString& name : after)
        EXPECT_FALSE(temporary.match(name).hasMatch() && name != QStringLiteral(".velmora-linked"))
            << name.toStdString() << " is still there; " << leftByKills << " were left by the kills";
    for (const QString& name : lookalikes)
        EXPECT_TRUE(after.contains(name)) << name.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral(".velmora-linked"))); // a link is not a file of ours
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral(".velmora-keepme"))).isDir());
}

TEST(StoreSaving, ArbitraryBytesAndDeepNestingNeverCrashTheReader) {
    Harness h;
    std::mt19937 random(11);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes(random() % 200, '\0');
        for (auto& c : bytes)
            c = char(random() % 256);
        if (i % 3 == 0) // mostly JSON-looking bytes reach deeper into the reader
            for (auto& c : bytes)
                c = "{}[]\":,0123456789.eE-tfnrsaul \\"[random() % 32];
        // The result does not matter, since random bytes might even form a valid document. The
        // test passes if the reader returns at all.
        auto saved = Saved::decode(bytes);
        (void)saved;
    }
    // A reader that calls itself once per level could run out of stack here. The first text is
    // closed properly but is an array, and the other two break off while still open.
    for (std::string nested :
         {std::string(200000, '[') + std::string(200000, ']'), "{\"state\":" + std::string(100000, '{'),
          "{\"look\":{\"quick\":" + std::string(100000, '[')}) {
        h.writeFile(nested);
        EXPECT_EQ(load(h.file(), start), Saved{});
    }
}

TEST(StoreSaving, AFailedSaveIsReportedRetriedAndClearedOnceASaveSucceeds) {
    Harness h;
    Store& store = h.open();
    // Counts changes of the sentence, not failed saves.
    QSignalSpy problems(&store, &Store::saveProblemChanged);
    store.send(Command::set(300));
    store.flushWrites();
    h.settle();
    EXPECT_TRUE(store.saveProblem().isEmpty());
    const auto saved = readWholeFile(h.file(), largestStateFile).bytes;

    struct Case {
        int error;
        const char* problem;
    } cases[] = {
        {ENOSPC, "Velmora cannot save the timer: the disk is full."},
        {EDQUOT, "Velmora cannot save the timer: the disk is full."},
        {EROFS, "Velmora cannot save the timer: its folder cannot be written to."},
        {EACCES, "Velmora cannot save the timer: its folder cannot be written to."},
        {EIO, "Velmora cannot save the timer: its file cannot be written."},
    };
    double length = 300;
    for (const auto& c : cases) {
        h.writes.failWith(c.error);
        // The length grows with each case, from 360 to 660 s, because without a change there would
        // be nothing to save.
        store.send(Command::set(length += 60));
        store.flushWrites();
        h.settle();
        EXPECT_EQ(store.saveProblem(), QString::fromUtf8(c.problem));
        EXPECT_EQ(store.state().duration, length); // the program carries on
    }
    // The five errors come in the order full, full, folder, folder, file, which makes three
    // changes of sentence.
    EXPECT_EQ(problems.count(), 3);                                    // once per different sentence
    EXPECT_EQ(readWholeFile(h.file(), largestStateFile).bytes, saved); // the old file is intact

    // While saving fails the tick tries again every few seconds, even with nothing changing.
    const int attempts = h.writes.attempts();
    // One second after the failure is too soon, so this tick makes no attempt. Five seconds more
    // are enough for the next one.
    h.time += 1;
    store.tickOnce();
    store.flushWrites();
    EXPECT_EQ(h.writes.attempts(), attempts);
    h.writes.failWith(0); // room on the disk again
    h.time += 5;
    store.tickOnce();
    store.flushWrites();
    h.settle();
    EXPECT_EQ(h.writes.attempts(), attempts + 1);
    EXPECT_TRUE(store.saveProblem().isEmpty());
    // The fourth signal is the sentence being cleared.
    EXPECT_EQ(problems.count(), 4);
    // No command was sent since the last failure, so the retry must have written the current
    // state, with its length of 660 s.
    EXPECT_EQ(load(h.file(), start).state.duration, length);
    // Once saving works, quiet ticks write nothing again.
    h.time += 10;
    store.tickOnce();
    store.flushWrites();
    EXPECT_EQ(h.writes.attempts(), attempts + 1);
}

TEST(StoreCode, TheControlCodeIsSixCharactersAndKept) {
    Harness h;
    // The code is kept in the settings and not in the timer's file, so these tests can open the
    // Store without one.
    Store& store = h.open(false);
    std::string code = store.code();
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(h.settings.value("pairCode").toString().toStdString(), code);
    EXPECT_EQ(h.open(false).code(), code); // the next start shows the same code
    // The code lets a device control the timer, so neither the group nor other users may read the
    // settings file.
    EXPECT_EQ(QFile::permissions(h.settings.fileName()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              0);

    h.settings.setValue(u"pairCode"_s, u"12345"_s);
    std::string replaced = h.open(false).code();
    EXPECT_EQ(replaced.size(), 6u);
    EXPECT_NE(replaced, "12345");
    h.settings.setValue(u"pairCode"_s, u"abcdef"_s);
    // Only the length of a stored code is checked, so six letters are kept although a newly drawn
    // code has digits only.
    EXPECT_EQ(h.open(false).code(), "abcdef");
    // The leading zero would be lost if the code were read as a number, leaving five characters.
    h.settings.setValue(u"pairCode"_s, u"012345"_s);
    EXPECT_EQ(h.open(false).code(), "012345");
}

TEST(StoreCode, AStoredCodeIsMeasuredInCharacters) {
    // Like every other text, the code's length is counted in user-perceived characters, not in
    // UTF-16 units or bytes.
    struct Case {
        const char* name;
        const char* stored;
        bool kept;
    } cases[] = {
        {"three emoji (six UTF-16 units)", "\xF0\x9F\x8E\xA4\xF0\x9F\x8E\xAC\xF0\x9F\x8E\xB5", false},
        {"six emoji",
         "\xF0\x9F\x8E\xA4\xF0\x9F\x8E\xA4\xF0\x9F\x8E\xA4\xF0\x9F\x8E\xA4\xF0\x9F\x8E\xA4\xF0\x9F\x8E\xA4",
         true},
        {"six accented letters, each a letter and a combining accent",
         "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", true},
        {"six letters with umlauts (twelve bytes)", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC", true},
    };
    for (const auto& c : cases) {
        Harness h;
        h.settings.setValue("pairCode", QString::fromUtf8(c.stored));
        const std::string code = h.open(false).code();
        // A kept code must come back byte for byte. A replaced one cannot be foreseen, so only its
        // form of six digits is checked.
        if (c.kept)
            EXPECT_EQ(code, c.stored) << c.name;
        else
            EXPECT_TRUE(code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos)
                << c.name << ": " << code;
    }
}

TEST(StoreCode, CodesAreSpreadOverAllSixDigits) {
    // Every position takes every digit, a leading zero included: no position is stuck or narrowed.
    // Over 200 codes a fair draw misses a digit at some position with a chance below one in ten million.
    std::set<char> seen[6];
    Harness h;
    // A given digit is missing from a given place with a chance of 0.9 to the power of 200, about
    // 7 in ten billion. Times 60 pairs of digit and place, that is about 4 in a hundred million.
    for (int i = 0; i < 200; ++i) {
        h.settings.remove("pairCode"); // each start without a code draws a new one
        const std::string code = h.open(false).code();
        ASSERT_EQ(code.size(), 6u) << code;
        for (std::size_t position = 0; position < 6; ++position)
            seen[position].insert(code[position]);
    }
    const std::set<char> digits{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    for (std::size_t position = 0; position < 6; ++position)
        EXPECT_EQ(seen[position], digits) << "position " << position;
}

// A good file lies in the folder, but a Store opened without one neither takes its title nor
// writes over it after a change.
TEST(StoreFile, WithoutAFileNothingIsSavedOrRead) {
    Harness h;
    TimerState onDisk;
    onDisk.title = "on disk";
    h.save(onDisk);
    Store& store = h.open(false);
    EXPECT_EQ(store.state().title, "");
    store.send(Command::start());
    store.flushWrites();
    EXPECT_EQ(load(h.file(), start).state.title, "on disk");
}

} // namespace
} // namespace velmora
