// The host interface loader against fake host libraries: binding, every
// failure of a load with its message, stubs, object counting, unloading,
// the error rule and loading from several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

#include "loaders/tcf.h"
#include "loaders/tlx.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"

namespace {

std::string dirOf(const char *variant) { return std::string(HOSTFAKES_DIR) + "/" + variant; }

// A counter of a loaded fake library ("tcfVersion", "tmdCheck", ...).
int fakeCount(const char *variant, const char *file, const char *key)
{
    std::string path = dirOf(variant) + "/" + file;
    // RTLD_NOLOAD yields a handle only when the library is already in the process, so asking for a
    // counter cannot load it by accident. A library that is not loaded, or has no fakeCount
    // export, gives -1, which stays distinct from a real count of 0.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return -1;
    auto fn = reinterpret_cast<int (*)(const char *)>(dlsym(h, "fakeCount"));
    int n = fn ? fn(key) : -1;
    // Even with RTLD_NOLOAD a successful dlopen takes a reference. Without this dlclose the
    // library would stay mapped after the member closes its own handle, and a later test could
    // meet it with old counts.
    dlclose(h);
    return n;
}

// Looks the library up the same way as fakeCount. The text is copied into a std::string before
// dlclose, because the returned pointer may point into the library's own memory.
std::string fakeDirectory(const char *variant, const char *file)
{
    std::string path = dirOf(variant) + "/" + file;
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return "<not loaded>";
    auto fn = reinterpret_cast<const char *(*)()>(dlsym(h, "fakeDirectory"));
    std::string s = fn ? fn() : "";
    dlclose(h);
    return s;
}

// The member state is process-wide: every test leaves the members unloaded
// with their initial indicators.
class HostLoader : public ::testing::Test {
protected:
    // Runs after failed tests too. Several tests compare exact error counts or rely on the default
    // indicators, so a leftover count, callback or indicator would change the result of the next
    // test in the process. The mutexes go last, after the unload.
    void TearDown() override
    {
        for (hostlink::Member *m :
             {&hostlink::tcfMember, &hostlink::tmdMember, &hostlink::tnvMember, &hostlink::tlxMember}) {
            hostlink::memberLibraryUnload(*m);
            m->ScreenIndicator = 1;
            m->ExitIndicator = 1;
            m->ExceptionIndicator = 0;
            m->ErrorCallBack = nullptr;
            m->APIErrorCount = 0;
            hostlink::memberFiniMutexes(*m);
        }
    }
    // Stubs report and return instead of ending the process.
    static void quietStubs(hostlink::Member &m)
    {
        // The screen indicator decides whether a stub prints, the exit indicator whether it ends
        // the process. A test that calls a stub on purpose needs the exit indicator off, or the
        // test program itself would stop with code 123.
        m.ScreenIndicator = 0;
        m.ExitIndicator = 0;
    }
    // Starts non-empty so that a successful load has to clear it: a load that left the buffer
    // alone would fail the comparisons with "".
    char msg[256] = "untouched";
};

TEST_F(HostLoader, FullLibraryBindsOnceAndEntriesReachIt)
{
    std::string dir = dirOf("full");
    ASSERT_EQ(tcfGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(tcfLibraryLoaded(), 1);
    // 42 is the answer of the fake library, while the stub of the same entry returns 0, so the
    // value tells which of the two the call reached.
    EXPECT_EQ(tcfGetIntStr(nullptr, "x"), 42);
    EXPECT_EQ(fakeCount("full", "libtcfdclib64.dylib", "tcfCheck"), 95);
    // The library learns the directory exactly as the load received it.
    EXPECT_EQ(fakeDirectory("full", "libtcfdclib64.dylib"), dir);

    // The second load names a directory that does not exist and still succeeds, because a loaded
    // member ignores the new path. It must still empty the caller's message, and the version
    // counter staying at 1 shows that the library was not asked again.
    std::strcpy(msg, "stale");
    EXPECT_EQ(tcfGetReadyD("/nowhere", msg, sizeof msg), 1);
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(fakeCount("full", "libtcfdclib64.dylib", "tcfVersion"), 1);

    // tmd and tnv come from one file, libtcordclib64, but load as separate members. That is why
    // their signature checks are counted apart below, 376 and 85.
    ASSERT_EQ(tmdGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    ASSERT_EQ(tnvGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    ASSERT_EQ(tlxGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    char name[256];
    EXPECT_STREQ(tmdGetVarNameOne(nullptr, 3, name), "x3");
    EXPECT_EQ(tnvTimeDiffStart(nullptr), 1.5);
    EXPECT_EQ(tlxNUels(nullptr), 7);
    EXPECT_EQ(fakeCount("full", "libtcordclib64.dylib", "tmdCheck"), 376);
    EXPECT_EQ(fakeCount("full", "libtcordclib64.dylib", "tnvCheck"), 85);
    EXPECT_EQ(fakeCount("full", "libtlxmdclib64.dylib", "tlxCheck"), 37);
}

// One row of the failure table: which directory of fakes to load from, which member to load, and
// the message the load must give.
struct FailureCase {
    const char *variant;
    char member;           // 'c' tcf, 'm' tmd, 'v' tnv, 'x' tlx
    std::string expected;  // the whole message, or its start when prefix is set
    bool prefix;
};

// Lets the table pick a member by its letter. Every letter other than c, m and v falls through to
// tlx, here and in memberOf, so a new member needs a case in both switches.
int getReadyD(char member, const char *dir, char *msg, int len)
{
    switch (member) {
    case 'c': return tcfGetReadyD(dir, msg, len);
    case 'm': return tmdGetReadyD(dir, msg, len);
    case 'v': return tnvGetReadyD(dir, msg, len);
    default: return tlxGetReadyD(dir, msg, len);
    }
}

hostlink::Member &memberOf(char member)
{
    switch (member) {
    case 'c': return hostlink::tcfMember;
    case 'm': return hostlink::tmdMember;
    case 'v': return hostlink::tnvMember;
    default: return hostlink::tlxMember;
    }
}

TEST_F(HostLoader, EveryFailedLoadGivesItsMessageAndLeavesTheMemberUnloaded)
{
    const std::string none = dirOf("none"), bad = dirOf("badlib");
    // The expected text is the 31 characters of the sentence padded with 219 '#' to 250, so the
    // comparison also proves that a long message arrives whole in a 256-byte buffer.
    const std::string longVersion = [] {
        std::string s = "interface version 4 not served:";
        s.resize(250, '#');
        return s;
    }();
    // The rows follow the stages at which a load can stop: opening the file, finding the basic
    // symbols, finding the entries, and the version verdict. Rows that end in the system's own
    // reason text compare only the start, as that wording differs between platforms.
    const FailureCase cases[] = {
        {"none", 'c', "Could not load shared library " + none + "/libtcfdclib64.dylib: ", true},
        {"none", 'm', "Could not load shared library " + none + "/libtcordclib64.dylib: ", true},
        {"badlib", 'x', "Could not load shared library " + bad + "/libtlxmdclib64.dylib: ", true},
        {"noboot", 'c', "Could not load symbol 'CXCheck': ", true},
        {"noboot", 'v', "Could not load symbol 'CtnvXCreateD': ", true},
        {"noboot", 'x', "Could not load symbol 'CtlxXAPIVersion': ", true},
        {"noentry", 'c', "Could not load symbol 'CtcfGetStrStr': ", true},
        {"noentry", 'm', "Could not load symbol 'CtmdGetVarNameOne': ", true},
        {"noentry", 'v', "Could not load symbol 'CtnvLogStat': ", true},
        {"noentry", 'x', "Could not load symbol 'CtlxSymName': ", true},
        {"version", 'c', longVersion, false},
        {"version", 'v', "interface version 8 not served:", true},
        {"version", 'x', "interface version 2 not served:", true},
    };
    for (const FailureCase &c : cases) {
        std::string dir = dirOf(c.variant);
        SCOPED_TRACE(std::string(c.variant) + " " + c.member);
        // Reset for each row, otherwise the message of the previous row could stand in for one
        // that the current load failed to write.
        std::strcpy(msg, "untouched");
        EXPECT_EQ(getReadyD(c.member, dir.c_str(), msg, sizeof msg), 0);
        if (c.prefix) {
            EXPECT_EQ(std::string(msg).substr(0, c.expected.size()), c.expected) << msg;
            // Strictly longer than the expected start, so a message that stops right after the
            // colon, with no reason behind it, fails.
            EXPECT_GT(std::strlen(msg), c.expected.size()) << "no reason text";
        } else {
            EXPECT_EQ(std::string(msg), c.expected);
        }
        // A failed load must clear both the flag and the handle. A flag left at 1 would make the
        // next load return success at once, as it does for a loaded member.
        EXPECT_EQ(memberOf(c.member).isLoaded, 0);
        EXPECT_EQ(memberOf(c.member).h, nullptr);
        // Without a buffer the result is still 0.
        EXPECT_EQ(getReadyD(c.member, dir.c_str(), nullptr, 0), 0);
    }
    // The model-object interface of the same core library is served.
    std::string version = dirOf("version");
    EXPECT_EQ(tmdGetReadyD(version.c_str(), msg, sizeof msg), 1) << msg;
}

TEST_F(HostLoader, EntriesGoBackToTheirStubsAfterAFailedLoad)
{
    // tcfGetIntStr is bound before the load fails on the missing
    // CtcfGetStrStr; it must not keep pointing into the closed library.
    quietStubs(hostlink::tcfMember);
    std::string dir = dirOf("noentry");
    ASSERT_EQ(tcfGetReadyD(dir.c_str(), msg, sizeof msg), 0);
    // The stub returns 0 and raises the error count to 1, while a pointer left over from the
    // failed load would call into unmapped code. XCheck must be null again for the same reason.
    EXPECT_EQ(tcfGetIntStr(nullptr, "x"), 0);
    EXPECT_EQ(tcfGetAPIErrorCount(), 1);
    EXPECT_EQ(hostlink::tcfMember.XCheck, nullptr);
}

TEST_F(HostLoader, LoadAfterAFailedLoadBindsEverythingAnew)
{
    // The first load fails on the version, the second uses another directory. The full count of 95
    // checks shows that the second load went through the whole table instead of continuing from
    // what the failed one had bound.
    std::string bad = dirOf("version"), good = dirOf("full");
    ASSERT_EQ(tcfGetReadyD(bad.c_str(), msg, sizeof msg), 0);
    ASSERT_EQ(tcfGetReadyD(good.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(tcfGetIntStr(nullptr, "x"), 42);
    EXPECT_EQ(fakeCount("full", "libtcfdclib64.dylib", "tcfCheck"), 95);

    ASSERT_EQ(tmdGetReadyD(dirOf("noentry").c_str(), msg, sizeof msg), 0);
    ASSERT_EQ(tmdGetReadyD(good.c_str(), msg, sizeof msg), 1) << msg;
    char name[256];
    EXPECT_STREQ(tmdGetVarNameOne(nullptr, 12, name), "x12");
}

TEST_F(HostLoader, UnloadIsRefusedWhileObjectsLive)
{
    std::string dir = dirOf("full");
    void *obj = nullptr;
    // tcfCreateD loads the library when needed and then creates the object, so no separate ready
    // call comes first. The object raises objectCount to 1, and that count is what blocks the
    // unload until tcfFree brings it back to 0.
    ASSERT_EQ(tcfCreateD(&obj, dir.c_str(), msg, sizeof msg), 1) << msg;
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(hostlink::tcfMember.objectCount, 1);
    EXPECT_EQ(tcfLibraryUnload(), 0);
    EXPECT_EQ(tcfLibraryLoaded(), 1);
    EXPECT_EQ(tcfFree(&obj), 1);
    EXPECT_EQ(hostlink::tcfMember.objectCount, 0);
    EXPECT_EQ(tcfLibraryUnload(), 1);
    EXPECT_EQ(tcfLibraryLoaded(), 0);

    // After the unload a call reaches the stub, not the closed library.
    quietStubs(hostlink::tcfMember);
    EXPECT_EQ(tcfGetIntStr(nullptr, "x"), 0);
    EXPECT_EQ(tcfGetAPIErrorCount(), 1);

    // An unload is not final: the same directory can be loaded again, and the entry moves from its
    // stub back to the library.
    ASSERT_EQ(tcfGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(tcfGetIntStr(nullptr, "x"), 42);
}

TEST_F(HostLoader, CreateWithDirectoryAndSharedCoreFile)
{
    std::string dir = dirOf("full");
    void *model = nullptr;
    ASSERT_EQ(tmdCreateDD(&model, dir.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(fakeDirectory("full", "libtcordclib64.dylib"), dir);
    EXPECT_EQ(fakeCount("full", "libtcordclib64.dylib", "tmdCreate"), 1);
    // The environment member opens the same file a second time and keeps a handle of its own. The
    // system counts these references, so closing the model-object handle below does not unmap the
    // code that tnv still calls.
    ASSERT_EQ(tnvGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(tmdFree(&model), 1);
    // Unloading the model-object member leaves the environment bound.
    EXPECT_EQ(tmdLibraryUnload(), 1);
    EXPECT_EQ(tnvLibraryLoaded(), 1);
    EXPECT_EQ(tnvTimeDiffStart(nullptr), 1.5);
}

TEST_F(HostLoader, LibraryThatMakesNoObject)
{
    std::string dir = dirOf("refuse");
    void *obj = reinterpret_cast<void *>(1);
    // The load itself succeeds and only the creation fails, so the result is 0 with a message of
    // its own and the failed object must not be counted. A count of 1 here would block every later
    // unload.
    EXPECT_EQ(tcfCreateD(&obj, dir.c_str(), msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "Error while creating object");
    EXPECT_EQ(hostlink::tcfMember.objectCount, 0);
    // Without CtcfSetLoadPath the load went on and told the library nothing.
    EXPECT_EQ(hostlink::tcfMember.SetLoadPath, nullptr);
    // The expected 0, rather than -1, also shows that the library stays loaded after the failed
    // creation.
    EXPECT_EQ(fakeCount("refuse", "libtcfdclib64.dylib", "tcfSetLoadPath"), 0);
}

TEST_F(HostLoader, PathsFromDirectoriesAndLibraryPaths)
{
    std::string none = dirOf("none");
    // A directory with a trailing slash must not give a double slash in the path. An empty
    // directory gives the bare file name, which leaves the search to the system's loader.
    EXPECT_EQ(tcfGetReadyD((none + "/").c_str(), msg, sizeof msg), 0);
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the message begins with the expected words.
    EXPECT_EQ(std::string(msg).rfind("Could not load shared library " + none + "/libtcfdclib64.dylib: ", 0), 0u) << msg;
    EXPECT_EQ(tcfGetReadyD("", msg, sizeof msg), 0);
    EXPECT_EQ(std::string(msg).rfind("Could not load shared library libtcfdclib64.dylib: ", 0), 0u) << msg;
    // The L functions take the path of the library instead of its directory. A file in the root
    // keeps its leading slash, and a file name other than the usual one is used as given.
    EXPECT_EQ(tcfGetReadyL("/libtcfdclib64.dylib", msg, sizeof msg), 0);
    EXPECT_EQ(std::string(msg).rfind("Could not load shared library /libtcfdclib64.dylib: ", 0), 0u) << msg;
    EXPECT_EQ(tcfGetReadyL("libother.so", msg, sizeof msg), 0);
    EXPECT_EQ(std::string(msg).rfind("Could not load shared library libother.so: ", 0), 0u) << msg;

    std::string full = dirOf("full");
    // A library path that ends in a slash names no file, so the usual file name is added and the
    // load succeeds.
    ASSERT_EQ(tcfGetReadyL((full + "/").c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(tcfLibraryUnload(), 1);
    ASSERT_EQ(tlxGetReadyL((full + "/libtlxmdclib64.dylib").c_str(), msg, sizeof msg), 1) << msg;
}

TEST_F(HostLoader, MessagesAreCutToTheCallersBuffer)
{
    // The library writes its version message (250 characters) without being
    // told a length; the caller's short buffer gets a cut copy.
    std::string dir = dirOf("version");
    // The array has 40 bytes but the load is told 32. The eight '@' behind the limit reveal a
    // write past the stated length.
    char small[40];
    std::memset(small, '@', sizeof small);
    EXPECT_EQ(tcfGetReadyD(dir.c_str(), small, 32), 0);
    // 31 characters and the terminator fill the 32 bytes exactly. The version sentence is itself
    // 31 characters long, so the cut falls right after its colon.
    EXPECT_EQ(std::strlen(small), 31u);
    EXPECT_EQ(std::string(small), std::string("interface version 4 not served:").substr(0, 31));
    for (int i = 32; i < 40; ++i) EXPECT_EQ(small[i], '@');

    // With a length of 1 there is room for the terminator alone, and with a length of 0 not even
    // that may be written.
    char one[2] = {'@', '@'};
    EXPECT_EQ(tcfGetReadyD(dir.c_str(), one, 1), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], '@');
    one[0] = '@';
    EXPECT_EQ(tcfGetReadyD(dir.c_str(), one, 0), 0);
    EXPECT_EQ(one[0], '@');
}

TEST_F(HostLoader, VersionVerdict)
{
    // Asking for the verdict does not load anything: before the load it returns 0 with a fixed
    // message, afterwards 1 with the text of the library.
    EXPECT_EQ(tmdCorrectLibraryVersion(msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "Library needs to be initialized first");
    std::string dir = dirOf("full");
    ASSERT_EQ(tmdGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(tmdCorrectLibraryVersion(msg, sizeof msg), 1);
    EXPECT_STREQ(msg, "interface version 27 served");
}

TEST_F(HostLoader, RefusedSignatureBindsTheStub)
{
    std::string dir = dirOf("refuse");
    // A refused signature does not fail the load. Only the refused entry gets its stub, and
    // tcfGetIntStr from the same library still answers 42.
    ASSERT_EQ(tcfGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EQ(tcfGetIntStr(nullptr, "x"), 42);
    // Only the exit indicator is turned off here. The screen indicator keeps its initial 1, so the
    // stub prints its message to stdout, where the test captures it.
    hostlink::tcfMember.ExitIndicator = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(tcfGetDblStr(nullptr, "x"), 0.0);
    std::string out = testing::internal::GetCapturedStdout();
    // The 250-character diagnostic is appended to the entry's text and the
    // whole is cut to 255 characters.
    std::string expected = "tcfGetDblStr could not be loaded: signature refused:";
    // The entry's own text takes 34 characters, and with the 250 of the diagnostic that makes 284,
    // so 29 are lost. The newline is added after the cut and does not count towards the 255.
    expected.resize(255, '#');
    EXPECT_EQ(out, expected + "\n");
    EXPECT_EQ(tcfGetAPIErrorCount(), 1);

    ASSERT_EQ(tlxGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    quietStubs(hostlink::tlxMember);
    char text[256];
    EXPECT_EQ(tlxSymName(nullptr, 1, text), 0);
    EXPECT_EQ(tlxGetAPIErrorCount(), 1);
    ASSERT_EQ(tmdGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    ASSERT_EQ(tnvGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
}

TEST_F(HostLoader, IndicatorsStoreZeroOrOne)
{
    // The setters return the value they stored: any nonzero argument, 5 or -3, becomes 1.
    EXPECT_EQ(tcfSetScreenIndicator(5), 1);
    EXPECT_EQ(tcfGetScreenIndicator(), 1);
    EXPECT_EQ(tnvSetExitIndicator(0), 0);
    EXPECT_EQ(tnvGetExitIndicator(), 0);
    EXPECT_EQ(tlxSetExceptionIndicator(-3), 1);
    EXPECT_EQ(tmdGetExitIndicator(), 1) << "members keep separate state";
}

int g_callbackCount = 0;
// Returning 0 lets the program go on. The count it receives is kept so that the test can check it
// against the member's own.
int returnsZero(int count, const char *)
{
    g_callbackCount = count;
    return 0;
}
int returnsOne(int, const char *) { return 1; }

TEST_F(HostLoader, ErrorCallbackAndExitIndicator)
{
    tcfInitMutexes();
    quietStubs(hostlink::tcfMember);
    tcfSetErrorCallback(returnsZero);
    EXPECT_EQ(tcfGetErrorCallback(), &returnsZero);
    tcfErrorHandling("first");
    tcfErrorHandling("second");
    // The callback sees the count after the current error has been added, so the second call
    // brings 2.
    EXPECT_EQ(g_callbackCount, 2);
    EXPECT_EQ(tcfGetAPIErrorCount(), 2);
}

using HostLoaderDeathTest = HostLoader;

TEST_F(HostLoaderDeathTest, StubOfARefusedEntryEndsTheProcessWith123)
{
    std::string dir = dirOf("refuse");
    // The load succeeds although an entry was refused, and the trouble shows only when that entry
    // is called. The exit indicator is left at its initial 1, which makes the stub end the
    // process.
    ASSERT_EQ(tmdGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    double x[2];
    EXPECT_EXIT(tmdGetVarL(nullptr, x), ::testing::ExitedWithCode(123), "");
    ASSERT_EQ(tnvGetReadyD(dir.c_str(), msg, sizeof msg), 1) << msg;
    EXPECT_EXIT(tnvTerminateGet(nullptr), ::testing::ExitedWithCode(123), "");
}

TEST_F(HostLoaderDeathTest, CallbackThatAsksToStopEndsTheProcessEvenWithoutExitIndicator)
{
    tcfInitMutexes();
    quietStubs(hostlink::tcfMember);
    tcfSetErrorCallback(returnsOne);
    // EXPECT_EXIT runs the statement in a child process. The error counted there is lost with the
    // child, so the count of 1 at the end of this test comes from "go on" alone.
    EXPECT_EXIT(tcfErrorHandling("stop"), ::testing::ExitedWithCode(123), "");
    // With the exit indicator off and no callback, nothing ends.
    tcfSetErrorCallback(nullptr);
    tcfErrorHandling("go on");
    EXPECT_EQ(tcfGetAPIErrorCount(), 1);
}

TEST_F(HostLoader, LoadsAndObjectsFromSeveralThreads)
{
    // The mutexes must exist before the first thread starts, since the loads and the object counts
    // of these members are shared by all threads. TearDown removes them after the threads have
    // been joined.
    for (hostlink::Member *m : {&hostlink::tcfMember, &hostlink::tmdMember, &hostlink::tnvMember})
        hostlink::memberInitMutexes(*m);
    const std::string dir = dirOf("full");
    constexpr int kThreads = 8, kRounds = 40;
    // Each thread writes only its own element, so the vector needs no lock, and it is read after
    // the join.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference, which holds because every thread is joined before these locals go
        // out of scope.
        threads.emplace_back([&, t] {
            char buf[256];
            for (int r = 0; r < kRounds; ++r) {
                void *obj = nullptr;
                // The first creation to get through also loads the library, so the threads race
                // for the load as well as for the object count.
                if (tcfCreateD(&obj, dir.c_str(), buf, sizeof buf) != 1) ++failures[t];
                if (tmdGetReadyD(dir.c_str(), buf, sizeof buf) != 1) ++failures[t];
                if (tnvGetReadyD(dir.c_str(), buf, sizeof buf) != 1) ++failures[t];
                if (tcfGetIntStr(obj, "x") != 42) ++failures[t];
                tcfFree(&obj);
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(hostlink::tcfMember.objectCount, 0);
    // 8 threads with 40 rounds each make 320 objects. A lost update of the count would show up as
    // an objectCount other than 0, or as a refused unload at the end.
    EXPECT_EQ(fakeCount("full", "libtcfdclib64.dylib", "tcfCreate"), kThreads * kRounds);
    // Each member was bound once.
    EXPECT_EQ(fakeCount("full", "libtcfdclib64.dylib", "tcfVersion"), 1);
    EXPECT_EQ(fakeCount("full", "libtcordclib64.dylib", "tmdVersion"), 1);
    EXPECT_EQ(fakeCount("full", "libtcordclib64.dylib", "tnvVersion"), 1);
    EXPECT_EQ(tcfLibraryUnload(), 1);
}

}  // namespace
