// The stand-in host's option object: options described by a definition
// file, set from option files, strings or by name, read back by name or by
// number, with the messages that reading produces.
//
// Definition file, one option a line ('#' or '*' starts a comment line):
//     <name> <type> <reference number> [<default>] [! <description>]
// type is integer, double, string, none (a line that carries no value) or
// a type number; a string default may be quoted. Options are numbered 1, 2, ... in file
// order. Reference numbers are free for the host's plug-ins to interpret.
//
// Option file and option strings: one setting a line, "<name> <value>" or
// "<name> = <value>"; '#' or '*' starts a comment line; in a string, ';'
// also separates settings unless end-of-line-only mode is on.
//
// Message types: 7 the echo of a line read, 8 the note of a value set,
// 9 an error (unknown option, bad value, unreadable file or definition).
#pragma once

#include <string>
#include <vector>

namespace standin {

struct OptionDef {
    std::string name;
    int type = 0;  // 0 none, 1 integer, 2 double, 3 string, others as defined
    int ref = 0;
    int intDefault = 0;
    double dblDefault = 0.0;
    std::string strDefault;
    std::string description;
    bool defined = false;
    bool recent = false;  // set since the last reset of the recent marks
    int intValue = 0;
    double dblValue = 0.0;
    std::string strValue;
};

struct OptionMessage {
    std::string text;
    int type;
};

enum : int { kMsgEcho = 7, kMsgNote = 8, kMsgError = 9 };

class OptionSet {
public:
    // 0 when read; nonzero with error messages otherwise. Definitions
    // replace any held before.
    int readDefinition(const std::string &path);
    // 0 when every line was accepted; errors become messages.
    int readParameterFile(const std::string &path);
    void readFromString(const std::string &text);

    int count() const { return static_cast<int>(defs_.size()); }
    // By 1-based number; null outside 1..count().
    OptionDef *byNumber(int nr);
    OptionDef *byName(const std::string &name);

    int getInt(const std::string &name);
    double getDbl(const std::string &name);
    std::string getStr(const std::string &name);
    void setInt(const std::string &name, int v);
    void setDbl(const std::string &name, double v);
    void setStr(const std::string &name, const std::string &v);
    bool isDefined(const std::string &name);
    void resetAllRecent();

    std::vector<OptionMessage> messages;
    bool echo = false;
    bool eolOnly = false;
    std::string loadPath;

private:
    void settingLine(const std::string &line);
    bool assign(OptionDef &d, const std::string &value);
    void error(const std::string &text) { messages.push_back({text, kMsgError}); }

    std::vector<OptionDef> defs_;
};

}  // namespace standin
