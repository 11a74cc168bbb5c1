// The screen tests run on a virtual X server of their own with one or two screens
// ("--screens=N", default 2), or with one screen split into two RandR monitors that can come and go
// while the program runs ("--monitors": LEFT and RIGHT, 1280x720 side by side on a 3840x1080
// screen). The server takes a free display number itself and is stopped when the tests end;
// starting it is bounded to ten seconds.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>

namespace {

pid_t server = -1;

void stopServer() {
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
        server = -1;
    }
}

// Starts Xvfb and returns its display name, empty when it did not come up in time.
std::string startServer(int screens, const char* size) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    server = ::fork();
    if (server == 0) {
        ::close(pipeFds[0]);
        if (pipeFds[1] != 3) {
            ::dup2(pipeFds[1], 3);
            ::close(pipeFds[1]);
        }
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
        for (int i = 0; i < screens; ++i) {
            args.push_back("-screen");
            args.push_back(std::to_string(i));
            args.push_back(size);
        }
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    while (::poll(&wait, 1, 10000) > 0) {
        char c;
        if (::read(pipeFds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(pipeFds[0]);
    if (number.empty()) {
        stopServer();
        return {};
    }
    return ":" + number;
}

} // namespace

int main(int argc, char** argv) {
    int screens = 2;
    bool monitors = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screens=", 10) == 0)
            screens = std::atoi(argv[i] + 10);
        else if (std::strcmp(argv[i], "--monitors") == 0)
            monitors = true;
        else
            rest.push_back(argv[i]);
    }
    // An argument vector ends with a null pointer: GoogleTest moves it along when it takes its
    // own flags out.
    int restCount = int(rest.size());
    rest.push_back(nullptr);
    ::testing::InitGoogleTest(&restCount, rest.data());
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    std::string display = monitors ? startServer(1, "3840x1080x24") : startServer(screens, "1280x720x24");
    if (display.empty()) {
        std::fprintf(stderr, "The virtual X server did not start.\n");
        return 1;
    }
    std::atexit(stopServer);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // LEFT takes the server's one output, so no third screen spans both monitors.
    if (monitors && (std::system("xrandr --setmonitor LEFT 1280/338x720/190+0+0 screen >/dev/null") != 0 ||
                     std::system("xrandr --setmonitor RIGHT 1280/338x720/190+1280+0 none >/dev/null") != 0)) {
        std::fprintf(stderr, "The monitors could not be set up with xrandr.\n");
        return 1;
    }
    int status;
    {
        QApplication app(restCount, rest.data());
        status = RUN_ALL_TESTS();
    }
    stopServer();
    return status;
}
