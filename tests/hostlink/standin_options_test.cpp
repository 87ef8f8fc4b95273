// The stand-in host's option set: definition files, option files and
// strings, values by name and number, messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <string>

#include "standin/option_store.h"

namespace {

using standin::OptionSet;

// Each test builds its own OptionSet, feeds it text through tempFile, then reads back the values,
// flags and messages. Definitions are read first, because the settings refer to the options they
// name. The messages pile up on the set from call to call, so a test that counts them has to know
// how many were there before or clear them. tempFile overwrites a file of the same name, and so
// each text here has a file name of its own.
std::string tempFile(const std::string &name, const std::string &text)
{
    const std::string path = std::string(::testing::TempDir()) + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path reaches a reader.
    std::ofstream(path) << text;
    return path;
}

const char *const kDefs = "# comment\n"
                          "* comment\n"
                          "iters integer 1014 10 ! iteration limit\n"
                          "tol double 1022 1e-6\n"
                          "file string 7 \"a b\"\n"
                          "group none 0\n";

TEST(StandinOptions, DefinitionsDefaultsAndNumbers)
{
    OptionSet s;
    ASSERT_EQ(s.readDefinition(tempFile("defs1.def", kDefs)), 0);
    ASSERT_EQ(s.count(), 4);
    EXPECT_EQ(s.byNumber(1)->name, "iters");
    EXPECT_EQ(s.byNumber(1)->ref, 1014);
    EXPECT_EQ(s.byNumber(1)->type, 1);
    EXPECT_EQ(s.byNumber(1)->description, "iteration limit");
    EXPECT_EQ(s.byNumber(4)->type, 0);
    // Numbers run from 1 to count(), so 5 and 0 fall just outside either end and give null.
    EXPECT_EQ(s.byNumber(5), nullptr);
    EXPECT_EQ(s.byNumber(0), nullptr);
    EXPECT_EQ(s.getInt("iters"), 10);
    EXPECT_EQ(s.getDbl("tol"), 1e-6);
    EXPECT_EQ(s.getStr("file"), "a b");
    // A default can be read but does not count as defined; tol becomes defined only through setDbl
    // below.
    EXPECT_FALSE(s.isDefined("iters"));
    EXPECT_EQ(s.getInt("ITERS"), 10) << "names are matched without case";
    s.setDbl("tol", 2e-3);
    s.setInt("iters", 4);
    EXPECT_TRUE(s.isDefined("tol"));
    EXPECT_EQ(s.getDbl("tol"), 2e-3);
    EXPECT_EQ(s.getInt("iters"), 4);
    EXPECT_TRUE(s.messages.empty());
    s.setInt("nosuch", 1);
    // The list was empty just before, so this single error comes from the unknown name.
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].type, standin::kMsgError);
}

TEST(StandinOptions, BadDefinitionsAreRefusedAndKeepTheOldOnes)
{
    OptionSet s;
    ASSERT_EQ(s.readDefinition(tempFile("defs2.def", kDefs)), 0);
    // The refusals differ in cause: a default that is no integer, an unknown type word, a
    // reference that is no number, and a path that does not exist.
    EXPECT_NE(s.readDefinition(tempFile("defs3.def", "a integer 1 x\n")), 0);
    EXPECT_NE(s.readDefinition(tempFile("defs4.def", "a kind 1\n")), 0);
    EXPECT_NE(s.readDefinition(tempFile("defs5.def", "a integer one\n")), 0);
    EXPECT_NE(s.readDefinition("/nonexistent/defs.def"), 0);
    EXPECT_EQ(s.count(), 4) << "a failed read leaves the definitions held";
    EXPECT_EQ(s.messages.size(), 4u);
}

TEST(StandinOptions, SettingsFromFilesAndStrings)
{
    OptionSet s;
    ASSERT_EQ(s.readDefinition(tempFile("defs6.def", kDefs)), 0);
    s.echo = true;
    // The three settings are written with an equals sign, with a blank, and with a quoted value
    // whose inner blank must survive.
    EXPECT_EQ(s.readParameterFile(tempFile("set1.opt", "iters = 25\n* note\ntol 0.5\nfile 'x y'\n")), 0);
    EXPECT_EQ(s.getInt("iters"), 25);
    EXPECT_EQ(s.getDbl("tol"), 0.5);
    EXPECT_EQ(s.getStr("file"), "x y");
    int echoes = 0, notes = 0;
    for (const auto &m : s.messages) {
        echoes += m.type == standin::kMsgEcho;
        notes += m.type == standin::kMsgNote;
    }
    // All four lines are echoed, the comment line included, while the notes match the three
    // settings.
    EXPECT_EQ(echoes, 4);
    EXPECT_EQ(notes, 3);
    s.messages.clear();
    // Here 2.5 is no integer, and group has type none yet is given a value.
    EXPECT_NE(s.readParameterFile(tempFile("set2.opt", "iters 2.5\ngroup 1\n")), 0);
    EXPECT_EQ(s.getInt("iters"), 25) << "a refused value leaves the option";
    s.messages.clear();
    s.readFromString("iters 3; tol 0.25");
    EXPECT_EQ(s.getInt("iters"), 3);
    EXPECT_EQ(s.getDbl("tol"), 0.25);
    // By default a semicolon separates settings; with eolOnly set it becomes part of the value, as
    // in a;b.
    s.eolOnly = true;
    s.readFromString("file a;b\niters 4");
    EXPECT_EQ(s.getStr("file"), "a;b");
    EXPECT_EQ(s.getInt("iters"), 4);
    s.resetAllRecent();
    EXPECT_FALSE(s.byName("iters")->recent);
    EXPECT_TRUE(s.byName("iters")->defined);
}

// Files that never end are refused, as the solver's own readers refuse
// them: a device or a FIFO is not opened, and a line past 65536 characters
// ends the reading with a message (the lines before it stay set).
TEST(StandinOptions, EndlessFilesAreRefused)
{
    OptionSet s;
    ASSERT_EQ(s.readDefinition(tempFile("defs7.def", kDefs)), 0);
    const std::string fifo = std::string(::testing::TempDir()) + "standin_endless.fifo";
    // A FIFO left by an earlier run would make mkfifo fail.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never yields a line
    // end, so a reader that opened either could hang the test.
    for (const std::string &path : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        s.messages.clear();
        EXPECT_EQ(s.readParameterFile(path), 1);
        EXPECT_EQ(s.readDefinition(path), 1);
        ASSERT_EQ(s.messages.size(), 2u);
        EXPECT_EQ(s.messages[0].text, "*** Can't open parameter file \"" + path + "\"");
    }
    std::remove(fifo.c_str());
    EXPECT_EQ(s.count(), 4);

    s.messages.clear();
    // Sets tol to a value that is neither its default 1e-6 nor the 9 after the long line, so the
    // check below can tell the three apart.
    EXPECT_EQ(s.readParameterFile(tempFile("set3.opt", "tol 0.125\n")), 0);
    const std::string runaway = tempFile("set4.opt", "iters 5\nfile " + std::string(70000, 'x') + "\ntol 9\n");
    s.messages.clear();
    // Return 2 marks a reading broken off midway, as against 1 above for a file that was not
    // opened.
    EXPECT_EQ(s.readParameterFile(runaway), 2);
    EXPECT_EQ(s.getInt("iters"), 5);
    EXPECT_EQ(s.getDbl("tol"), 0.125) << "reading ends at the long line";
    ASSERT_FALSE(s.messages.empty());
    EXPECT_EQ(s.messages.back().text,
              "*** Line 2 of parameter file \"" + runaway + "\" is longer than 65536 characters");
    // A line of exactly the bound is read.
    s.messages.clear();
    // The 5 is the length of "file " with its blank: 5 + 65531 = 65536 characters, the line end
    // not counted.
    EXPECT_EQ(s.readParameterFile(tempFile("set5.opt", "file " + std::string(65536 - 5, 'y') + "\n")), 0);
    EXPECT_EQ(s.getStr("file").size(), 65536u - 5);
    EXPECT_NE(s.readDefinition(tempFile("defs8.def", "a integer 1 ! " + std::string(70000, 'd') + "\n")), 0);
    EXPECT_EQ(s.count(), 4);
}

}  // namespace
