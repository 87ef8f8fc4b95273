// The four entry tables against the counts and codes the host's interfaces
// define: entries, "C" names, and a few signatures typed in by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "loaders/tcf.h"
#include "loaders/tlx.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"

namespace {

using hostlink::MemberDesc;

// The tests walk the entry arrays of four descriptors: one compares totals, one checks a rule on
// every entry, and one compares chosen entries in full. An entry holds argc + 1 codes, so even one
// without arguments has a code to check. In Counts, -1 for noArgs means that neither noArgs nor
// maxArgs is compared.
struct Counts {
    const MemberDesc *desc;
    int entries, cnames, noArgs, maxArgs;
};

// Searches linearly for the exact name. The result points into the descriptor's own array, so a
// caller can subtract the array's start to get the entry's place; an absent name gives null.
const hostlink::EntryDesc *find(const MemberDesc &d, const char *name)
{
    for (int i = 0; i < d.entryCount; ++i)
        if (std::strcmp(d.entries[i].name, name) == 0) return &d.entries[i];
    return nullptr;
}

TEST(HostTables, CountsOfEntriesAndCNames)
{
    // entries, "C" entries; for the core library's two interfaces also the
    // entries without arguments and the longest argument list.
    const Counts table[] = {{&hostlink::tcfDesc, 95, 57, -1, -1},
                            {&hostlink::tmdDesc, 376, 50, 121, 13},
                            {&hostlink::tnvDesc, 85, 39, 22, 14},
                            {&hostlink::tlxDesc, 37, 15, -1, -1}};
    for (const Counts &c : table) {
        SCOPED_TRACE(c.desc->prefix);
        EXPECT_EQ(c.desc->entryCount, c.entries);
        int cnames = 0, noArgs = 0, maxArgs = 0;
        // Runs to the table's own count, not the expected one, so a mismatch above neither reads
        // past the end nor skips entries.
        for (int i = 0; i < c.desc->entryCount; ++i) {
            const auto &e = c.desc->entries[i];
            EXPECT_EQ(std::strncmp(e.name, c.desc->prefix, 3), 0) << e.name;
            // Adding a flag or comparison adds 1 when it holds, else 0.
            cnames += e.cname;
            noArgs += e.argc == 0;
            maxArgs = std::max(maxArgs, e.argc);
        }
        EXPECT_EQ(cnames, c.cnames);
        if (c.noArgs >= 0) {
            EXPECT_EQ(noArgs, c.noArgs);
            // The longest lists appear again below: tmdAddCol has 14 codes, hence 13 arguments,
            // and tnvCallSolver has 15, hence 14.
            EXPECT_EQ(maxArgs, c.maxArgs);
        }
    }
}

TEST(HostTables, CNameExactlyWhenATextCodeOccurs)
{
    for (const MemberDesc *d : {&hostlink::tcfDesc, &hostlink::tmdDesc, &hostlink::tnvDesc, &hostlink::tlxDesc}) {
        for (int i = 0; i < d->entryCount; ++i) {
            const auto &e = d->entries[i];
            bool text = false;
            // The bound includes argc because there is one code more than arguments. For
            // tcfStringQuote, with no arguments and the single code 12, a strict bound would find
            // no text.
            for (int k = 0; k <= e.argc; ++k)
                text = text || e.codes[k] == 11 || e.codes[k] == 12 || e.codes[k] == 17 || e.codes[k] == 55 ||
                       e.codes[k] == 56;
            // Equality tests both directions: a text code without the flag fails, and so does a
            // flag without a text code.
            EXPECT_EQ(e.cname, text) << e.name;
        }
    }
}

TEST(HostTables, OrderAndSignaturesOfEntriesTheLinkCalls)
{
    struct Row {
        const MemberDesc *d;
        const char *name;
        int order;  // zero-based place in the table
        std::vector<int> codes;
        bool cname;
    };
    // An order of -1 leaves the place unchecked. Each table's last entry is listed, for example
    // place 375 of the 376 in tmdDesc, so an entry inserted or dropped anywhere before it shows
    // up.
    const Row rows[] = {
        {&hostlink::tcfDesc, "tcfReadDefinition", 0, {3, 11}, true},
        {&hostlink::tcfDesc, "tcfGetValuesNr", 15, {3, 3, 12, 4, 14, 12}, true},
        {&hostlink::tcfDesc, "tcfGetInfoNr", 14, {3, 3, 4, 4, 4, 4, 4, 4}, false},
        {&hostlink::tcfDesc, "tcfStringQuote", 94, {12}, true},
        {&hostlink::tmdDesc, "tmdInitData", 0, {3, 3, 3, 3}, false},
        {&hostlink::tmdDesc, "tmdAddCol", 2, {3, 3, 13, 13, 13, 13, 3, 3, 13, 13, 3, 7, 5, 7}, false},
        {&hostlink::tmdDesc, "tmdHessLagVec", -1, {3, 5, 5, 5, 6, 13, 13, 4}, false},
        {&hostlink::tmdDesc, "tmdGetQMakerStats", -1, {3, 12, 14, 25, 25}, true},
        {&hostlink::tmdDesc, "tmdErrorMessage", 375, {12}, true},
        {&hostlink::tnvDesc, "tnvStatEdit", -1, {0, 18}, false},
        {&hostlink::tnvDesc, "tnvLogPChar", -1, {0, 9}, false},
        {&hostlink::tnvDesc, "tnvCallSolver", -1, {3, 1, 11, 11, 3, 3, 11, 11, 13, 3, 3, 13, 13, 2, 12}, true},
        {&hostlink::tnvDesc, "tnvNSolves", 84, {13}, false},
        {&hostlink::tlxDesc, "tlxSymDomIdx", 15, {3, 3, 52, 4}, false},
        {&hostlink::tlxDesc, "tlxAddSymbolDoms", 31, {15, 11, 55, 3, 17}, true},
        {&hostlink::tlxDesc, "tlxLrgDim", 36, {3}, false},
    };
    for (const Row &r : rows) {
        const auto *e = find(*r.d, r.name);
        // Has to stop the test, since the lines below dereference e.
        ASSERT_NE(e, nullptr) << r.name;
        if (r.order >= 0) {
            EXPECT_EQ(e - r.d->entries, r.order) << r.name;
        }
        EXPECT_EQ(e->argc + 1, static_cast<int>(r.codes.size())) << r.name;
        // Copies argc + 1 codes from the table, so the comparison covers their length, order and
        // values.
        EXPECT_EQ(std::vector<int>(e->codes, e->codes + e->argc + 1), r.codes) << r.name;
        EXPECT_EQ(e->cname, r.cname) << r.name;
    }
}

}  // namespace
