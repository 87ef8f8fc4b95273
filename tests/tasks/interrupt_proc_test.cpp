// The interrupt signal. The first interrupt sets a flag for the rest of the
// process, so these tests run in a program of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"
#include "task_fixture.h"
#include "tasks/interrupt.h"

namespace {

using namespace tasktest;

// Only SIGINT is taken over, through sigaction, and interrupted system calls
// resume.
TEST(InterruptTest, HandlerIsInstalledForSigintOnly)
{
    RecordingMachine m(threads(2));
    struct sigaction action {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &action), 0);
    EXPECT_NE(action.sa_handler, SIG_DFL);
    EXPECT_NE(action.sa_handler, SIG_IGN);
    EXPECT_TRUE(action.sa_flags & SA_RESTART);
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

// The second interrupt writes a newline to standard output and ends the
// process with status 1.
TEST(InterruptTest, SecondInterruptEndsTheProcess)
{
    // A plain fork: the child writes into the directory the parent made.
    GTEST_FLAG_SET(death_test_style, "fast");
    vrtest::TempDir dir;
    const std::string out = dir.file("stdout");
    EXPECT_EXIT(
        {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDOUT_FILENO);
            RecordingMachine m(threads(1));
            std::raise(SIGINT);
            std::raise(SIGINT);
        },
        testing::ExitedWithCode(1), "");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "\n");
}

// The first interrupt, raised inside a task: the machine stops after its
// current tasks, tasks see the interrupt, the solution a still running task
// publishes into a later stamp reaches the final record, and every machine
// built afterwards ends at once.
TEST(InterruptTest, FirstInterruptStopsThisAndEveryLaterMachine)
{
    OmpThreads omp(2);
    RecordingMachine m(threads(2));
    bool seen = false;
    StoppedSearch search;
    search.add_to(m, [&] {
        std::raise(SIGINT);
        seen = m.terminated_by_sigint() && m.needs_to_end();
    });
    EXPECT_EQ(m.run(), 0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(search.reached);
    EXPECT_EQ(search.children.load(), 0);
    EXPECT_EQ(pool_values(*m.get_current_time_stamp_data().solution_pool), (std::vector<long long>{9, 5}));
    EXPECT_EQ(treesearch::sigint_flag(), 1);

    for (long long n : {1, 3}) {
        RecordingMachine later(threads(n));
        bool ran = false;
        later.add_task(nullptr, task(later, 1, [&](ScriptedTask &) { ran = true; }));
        EXPECT_EQ(later.run(), 0);
        EXPECT_FALSE(ran);
        EXPECT_TRUE(later.terminated_by_sigint());
    }
}

}  // namespace
