// The Gantt chart files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"
#include "task_fixture.h"

namespace {

using namespace tasktest;

// A file that cannot be opened gives an empty vector, not an error, so callers assert the number
// of lines before they index.
std::vector<std::string> lines_of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fields_of(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ';');) fields.push_back(f);
    // getline reports no empty field after a final separator, so it is added here: "a;b;" gives
    // "a", "b" and "". A row with neither father nor extra text ends in ";;" and needs this to
    // reach ten fields.
    if (!line.empty() && line.back() == ';') fields.emplace_back();
    return fields;
}

class ExtraTask : public ScriptedTask {
public:
    using ScriptedTask::ScriptedTask;
    // The text holds the column separator itself, so a writer that escaped or quoted it would be
    // noticed.
    std::string get_extra_info(const treesearch::TaskDynamicData &) const override { return "{\"a\":1;\"b\":2}"; }
};

// The indices used on split rows follow this order: 5 is TIME_STAMP, 6 TARGETED_TIME_STAMP, 8
// FATHER_NODE_ID.
const char *const kTaskHeader =
    "TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA";

class GanttTest : public ::testing::Test {
protected:
    // A machine of two threads whose chart files are `prefix`_... in the
    // test's directory.
    std::unique_ptr<RecordingMachine> machine(const std::string &prefix)
    {
        Parameters p = threads(2);
        p.gantt_chart_output_prefix = dir.file(prefix);
        return std::make_unique<RecordingMachine>(p);
    }
    vrtest::TempDir dir;
};

TEST_F(GanttTest, OneTaskTargetingThree)
{
    auto owned = machine("g");
    RecordingMachine &m = *owned;
    m.add_task(nullptr, task(m, 3));
    ASSERT_EQ(m.run(), 0);
    const auto tasks = lines_of(dir.file("g_tasks.csv"));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0], kTaskHeader);
    const auto f = fields_of(tasks[1]);
    ASSERT_EQ(f.size(), 10u) << tasks[1];
    EXPECT_EQ(f[0], "0");
    EXPECT_EQ(f[1], "0");
    // Times vary between runs, so only their order is checked; the thread in f[4] is not checked
    // at all.
    EXPECT_LE(std::stod(f[2]), std::stod(f[3]));
    EXPECT_EQ(f[5], "0");
    EXPECT_EQ(f[6], "3");
    EXPECT_EQ(f[7], "0");
    EXPECT_EQ(f[8], "");
    EXPECT_EQ(f[9], "");
    const auto changes = lines_of(dir.file("g_time_stamp_changes.csv"));
    // The header and one row for each of the stamps 1, 2 and 3; the start in stamp 0 gets no row.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0], "TIME_STAMP;START");
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(changes[i].substr(0, 2), std::to_string(i) + ";");
}

// Rows in start order with fathers, final targets after postponements, and
// the extra text written as it is, semicolons included.
TEST_F(GanttTest, RowsShowFathersFinalTargetsAndExtraUnchanged)
{
    auto owned = machine("g");
    RecordingMachine &m = *owned;
    m.add_task(nullptr, task(m, 1, [&](ScriptedTask &self) {
                   self.add_task(std::make_unique<ExtraTask>(m, 1));
                   m.change_targeted_time_stamp(self, 2);
               }));
    ASSERT_EQ(m.run(), 0);
    const auto tasks = lines_of(dir.file("g_tasks.csv"));
    ASSERT_EQ(tasks.size(), 3u);
    const auto root = fields_of(tasks[1]);
    const auto child = fields_of(tasks[2]);
    // The target was 1 and the postponement adds 2.
    EXPECT_EQ(root[6], "3");
    EXPECT_EQ(child[0], "0_0");
    EXPECT_EQ(child[1], "1");
    // The child was added while its father targeted 1: it starts there.
    EXPECT_EQ(child[5], "1");
    // The child's own target is counted from the stamp it starts in: 1 + 1 = 2.
    EXPECT_EQ(child[6], "2");
    EXPECT_EQ(child[8], "0");
    // Compared on the raw line, because fields_of would cut the extra text at its semicolon.
    EXPECT_TRUE(tasks[2].ends_with(";0;{\"a\":1;\"b\":2}")) << tasks[2];
}

TEST_F(GanttTest, NoPrefixNoRows)
{
    RecordingMachine m(threads(2));
    m.add_task(nullptr, task(m, 2));
    ASSERT_EQ(m.run(), 0);
    // Without a prefix the rows are not even collected in memory.
    EXPECT_TRUE(m.get_gantt_tasks().empty());
    EXPECT_TRUE(m.get_time_stamp_changes().empty());
}

TEST_F(GanttTest, MissingDirectoryFailsWithTheFileName)
{
    auto owned = machine("absent/g");
    RecordingMachine &m = *owned;
    m.add_task(nullptr, task(m, 1));
    try {
        // This failure leaves run as an exception, not as a status.
        m.run();
        FAIL() << "no failure";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + dir.file("absent/g") + "_tasks.csv\".");
    }
    // The missing directory must not be created on the way.
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent")));
}

}  // namespace
