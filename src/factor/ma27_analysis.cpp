// Analysis of the MA27 form: a pivot order (minimum degree, or the caller's
// order with its elimination tree), the assembly tree as a postordered
// sequence of elimination steps with node amalgamation, and the storage and
// operation estimates of the factorisation.
#include "core/context.h"
#include "core/output.h"
#include "factor/ma27.h"
#include "factor/ma27_internal.h"

namespace ma27 {
namespace {

// Upper-triangle row lists of the matrix permuted by the caller's order:
// each off-diagonal pair once, in the row of its earlier variable.
void orderedRows(hslint n, hslint nz, const int32_t *irn, const int32_t *icn, V<const hslint> perm,
                 V<hslint> iw, V<hslint> ipe, V<hslint> count, V<hslint> flag, V<hslint> cursor,
                 hslint &iwfr, const hslint *icntl, hslint *info, VR_context *ctx)
{
    info[0] = 0;
    info[1] = 0;
    for (hslint i = 1; i <= n; ++i)
        count[i] = 0;
    for (hslint k = 1; k <= nz; ++k) {
        int32_t i = irn[k - 1], j = icn[k - 1];
        iw[k] = 0;
        if (i < 1 || j < 1 || i > n || j > n) {
            warnIgnoredAnalysis(ctx, icntl, info, k, i, j);
            continue;
        }
        if (i == j)
            continue;
        // A negative word marks entry k as still to be placed and keeps its row; ignored and
        // diagonal entries leave 0.
        iw[k] = -i;
        ++count[perm[i] < perm[j] ? i : j];
    }
    hslint maxRowCount = 0, start = 1;
    for (hslint i = 1; i <= n; ++i) {
        ipe[i] = start;  // first slot of the segment, for the shift below
        start += count[i];
        cursor[i] = start - 1;
        if (count[i] > maxRowCount)
            maxRowCount = count[i];
    }
    if (nz == 0) {
        for (hslint i = 1; i <= n; ++i) {
            ipe[i] = 0;
            flag[i] = 0;
        }
        iwfr = 1;
        return;
    }
    for (hslint k = 1; k <= nz; ++k) {
        if (iw[k] >= 0)
            continue;
        hslint i = -iw[k], j = icn[k - 1];
        iw[k] = 0;
        // Sorts the rows in place: writing into a slot may displace an unplaced entry, whose row
        // is the negated word and whose column is still in ICN at that slot, so it is placed next.
        // A 0 ends the chain. With the identity order, entries (1,2), (2,3), (1,3) turn -1, -2, -1
        // into 3, 2, 3: row 1 holds 3 and 2, row 2 holds 3.
        for (hslint step = 0; step < nz; ++step) {
            hslint early = perm[i] < perm[j] ? i : j, late = early == i ? j : i;
            hslint slot = cursor[early]--;
            hslint old = iw[slot];
            iw[slot] = late;
            if (old >= 0)
                break;
            i = -old;
            j = icn[slot - 1];
        }
    }
    // Shift the segments to make room for a header word before each.
    for (hslint i = n; i >= 1; --i) {
        // Row i moves up by i places, past its own header and those before it. Working from the
        // back keeps words from being overwritten before they are moved.
        hslint from = ipe[i];
        for (hslint t = count[i] - 1; t >= 0; --t)
            iw[from + i + t] = iw[from + t];
        ipe[i] = from + i - 1;
        flag[i] = 0;
    }
    iwfr = start + n;
    // Duplicates may stay in these lists, since givenOrderTree skips them by its own flags. An ipe
    // of 0 means no list.
    if (maxRowCount < icntl[3]) {
        for (hslint i = 1; i <= n; ++i) {
            iw[ipe[i]] = count[i];
            if (count[i] == 0)
                ipe[i] = 0;
        }
        return;
    }
    // Some row is long enough to be suspect: rebuild without duplicates.
    hslint out = 1;
    for (hslint i = 1; i <= n; ++i) {
        // Writing never overtakes reading, as out is at most head and rows only shrink.
        hslint head = ipe[i], kept = 0;
        for (hslint t = head + 1; t <= head + count[i]; ++t) {
            hslint j = iw[t];
            if (flag[j] == i)
                continue;
            flag[j] = i;
            iw[out + 1 + kept++] = j;
        }
        iw[out] = kept;
        ipe[i] = kept > 0 ? out : 0;
        if (kept > 0)
            out += kept + 1;
    }
    iwfr = out;
}

// Elimination tree of the caller's order by symbolic elimination: every
// variable is its own node; its element waits on the chain of its earliest
// member until that member is eliminated.
bool givenOrderTree(hslint n, V<hslint> ipe, V<hslint> iw, hslint lw, hslint &iwfr,
                    V<const hslint> perm, V<hslint> inverse, V<hslint> nv, V<hslint> flag,
                    hslint &ncmpa)
{
    for (hslint i = 1; i <= n; ++i) {
        flag[i] = 0;
        nv[i] = 0;
        inverse[perm[i]] = i;
    }
    ncmpa = 0;
    for (hslint m = 1; m <= n; ++m) {
        // nv changes meaning: for a variable not yet eliminated it heads the chain of waiting
        // elements, for a waiting element it is the next link, and once absorbed it is the front
        // order. A tridiagonal matrix of order 3 in natural order gives parents -2, -3, 0 and
        // front orders 2, 2, 1.
        const hslint v = inverse[m];
        flag[v] = v;
        hslint newStart = iwfr, minPos = n;
        hslint owner = v, chain = nv[v];
        ListCursor cur[1];
        while (owner != 0) {
            // Both the link and the length are taken before the scan: nv[owner] is overwritten
            // below, and a compression shortens the header.
            hslint next = owner == v ? chain : nv[owner];
            hslint len = 0;
            if (ipe[owner] > 0) {
                len = iw[ipe[owner]];
                cur[0] = {owner, ipe[owner] + 1, ipe[owner] + len};
                while (cur[0].pos <= cur[0].end) {
                    hslint w = iw[cur[0].pos++];
                    if (flag[w] == v)
                        continue;
                    flag[w] = v;
                    // One word stays in reserve, because the header later takes the first slot and
                    // moves the first member behind the last. A compression moves newStart, iwfr
                    // and the cursor, so positions saved earlier no longer hold.
                    if (iwfr >= lw) {
                        compressLists(n, ipe, iw, iwfr, newStart, cur, 1, ncmpa);
                        if (iwfr >= lw)
                            return false;
                    }
                    iw[iwfr++] = w;
                    if (perm[w] < minPos)
                        minPos = perm[w];
                }
            }
            // The members are now in the new list, so the old one can be reclaimed by a
            // compression. For v itself this link is temporary and is replaced after the loop.
            ipe[owner] = -v;
            if (owner != v)
                nv[owner] = len + 1;
            owner = next;
        }
        hslint count = iwfr - newStart;
        if (count == 0) {
            ipe[v] = 0;
            nv[v] = 1;
            continue;
        }
        hslint lead = inverse[minPos];
        nv[v] = nv[lead];
        nv[lead] = v;
        iw[newStart + count] = iw[newStart];
        iw[newStart] = count;
        ipe[v] = newStart;
        iwfr = newStart + count + 1;
    }
    return true;
}

// Postorder of the assembly tree with node amalgamation. eldest and level
// are work vectors of N entries.
void treeSearch(hslint n, V<hslint> parent, V<const hslint> frontOrder, V<hslint> position,
                V<hslint> elims, V<hslint> elements, V<hslint> fronts, hslint &nsteps,
                hslint amalgamation, V<hslint> eldest, V<hslint> level)
{
    for (hslint i = 1; i <= n; ++i) {
        position[i] = 0;
        elims[i] = 0;
        eldest[i] = 0;
    }
    // Son lists: the nodes without a front first, so that the sons with a
    // front are visited first. Roots are chained as brothers.
    hslint rootHead = 0;
    // A node without a front has to come after its brothers with one: its pivot then counts in the
    // step that its father closes, not in a brother's. Insertion is at the head, so nodes of the
    // second pass are visited first.
    for (int pass = 0; pass < 2; ++pass) {
        for (hslint i = 1; i <= n; ++i) {
            if ((frontOrder[i] > 0) != (pass == 1))
                continue;
            if (parent[i] == 0) {
                parent[i] = rootHead;
                rootHead = i;
                continue;
            }
            // The first son inserted keeps its negative father link and so ends the list of
            // brothers; from there the walk climbs.
            hslint f = -parent[i];
            if (eldest[f] > 0)
                parent[i] = eldest[f];
            eldest[f] = i;
        }
    }
    // The last root in the chain has parent 0; its brothers are positive.
    hslint s = 1, k = 0, i = rootHead, lev = n;
    if (i == 0) {
        nsteps = 0;
        return;
    }
    level[lev] = 0;
    bool descend = true;
    while (true) {
        if (descend) {
            while (eldest[i] > 0) {
                hslint son = eldest[i];
                eldest[i] = 0;
                i = son;
                --lev;
                level[lev] = 0;
            }
        }
        position[i] = ++k;
        ++elims[s];
        if (frontOrder[i] > 0) {
            if (lev < n)
                ++level[lev + 1];
            elements[s] = level[lev];
            fronts[s] = frontOrder[i];
            bool merge = false;
            // With elements[s] at least 1, step s - 1 is the last son. The first test joins an
            // only son whose remaining rows fill this front: order 5 with 2 eliminations, then
            // order 3, becomes one step of order 5. The second joins two small steps and may
            // enlarge the son's front.
            if (s > 1) {
                merge = (elements[s] == 1 && fronts[s - 1] - elims[s - 1] == fronts[s]) ||
                        (elements[s] >= 1 && elims[s - 1] < amalgamation &&
                         elims[s] < amalgamation);
            }
            if (merge) {
                // The absorbed son leaves the count of stacked elements while its own sons enter
                // it. elims[s] returns to 0 because s is used again for the next node.
                elements[s - 1] += elements[s] - 1;
                fronts[s - 1] = fronts[s] + elims[s - 1];
                elims[s - 1] += elims[s];
                elims[s] = 0;
            } else {
                ++s;
            }
        }
        hslint next = parent[i];
        if (next > 0) {
            level[lev] = 0;
            i = next;
            descend = true;
        } else if (next < 0) {
            i = -next;
            ++lev;
            descend = false;
        } else {
            break;
        }
    }
    nsteps = s - 1;
}

// Storage and operation estimates, assuming no pivot is delayed.
void estimates(hslint n, hslint nz, const int32_t *irn, const int32_t *icn,
               V<const hslint> position, V<const hslint> elements, V<const hslint> elims,
               V<const hslint> fronts, hslint nsteps, V<hslint> c, V<hslint> stackInts,
               V<hslint> stackReals, hslint *info, double *ops)
{
    for (hslint q = 1; q <= n; ++q)
        c[q] = 1;
    hslint z1 = n;
    for (hslint k = 0; k < nz; ++k) {
        int32_t i = irn[k], j = icn[k];
        if (i < 1 || j < 1 || i > n || j > n || i == j)
            continue;
        hslint pi = position[i], pj = position[j];
        ++c[pi < pj ? pi : pj];
        ++z1;
    }
    // z1 keeps all input in storage and feeds the total estimates; z2 sheds each row once it is
    // assembled and feeds the smaller necessary ones.
    hslint z2 = z1;
    // F and G count the factor reals and integers, r and t those on the stack, m the pivots done.
    // G starts at 1 for the block count in the first word of IW.
    hslint r = 0, t = 0, F = 0, G = 1, m = 0, top = 0;
    double work = 0.0;
    hslint nrltot = z1, nirtot = z1, nrlnec = z2, nirnec = z2;
    auto raise = [](hslint &x, hslint y) {
        if (y > x)
            x = y;
    };
    for (hslint s = 1; s <= nsteps; ++s) {
        hslint f = fronts[s], e = elims[s], a = elements[s];
        // With sons, the front reuses the space of the top stacked element except for one word:
        // order 4 over 3 stacked reals needs 10 - 3 + 1 = 8. The peaks are taken before the sons
        // are popped.
        hslint w = f * (f + 1) / 2;
        if (a != 0)
            w = w - (top > 0 ? stackReals[top] : 0) + 1;
        raise(nrltot, F + w + r + z1);
        raise(nrlnec, F + w + r + z2);
        raise(nirtot, G + f + 2 + t + z1);
        raise(nirnec, G + f + 2 + t + z2);
        for (hslint q = m + 1; q <= m + e; ++q)
            z2 -= c[q];
        m += e;
        for (hslint pop = 0; pop < a && top > 0; ++pop, --top) {
            r -= stackReals[top];
            t -= stackInts[top];
        }
        // A block of one pivot has one header word before its f indices, a larger block two, which
        // is the layout printFactor reads. The reals are e rows, each one shorter than the last: f
        // = 5, e = 2 gives 2 * 9 / 2 = 9, that is 5 + 4.
        G += e == 1 ? f + 1 : f + 2;
        F += e * (2 * f - e + 1) / 2;
        double de = static_cast<double>(e), df = static_cast<double>(f);
        // Closed form of the sum of (f - k)(f - k + 1) / 2 over k = 1..e: f = 3, e = 2 gives 3 + 1
        // = 4. Integer division would cut the halves that occur in between.
        work += 0.5 * (de * (df * (df + 1.0) - (2.0 * df + 1.0) * (de + 1.0) / 2.0) +
                       de * (de + 1.0) * (2.0 * de + 1.0) / 6.0);
        if (s < nsteps && f != e) {
            ++top;
            stackReals[top] = (f - e) * (f - e + 1) / 2;
            stackInts[top] = f - e + 1;
            r += stackReals[top];
            t += stackInts[top];
            raise(nirtot, G + t + z1);
            raise(nirnec, G + t + z2);
        }
    }
    // nz also counts ignored entries and z1 also the diagonal, so the larger one decides.
    hslint z = z1 > nz ? z1 : nz;
    raise(nrltot, n + z);
    raise(nrlnec, n + z);
    if (nrlnec > nrltot)
        nrlnec = nrltot;
    raise(nirtot, nz);
    raise(nirnec, nz);
    if (nirnec > nirtot)
        nirnec = nirtot;
    info[2] = nrltot;
    info[3] = nirtot;
    info[4] = nrlnec;
    info[5] = nirnec;
    info[6] = F;
    info[7] = G;
    *ops = nsteps < 1 ? 0.0 : work;
}

void printEntry(VR_context *ctx, hslint n, hslint nz, const int32_t *irn, const int32_t *icn,
                hslint liw, const hslint *ikeep, hslint iflag, const hslint *icntl)
{
    vrn_printf(ctx, "\n\nENTERING MA27AD WITH N=%lld NZ=%lld LIW=%lld IFLAG=%lld\n",
               static_cast<long long>(n), static_cast<long long>(nz),
               static_cast<long long>(liw), static_cast<long long>(iflag));
    if (nz > 0) {
        vrn_printf(ctx, "MATRIX NON-ZEROS\n");
        for (hslint k = 0; k < listed(icntl, nz, 8); ++k)
            vrn_printf(ctx, "%d %d\n", irn[k], icn[k]);
        vrn_printf(ctx, "\n");
    }
    if (iflag == 1)
        printList(ctx, "IKEEP(.,1)=", ikeep, listed(icntl, n, 10), " %lld");
}

void printReturn(VR_context *ctx, hslint n, const hslint *ikeep, hslint nsteps,
                 const hslint *info, double ops, const hslint *icntl)
{
    auto ll = [](hslint x) { return static_cast<long long>(x); };
    vrn_printf(ctx,
               "\nLEAVING MA27AD WITH NSTEPS=%lld INFO(1)=%lld OPS=%e IERROR=%lld\n"
               "NRLTOT=%lld NIRTOT=%lld NRLNEC=%lld NIRNEC=%lld NRLADU=%lld\n"
               "NIRADU=%lld NCMPA=%lld\n",
               ll(nsteps), ll(info[0]), ops, ll(info[1]), ll(info[2]), ll(info[3]), ll(info[4]),
               ll(info[5]), ll(info[6]), ll(info[7]), ll(info[10]));
    hslint k9 = listed(icntl, n, 9);
    printList(ctx, "IKEEP(.,1)=", ikeep, k9, " %lld");
    hslint kk = k9 < nsteps ? k9 : nsteps;
    if (kk <= 0)
        return;
    printList(ctx, "IKEEP(.,2)=", ikeep + n, kk, "%lld\n");
    printList(ctx, "IKEEP(.,3)=", ikeep + 2 * n, kk, " %lld");
}

}  // namespace
}  // namespace ma27

using namespace ma27;

int vrn_ma27ad_(const hslint *N, const hslint *NZ, const int32_t *IRN, const int32_t *ICN,
                hslint *IW, const hslint *LIW, hslint *IKEEP, hslint *IW1, hslint *NSTEPS,
                const hslint *IFLAG, const hslint *ICNTL, const double *CNTL, hslint *INFO,
                double *OPS, VR_context *ctx)
{
    const hslint n = *N, nz = *NZ, liw = *LIW, iflag = *IFLAG;
    auto ll = [](hslint x) { return static_cast<long long>(x); };
    INFO[0] = VRN_MA27_OK;
    *NSTEPS = 0;
    if (diagnostics(ICNTL))
        printEntry(ctx, n, nz, IRN, ICN, liw, IKEEP, iflag, ICNTL);
    const bool printErrors = ICNTL[0] > 0;
    if (n < 1 || n > ICNTL[3]) {
        INFO[0] = VRN_MA27_ERR_N;
        if (printErrors) {
            vrn_printf(ctx, "**** ERROR RETURN FROM MA27AD **** INFO(1)= %lld", ll(INFO[0]));
            vrn_printf(ctx, "VALUE OF N OUT OF RANGE ... = %lld", ll(n));
        }
        return 0;
    }
    if (nz < 0) {
        INFO[0] = VRN_MA27_ERR_NZ;
        if (printErrors) {
            vrn_printf(ctx, "**** ERROR RETURN FROM MA27AD **** INFO(1)=%lld\n", ll(INFO[0]));
            vrn_printf(ctx, "VALUE OF NZ OUT OF RANGE .. = %lld\n", ll(nz));
        }
        return 0;
    }
    // The end of IW gives up 2N words to work vectors. The rest must hold a header per variable
    // and the lists, in which a given order stores each pair once. N = 100 and NZ = 400 need 701
    // words with a given order, otherwise 1101.
    const hslint bound = iflag == 1 ? nz + 3 * n : 2 * nz + 3 * n;
    if (liw <= bound) {
        INFO[0] = VRN_MA27_ERR_LIW;
        INFO[1] = bound + 1;
        if (printErrors) {
            vrn_printf(ctx, "**** ERROR RETURN FROM MA27AD **** INFO(1)=%lld\n", ll(INFO[0]));
            vrn_printf(ctx, "LIW TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld)",
                       ll(liw), ll(INFO[1]));
        }
        return 0;
    }
    const hslint lw = liw - 2 * n;
    V<hslint> iw = view(IW), ipe = view(IW1), counts = view(IW1 + n);
    V<hslint> iwA = view(IW + lw), iwB = view(IW + lw + n);
    V<hslint> keep1 = view(IKEEP), keep2 = view(IKEEP + n), keep3 = view(IKEEP + 2 * n);
    hslint iwfr = 0, ncmpa = 0;
    bool fits;
    if (iflag == 1) {
        // The caller's order indexes everything below: it must be a permutation.
        for (hslint i = 1; i <= n; ++i)
            ipe[i] = 0;
        // ipe serves as the table of positions already taken, so a repeated position is caught at
        // its second use.
        for (hslint i = 1; i <= n; ++i) {
            hslint k = keep1[i];
            if (k < 1 || k > n || ipe[k] != 0) {
                INFO[0] = VRN_MA27_ERR_ORDER;
                INFO[1] = i;
                if (printErrors) {
                    vrn_printf(ctx, "**** ERROR RETURN FROM MA27AD **** INFO(1)=%lld\n",
                               ll(INFO[0]));
                    vrn_printf(ctx, "IKEEP(.,1) IS NOT A PERMUTATION, FIRST BAD ENTRY %lld\n",
                               ll(i));
                }
                return 0;
            }
            ipe[k] = i;
        }
        V<const hslint> perm{IKEEP};
        // orderedRows must run first, as it builds the lists, ipe and iwfr that givenOrderTree
        // consumes. iwA and iwB change roles between the two, which works because givenOrderTree
        // clears both.
        orderedRows(n, nz, IRN, ICN, perm, iw, ipe, counts, iwA, iwB, iwfr, ICNTL, INFO, ctx);
        fits = givenOrderTree(n, ipe, iw, lw, iwfr, perm, keep2, iwA, iwB, ncmpa);
    } else {
        buildAdjacency(n, nz, IRN, ICN, iw, ipe, counts, iwA, iwfr, ICNTL, INFO, ctx);
        fits = minimumDegree(n, ipe, iw, lw, iwfr, iwA, iwB, keep2, keep3, keep1, ICNTL[3], ncmpa,
                             CNTL[1]);
    }
    INFO[10] = ncmpa;
    if (!fits) {
        // The lists outgrew the workspace even after compression.
        INFO[0] = VRN_MA27_ERR_LIW;
        // The exact need is not known at this point, so twice the length is suggested. It replaces
        // the count of ignored entries.
        INFO[1] = 2 * liw;
        if (printErrors) {
            vrn_printf(ctx, "**** ERROR RETURN FROM MA27AD **** INFO(1)=%lld\n", ll(INFO[0]));
            vrn_printf(ctx, "LIW TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld)",
                       ll(liw), ll(INFO[1]));
        }
        return 0;
    }
    // Tree: parent links in IW1(1..N), front orders in IW(LW+1..LW+N).
    hslint nsteps = 0;
    // The lists are spent, so the front of IW can serve as the level vector. The first column of
    // IKEEP now receives the final positions, replacing a caller's order, the second the
    // eliminations per step and the third the stacked elements per step.
    treeSearch(n, ipe, V<const hslint>{IW + lw}, keep1, keep2, keep3, iwB, nsteps, ICNTL[4],
               counts, view(IW));
    *NSTEPS = nsteps;
    // This overwrites the tree links in IW1, so it has to follow treeSearch. The entries are
    // counted from IRN and ICN because the lists are gone.
    estimates(n, nz, IRN, ICN, V<const hslint>{IKEEP}, V<const hslint>{IKEEP + 2 * n},
              V<const hslint>{IKEEP + n}, V<const hslint>{IW + lw + n}, nsteps, view(IW),
              view(IW1), view(IW1 + n), INFO, OPS);
    if (diagnostics(ICNTL) && INFO[0] >= 0)
        printReturn(ctx, n, IKEEP, nsteps, INFO, *OPS, ICNTL);
    return 0;
}
